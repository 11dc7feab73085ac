/*
 * Runs the command-line program as a child process with XDG_CACHE_HOME pointed at a temporary
 * folder, then inspects the strip files it leaves under scriblon/strips there. The tests compare
 * output bytes from cold, warm, damaged-cache and --no-cache runs, which must all be the same. The
 * font test adds a private fontconfig file so the face file can be replaced on disk between runs.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "CliProcess.h"
#include "uStripCache.h"

namespace {

// The path in the file system's own encoding, as passed in environment strings and arguments.
QByteArray Native(const QString& Path)
{
    return QFile::encodeName(Path);
}

// Full paths of every file in the cache's strip folder, hidden files included, so a dot-named
// entry is counted too.
QStringList Entries(const QString& CacheHome)
{
    QDir Dir(CacheHome + QStringLiteral("/scriblon/strips"));
    QStringList Out;
    for (const QString& Name : Dir.entryList(QDir::Files | QDir::Hidden))
        Out << Dir.filePath(Name);
    return Out;
}

// A warm run reads the strip it cached; a damaged entry is rebuilt silently; --no-cache neither
// reads nor writes. The text is the same every time.
TEST(StripCache, WarmRunsReadTheCacheAndDamageIsRebuilt)
{
    QTemporaryDir Home;
    const std::vector<QByteArray> Env{"XDG_CACHE_HOME=" + Native(Home.path())};
    const std::vector<QByteArray> Args{"--columns", "40", Native(SamplePicture())};
    const TCliResult Cold = RunCliRaw(Args, {}, {}, Env);
    ASSERT_EQ(Cold.Status, 0) << Cold.Err.toStdString();
    ASSERT_FALSE(Cold.Out.isEmpty());
    const QStringList Made = Entries(Home.path());
    // One run with one font and set must make exactly one entry.
    ASSERT_EQ(Made.size(), 1);
    const QByteArray Entry = ReadBytes(Made[0]);

    const TCliResult Warm = RunCliRaw(Args, {}, {}, Env);
    EXPECT_EQ(Warm.Out, Cold.Out);
    EXPECT_TRUE(Warm.Err.isEmpty()) << Warm.Err.toStdString();

    // Offsets near the start, the middle and the end; XOR with 0x20 changes one bit there, so the
    // size stays the same.
    for (qsizetype At : {qsizetype(5), Entry.size() / 2, Entry.size() - 3}) {
        QByteArray Damaged = Entry;
        Damaged[At] = static_cast<char>(Damaged[At] ^ 0x20);
        WriteBytes(Made[0], Damaged);
        const TCliResult Again = RunCliRaw(Args, {}, {}, Env);
        EXPECT_EQ(Again.Status, 0);
        EXPECT_EQ(Again.Out, Cold.Out) << At;
        EXPECT_TRUE(Again.Err.isEmpty()) << Again.Err.toStdString();
        // The damaged entry must be written again with the very bytes of the cold run.
        EXPECT_EQ(ReadBytes(Made[0]), Entry) << "rebuilt after damage at " << At;
    }
    // A zero-length entry must also be read past without changing the output.
    WriteBytes(Made[0], {});
    EXPECT_EQ(RunCliRaw(Args, {}, {}, Env).Out, Cold.Out);

    QTemporaryDir Other;
    std::vector<QByteArray> NoCache{"--no-cache"};
    NoCache.insert(NoCache.end(), Args.begin(), Args.end());
    // A separate cache home so that any file found there can only have been written by the
    // --no-cache run.
    EXPECT_EQ(RunCliRaw(NoCache, {}, {}, {"XDG_CACHE_HOME=" + Native(Other.path())}).Out, Cold.Out);
    EXPECT_TRUE(Entries(Other.path()).isEmpty());
}

// The face file of a family changes on disk (an update of the font): the next run draws the
// new glyphs, never the cached strip of the old ones.
TEST(StripCache, AFontThatChangesOnDiskIsNeverStale)
{
    const QString Regular = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
    const QString Bold = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf");
    if (!QFile::exists(Regular) || !QFile::exists(Bold))
        GTEST_SKIP() << "DejaVu Sans Mono is not installed";
    QTemporaryDir Home;
    const QString Fonts = Home.filePath(QStringLiteral("fonts"));
    ASSERT_TRUE(QDir().mkpath(Fonts));
    WriteBytes(Fonts + QStringLiteral("/face.ttf"), ReadBytes(Regular));
    const QString Conf = Home.filePath(QStringLiteral("fonts.conf"));
    // Fontconfig sees only the temporary fonts folder and keeps its own cache inside the temporary
    // home, so the installed fonts and caches play no part.
    WriteBytes(Conf, QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                                    "<fontconfig><dir>%1</dir><cachedir>%2</cachedir></fontconfig>\n")
                         .arg(Fonts, Home.filePath(QStringLiteral("fc-cache"))).toUtf8());
    const std::vector<QByteArray> Env{"XDG_CACHE_HOME=" + Native(Home.path()), "FONTCONFIG_FILE=" + Native(Conf)};
    auto Strip = [&](const char* Name, bool NoCache) {
        const QString Out = Home.filePath(QString::fromLatin1(Name));
        std::vector<QByteArray> Args{"--font", "DejaVu Sans Mono", "--strip-out", Native(Out)};
        if (NoCache)
            Args.push_back("--no-cache");
        const TCliResult R = RunCliRaw(Args, {}, {}, Env);
        EXPECT_EQ(R.Status, 0) << R.Err.toStdString();
        return ReadBytes(Out);
    };
    const QByteArray Before = Strip("before.pbm", false);
    ASSERT_FALSE(Before.isEmpty());
    // The second run must give the same strip and still leave a single entry.
    EXPECT_EQ(Strip("cached.pbm", false), Before);
    EXPECT_EQ(Entries(Home.path()).size(), 1);

    // The update: a new file renamed over the old one, as package managers do.
    WriteBytes(Fonts + QStringLiteral("/face.new"), ReadBytes(Bold));
    // The Bold file takes over the face.ttf name, while the path the program asks for stays the
    // same.
    ASSERT_TRUE(::rename(Native(Fonts + QStringLiteral("/face.new")).constData(),
                         Native(Fonts + QStringLiteral("/face.ttf")).constData()) == 0);
    const QByteArray After = Strip("after.pbm", false);
    EXPECT_NE(After, Before);
    // The strip after the update must equal one drawn without the cache, so nothing from the old
    // entry was reused.
    EXPECT_EQ(After, Strip("fresh.pbm", true));
}

} // namespace

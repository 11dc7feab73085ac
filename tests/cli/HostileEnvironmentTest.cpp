// The converter in an environment set against it: links and pipes where its cache entries and its
// module should be, a module cut short, standard descriptors closed, signals and size limits in
// the middle of a run, outputs that cannot take what is written.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CliProcess.h"
#include "uGuiModule.h"

namespace {

QByteArray Native(const QString& Path)
{
    return QFile::encodeName(Path);
}

// The hidden temporary files an output leaves beside its target.
QStringList Leftovers(const QString& Folder)
{
    return QDir(Folder).entryList({QStringLiteral(".*.*")}, QDir::Files | QDir::Hidden | QDir::System);
}

bool IsLink(const QString& Path)
{
    struct stat St {};
    return ::lstat(Native(Path).constData(), &St) == 0 && S_ISLNK(St.st_mode);
}

bool IsRegular(const QString& Path)
{
    struct stat St {};
    return ::lstat(Native(Path).constData(), &St) == 0 && S_ISREG(St.st_mode);
}

// The sample's text at 40 columns, converted with a cache of its own.
const QByteArray& SampleText()
{
    static const QByteArray Text = RunCliRaw({"--columns", "40", Native(SamplePicture())}).Out;
    return Text;
}

// A cache entry's name is predictable; another user of a shared cache folder can plant a link
// or a pipe under it. The converter neither writes through the link nor waits on the pipe, and a
// cache folder that someone else owns or may write to is not used at all.
TEST(HostileEnvironment, TheStripCacheFollowsNoLinkAndWaitsOnNoPipe)
{
    ASSERT_FALSE(SampleText().isEmpty());
    struct TCase {
        const char* Name;
        // Prepares the cache under Strips, whose entry for the run is Entry; Notes is a file of
        // the user's that must stay as it is.
        std::function<void(const QString& Strips, const QString& Entry, const QString& Notes)> Plant;
        bool Used; // whether the run leaves a good entry
    };
    auto Link = [](const QString& Target, const QString& Name) {
        ASSERT_EQ(::symlink(Native(Target).constData(), Native(Name).constData()), 0);
    };
    const TCase Cases[] = {
        {"an entry that links to the user's notes",
         [&](const QString&, const QString& Entry, const QString& Notes) { Link(Notes, Entry); }, true},
        {"a pipe in place of the entry",
         [](const QString&, const QString& Entry, const QString&) {
             ASSERT_EQ(::mkfifo(Native(Entry).constData(), 0600), 0);
         },
         true},
        {"a folder that others may write to",
         [&](const QString& Strips, const QString& Entry, const QString& Notes) {
             Link(Notes, Entry);
             ASSERT_EQ(::chmod(Native(Strips).constData(), 0777), 0);
         },
         false},
        {"a folder of another user's (only root can make one to try)",
         [&](const QString& Strips, const QString& Entry, const QString& Notes) {
             Link(Notes, Entry);
             if (::geteuid() == 0) {
                 ASSERT_EQ(::chown(Native(QFileInfo(Strips).path()).constData(), 65534, 65534), 0);
             }
         },
         ::geteuid() != 0},
        {"the strips folder is a link to another folder",
         [&](const QString& Strips, const QString& Entry, const QString& Notes) {
             const QString Elsewhere = QFileInfo(Notes).path() + QStringLiteral("/elsewhere");
             ASSERT_TRUE(QDir().mkpath(Elsewhere));
             Link(Notes, Elsewhere + QLatin1Char('/') + QFileInfo(Entry).fileName());
             ASSERT_TRUE(QDir(Strips).removeRecursively());
             Link(Elsewhere, Strips);
         },
         false},
    };
    // The entry's name, from a run that makes it.
    QString EntryName;
    {
        QTemporaryDir Home;
        ASSERT_EQ(RunCliRaw({"--columns", "40", Native(SamplePicture())}, {}, {}, {"XDG_CACHE_HOME=" + Native(Home.path())}).Status, 0);
        const QStringList Made = QDir(Home.filePath(QStringLiteral("scriblon/strips"))).entryList(QDir::Files);
        ASSERT_EQ(Made.size(), 1);
        EntryName = Made[0];
    }
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        QTemporaryDir Home;
        const QString Strips = Home.filePath(QStringLiteral("cache/scriblon/strips"));
        ASSERT_TRUE(QDir().mkpath(Strips));
        const QString Entry = Strips + QLatin1Char('/') + EntryName;
        const QString Notes = Home.filePath(QStringLiteral("notes.txt"));
        WriteBytes(Notes, "my notes\n");
        Case.Plant(Strips, Entry, Notes);
        TCliRun Run;
        Run.Arguments = {"--columns", "40", Native(SamplePicture())};
        Run.Environment = {"XDG_CACHE_HOME=" + Native(Home.filePath(QStringLiteral("cache")))};
        Run.Seconds = 60;
        const TCliResult R = RunCli(Run);
        EXPECT_EQ(R.Status, 0) << R.Err.toStdString();
        EXPECT_EQ(R.Out, SampleText());
        EXPECT_EQ(ReadBytes(Notes), "my notes\n");
        EXPECT_EQ(IsRegular(Entry), Case.Used);
        if (Case.Used) {
            EXPECT_TRUE(R.Err.isEmpty()) << R.Err.toStdString();
        }
    }
}

// The module's file as the converter finds it, relative to the converter's own folder.
QString ModuleBesideConverter(const QString& ConverterFolder)
{
    const QString OwnFolder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    const QString Module = GuiModulePath();
    EXPECT_TRUE(Module.startsWith(OwnFolder));
    return ConverterFolder + QLatin1Char('/') + Module.mid(OwnFolder.size());
}

// A pipe in place of the GUI module, or a module cut short by an interrupted copy: the converter
// says so in one line naming the file, instead of hanging or dying of SIGBUS.
TEST(HostileEnvironment, AModuleThatIsNotAWholeFileIsRefusedInOneLine)
{
    const QString Built = ModuleBesideConverter(QFileInfo(QStringLiteral(SCRIBLON_CLI_PATH)).path());
    const QByteArray Whole = ReadBytes(Built);
    ASSERT_GT(Whole.size(), 300000);
    struct TCase {
        const char* Name;
        qsizetype Size; // of the module's bytes kept; -1 a pipe
        bool Works;
    };
    const TCase Cases[] = {
        {"the whole module", Whole.size(), true},
        {"a pipe", -1, false},
        {"cut to 4096 bytes", 4096, false},
        {"cut to 100000 bytes", 100000, false},
        {"cut to 300000 bytes", 300000, false},
        {"cut by one byte", Whole.size() - 1, false},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        QTemporaryDir Install;
        const QString Folder = Install.filePath(QStringLiteral("bin"));
        ASSERT_TRUE(QDir().mkpath(Folder));
        const QString Converter = Folder + QStringLiteral("/scriblon-cli");
        ASSERT_TRUE(QFile::copy(QStringLiteral(SCRIBLON_CLI_PATH), Converter));
        const QString Module = ModuleBesideConverter(Folder);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(Module).path()));
        if (Case.Size < 0) {
            ASSERT_EQ(::mkfifo(Native(Module).constData(), 0600), 0);
        } else {
            WriteBytes(Module, Whole.left(Case.Size));
        }
        TCliRun Run;
        Run.Program = Native(Converter);
        Run.Arguments = {"--no-cache", "--columns", "40", Native(SamplePicture())};
        Run.Seconds = 60;
        const TCliResult R = RunCli(Run);
        if (Case.Works) {
            EXPECT_EQ(R.Status, 0) << R.Err.toStdString();
            EXPECT_EQ(R.Out, SampleText());
            continue;
        }
        EXPECT_EQ(R.Status, 1);
        EXPECT_TRUE(R.Out.isEmpty());
        EXPECT_EQ(R.Err.count(QLatin1Char('\n')), 1) << R.Err.toStdString();
        EXPECT_TRUE(R.Err.startsWith(QStringLiteral("scriblon-cli: "))) << R.Err.toStdString();
        EXPECT_TRUE(R.Err.contains(QFileInfo(Module).fileName())) << R.Err.toStdString();
    }
}

// With standard descriptors closed, the output file opened next must not take their place: the
// converter's messages would land in it.
TEST(HostileEnvironment, ClosedStandardDescriptorsAreNeverAnOutput)
{
    QTemporaryDir Dir;
    const QString Bad = Dir.filePath(QStringLiteral("bad.bmp"));
    WriteBytes(Bad, "BM this is no bitmap");
    const std::vector<std::vector<int>> Closings{{2}, {0, 2}, {0, 1, 2}};
    for (const std::vector<int>& Closed : Closings) {
        SCOPED_TRACE(Closed.size());
        const QString Out = Dir.filePath(QStringLiteral("out.txt"));
        TCliRun Run;
        Run.Arguments = {"-o", Native(Out), "--columns", "40", Native(Bad), Native(SamplePicture())};
        Run.Closed = Closed;
        const TCliResult R = RunCli(Run);
        EXPECT_EQ(R.Status, 1);
        EXPECT_EQ(ReadBytes(Out), SampleText());
        EXPECT_TRUE(Leftovers(Dir.path()).isEmpty()) << Leftovers(Dir.path()).join(' ').toStdString();
    }
}

// A run ended by SIGINT or SIGTERM, or stopped by the file size limit, leaves no hidden partial
// file beside its output.
TEST(HostileEnvironment, InterruptedRunsLeaveNoTemporaryFiles)
{
    ASSERT_FALSE(SampleText().isEmpty()); // and the strip cached
    for (int Signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(Signal);
        QTemporaryDir Dir;
        // The second picture is standard input, a pipe that stays open and empty: the run waits
        // there with its text output begun.
        const QByteArray Pipe = Native(Dir.filePath(QStringLiteral("pipe")));
        ASSERT_EQ(::mkfifo(Pipe.constData(), 0600), 0);
        const QString Out = Dir.filePath(QStringLiteral("out.txt"));
        TCliRun Run;
        Run.Arguments = {"-o", Native(Out), "--columns", "40", Native(SamplePicture()), "-"};
        Run.StdinFile = Pipe;
        Run.Seconds = 60;
        const TCliChild Child = StartCli(Run);
        const int Writer = ::open(Pipe.constData(), O_WRONLY);
        ASSERT_GE(Writer, 0);
        for (int Wait = 0; Wait < 600 && Leftovers(Dir.path()).isEmpty(); ++Wait)
            QThread::msleep(50);
        EXPECT_FALSE(Leftovers(Dir.path()).isEmpty()) << "the run never began its output";
        ::kill(Child.Pid, Signal);
        const TCliResult R = FinishCli(Child);
        ::close(Writer);
        EXPECT_EQ(R.Status, 128 + Signal);
        EXPECT_TRUE(Leftovers(Dir.path()).isEmpty()) << Leftovers(Dir.path()).join(' ').toStdString();
        EXPECT_FALSE(QFile::exists(Out));
    }
    {
        SCOPED_TRACE("the file size limit");
        QTemporaryDir Dir;
        const QString Out = Dir.filePath(QStringLiteral("out.txt"));
        const QString Png = Dir.filePath(QStringLiteral("out.png"));
        TCliRun Run;
        Run.Arguments = {"-o", Native(Out), "--png", Native(Png), "--columns", "200", Native(SamplePicture())};
        Run.FileSizeBytes = 4096;
        const TCliResult R = RunCli(Run);
        EXPECT_EQ(R.Status, 1);
        EXPECT_TRUE(R.Err.contains(QStringLiteral("Unable to write to"))) << R.Err.toStdString();
        EXPECT_TRUE(Leftovers(Dir.path()).isEmpty()) << Leftovers(Dir.path()).join(' ').toStdString();
    }
}

// Output that standard output cannot take is a failure, whatever wrote it.
TEST(HostileEnvironment, StandardOutputThatCannotBeWrittenIsAFailure)
{
    const std::vector<std::vector<QByteArray>> Commands{
        {"--version"}, {"--help"}, {"--list-fonts"}, {"--columns", "40", Native(SamplePicture())}};
    for (const std::vector<QByteArray>& Arguments : Commands) {
        for (bool Closed : {false, true}) {
            SCOPED_TRACE(Arguments[0].toStdString() + (Closed ? ", closed" : ", a full disk"));
            TCliRun Run;
            Run.Arguments = Arguments;
            if (Closed)
                Run.Closed = {1};
            else
                Run.StdoutFile = "/dev/full";
            const TCliResult R = RunCli(Run);
            EXPECT_EQ(R.Status, 1);
            EXPECT_TRUE(R.Err.contains(QStringLiteral("Unable to write to standard output."))) << R.Err.toStdString();
        }
    }
}

// An output named by a link whose file does not exist yet: the file is made, the link stays.
TEST(HostileEnvironment, ALinkToAFileNotThereYetMakesTheFile)
{
    struct TCase {
        const char* Name;
        QString LinkText; // what the link holds; "{}" is the folder
        QString Made;     // the file that must be made, relative to the folder
    };
    const TCase Cases[] = {
        {"a name beside the link", QStringLiteral("target.txt"), QStringLiteral("target.txt")},
        {"a full path into another folder", QStringLiteral("{}/sub/target.txt"), QStringLiteral("sub/target.txt")},
        {"a link to a link to the name", QStringLiteral("second"), QStringLiteral("sub/chained.txt")},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        QTemporaryDir Dir;
        ASSERT_TRUE(QDir().mkpath(Dir.filePath(QStringLiteral("sub"))));
        ASSERT_EQ(::symlink("sub/chained.txt", Native(Dir.filePath(QStringLiteral("second"))).constData()), 0);
        const QString Link = Dir.filePath(QStringLiteral("out.txt"));
        QString Text = Case.LinkText;
        Text.replace(QStringLiteral("{}"), Dir.path());
        ASSERT_EQ(::symlink(Native(Text).constData(), Native(Link).constData()), 0);
        const TCliResult R = RunCliRaw({"-o", Native(Link), "--columns", "40", Native(SamplePicture())});
        EXPECT_EQ(R.Status, 0) << R.Err.toStdString();
        EXPECT_TRUE(IsLink(Link));
        EXPECT_EQ(ReadBytes(Dir.filePath(Case.Made)), SampleText());
        EXPECT_TRUE(IsRegular(Dir.filePath(Case.Made)));
    }
}

} // namespace

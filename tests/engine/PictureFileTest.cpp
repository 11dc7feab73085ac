// Picture files that are not what they seem: pipes and devices under picture names, and names
// that are not UTF-8.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "Consts.h"
#include "Graphics.h"
#include "SysUtils.h"
#include "support/CorpusSupport.h"
#include "support/FileSupport.h"
#include "uFilesDropped.h"
#include "uMonoRaster.h"
#include "uPictureLoader.h"

namespace {

// Returns the message LoadFileError gives when loading Name into a fresh raster.
std::string LoadError(const QString& Name)
{
    TMonoRaster Raster;
    return LoadFileError(Raster, Name);
}

TEST(PictureFile, WhatIsNotARegularFileIsRefusedAtOnce)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Fifo = Dir.filePath(QStringLiteral("f.bmp"));
    // A FIFO under a picture name: opening it for reading would block until some writer opens it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Fifo).constData(), 0600), 0);
    const QString Zero = Dir.filePath(QStringLiteral("z.bmp"));
    // A symbolic link to /dev/zero, which could be read forever.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), Zero));
    const QString Folder = Dir.filePath(QStringLiteral("d.bmp"));
    ASSERT_TRUE(QDir().mkdir(Folder));

    // Should the pipe ever be waited on, a writer comes along after a while and lets the test end
    // (with a failure) rather than hang.
    std::atomic<bool> Done{false};
    // The thread polls Done up to 100 times at 100 ms, about ten seconds in all. It then opens the
    // FIFO for writing without blocking, which releases any reader stuck in open.
    std::thread Rescue([&] {
        for (int K = 0; K < 100 && !Done; ++K)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!Done) {
            const int Fd = ::open(QFile::encodeName(Fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (Fd >= 0)
                ::close(Fd);
        }
    });

    struct TCase {
        const char* Name;
        QString Path;
        const char* Reason;
    };
    // The FIFO and the device link are refused with the program's own reason, while the folder
    // gets the system's error text.
    const TCase Cases[] = {
        {"a pipe without a writer", Fifo, Consts::SNotRegularFile},
        {"a link to an endless device", Zero, Consts::SNotRegularFile},
        {"a folder", Folder, "Is a directory"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // The expected message names the absolute path, encoded as UTF-8.
        EXPECT_EQ(LoadError(Case.Path),
                  Format(Consts::SFOpenErrorEx, QFileInfo(Case.Path).absoluteFilePath().toUtf8().constData(), Case.Reason));
    }
    // Done is set before the join, so the thread quits at its next poll without opening the FIFO.
    Done = true;
    Rescue.join();
}

TEST(PictureFile, NamesThatAreNotUtf8KeepTheirBytes)
{
    struct TCase {
        const char* Name;
        QByteArray Bytes;
        bool Utf8; // reads as the text it encodes
    };
    // Each name must come back byte for byte through FileNameFromBytes and FileNameToBytes. Utf8
    // says whether the resulting QString must also equal Qt's UTF-8 decoding of the bytes.
    const TCase Cases[] = {
        {"plain", "/tmp/a.bmp", true},
        {"UTF-8", "/tmp/caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80.bmp", true},
        {"Latin-1", "/tmp/caf\xE9.bmp", false},
        {"a sequence cut short", "/tmp/\xE2\x82.bmp", false},
        {"an overlong slash", "/tmp/\xC0\xAF.bmp", false},
        {"an encoded surrogate", "/tmp/\xED\xA0\x80.bmp", false},
        {"past the last code point", "/tmp/\xF4\x90\x80\x80.bmp", false},
        {"a lone continuation byte at the end", "/tmp/a.bmp\x80", false},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const QString Name = FileNameFromBytes(Case.Bytes);
        EXPECT_EQ(FileNameToBytes(Name), Case.Bytes);
        if (Case.Utf8)
            EXPECT_EQ(Name, QString::fromUtf8(Case.Bytes));
        else
            EXPECT_NE(Name, QString::fromUtf8(Case.Bytes));
        // The extension still reads as it is written.
        EXPECT_TRUE(ExtractFileExtension(Name).startsWith(QStringLiteral("bmp")));
    }
}

TEST(PictureFile, APictureWhoseNameIsNotUtf8LoadsByNameAndByDrop)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    QFile Source(CorpusPath(QStringLiteral("bmp/good/bmpsuite-g-pal8.bmp")));
    ASSERT_TRUE(Source.open(QIODevice::ReadOnly));
    const QByteArray Picture = Source.readAll();
    TPicture Reference;
    // The corpus picture, loaded by TPicture from its own path, gives the size that both loads
    // below must match.
    Reference.LoadFromFile(Source.fileName());

    // The returned bytes are the on-disk name; FileNameFromBytes turns them into the QString that
    // the loaders are given.
    const QByteArray Native = WriteUnderNativeName(Dir.path(), "caf\xE9.bmp", Picture);

    const QString Name = FileNameFromBytes(Native);
    TMonoRaster Raster;
    // An empty message means the load succeeded.
    EXPECT_EQ(LoadFileError(Raster, Name), "");
    EXPECT_EQ(Raster.Width(), Reference.Width());
    EXPECT_EQ(Raster.Height(), Reference.Height());

    TMonoRaster Dropped;
    bool Released = false;
    // The drop path must load the same file and call the release callback.
    LoadDroppedFiles(Dropped, {Name}, [&] { Released = true; });
    EXPECT_TRUE(Released);
    EXPECT_EQ(Dropped.Width(), Reference.Width());
    EXPECT_EQ(Dropped.Height(), Reference.Height());

    // What Qt's own decoding makes of the name is another file, one that is not there.
    EXPECT_NE(LoadFileError(Raster, QFile::decodeName(Native)), "");
}

} // namespace

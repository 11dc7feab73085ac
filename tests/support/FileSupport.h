#pragma once
// Small file helpers that several test folders share.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>

#include <fcntl.h>
#include <unistd.h>

// A file as text, so that a failed comparison shows both texts; "<missing>" when it cannot be read.
inline std::string ReadAll(const QString& Path)
{
    QFile F(Path);
    return F.open(QIODevice::ReadOnly) ? F.readAll().toStdString() : std::string("<missing>");
}

inline void WriteAll(const QString& Path, const QByteArray& Bytes)
{
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    F.write(Bytes);
}

// Writes Bytes under a name made of the file system's own bytes (one that need not be UTF-8,
// which QFile would not keep) and returns the whole name.
inline QByteArray WriteUnderNativeName(const QString& Folder, const QByteArray& Name, const QByteArray& Bytes)
{
    const QByteArray Native = QFile::encodeName(Folder) + '/' + Name;
    const int Fd = ::open(Native.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    EXPECT_GE(Fd, 0);
    if (Fd >= 0) {
        EXPECT_EQ(::write(Fd, Bytes.constData(), static_cast<std::size_t>(Bytes.size())), Bytes.size());
        ::close(Fd);
    }
    return Native;
}

#include "uOutputFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "uCliOptions.h"

namespace {

const char* const SUnableToWrite = "Unable to write to %s. %s";

QByteArray CurrentDirectory()
{
    std::vector<char> Buffer(PATH_MAX + 1);
    if (::getcwd(Buffer.data(), Buffer.size()) == nullptr)
        return {};
    return QByteArray(Buffer.data());
}

QByteArray Absolute(const QByteArray& Native)
{
    if (Native.startsWith('/'))
        return Native;
    QByteArray Dir = CurrentDirectory();
    if (!Dir.endsWith('/'))
        Dir += '/';
    return Dir + Native;
}

} // namespace

QString FullDisplayPath(const QByteArray& Native)
{
    if (Native == "-")
        return QStringLiteral("standard output");
    return DisplayName(Absolute(Native));
}

bool FileIdOf(const QByteArray& Native, TFileId& Id)
{
    struct stat St {};
    if (::stat(Native.constData(), &St) != 0)
        return false;
    Id.Device = static_cast<unsigned long long>(St.st_dev);
    Id.Inode = static_cast<unsigned long long>(St.st_ino);
    return true;
}

TOutputFile::TOutputFile(const QByteArray& Native) : FTarget(Native), FPlace(Native)
{
    if (Native == "-") {
        FFd = STDOUT_FILENO;
        FOwnFd = false;
        return;
    }
    struct stat St {};
    const bool Exists = ::stat(Native.constData(), &St) == 0;
    if (Exists && !S_ISREG(St.st_mode)) {
        if (S_ISDIR(St.st_mode))
            Fail(EISDIR);
        FFd = ::open(Native.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (FFd < 0)
            Fail(errno);
        return;
    }
    // A link keeps pointing at the file: the new contents go beside the file it names.
    struct stat Link {};
    if (::lstat(Native.constData(), &Link) == 0 && S_ISLNK(Link.st_mode) && Exists) {
        if (char* Real = ::realpath(Native.constData(), nullptr)) {
            FPlace = QByteArray(Real);
            std::free(Real);
        }
    }
    const qsizetype Slash = FPlace.lastIndexOf('/');
    const QByteArray Dir = Slash < 0 ? QByteArray() : FPlace.left(Slash + 1);
    const QByteArray Name = Slash < 0 ? FPlace : FPlace.mid(Slash + 1);
    QByteArray Template = Dir + '.' + Name + ".XXXXXX";
    FFd = ::mkstemp(Template.data());
    if (FFd < 0)
        Fail(errno);
    FTemporary = Template;
    ::fcntl(FFd, F_SETFD, FD_CLOEXEC);
    // The file gets the mode a new file would get, or keeps the one it had.
    mode_t Mode = 0;
    if (Exists) {
        Mode = St.st_mode & 07777;
    } else {
        const mode_t Mask = ::umask(0);
        ::umask(Mask);
        Mode = 0666 & ~Mask;
    }
    ::fchmod(FFd, Mode);
}

TOutputFile::~TOutputFile()
{
    if (FFd >= 0 && FOwnFd)
        ::close(FFd);
    if (!FCommitted && !FTemporary.isEmpty())
        ::unlink(FTemporary.constData());
}

void TOutputFile::Fail(int Error) const
{
    throw EWriteError(Format(SUnableToWrite, FullDisplayPath(FTarget).toUtf8().constData(),
                             std::strerror(Error)));
}

void TOutputFile::Write(const void* Data, std::size_t Size)
{
    const char* Bytes = static_cast<const char*>(Data);
    while (Size > 0) {
        const ssize_t N = ::write(FFd, Bytes, Size);
        if (N < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno);
        }
        Bytes += N;
        Size -= static_cast<std::size_t>(N);
    }
}

void TOutputFile::Commit()
{
    if (FCommitted)
        return;
    if (!FTemporary.isEmpty()) {
        if (::fsync(FFd) != 0 && errno != EINVAL)
            Fail(errno);
        if (::close(FFd) != 0) {
            FFd = -1;
            Fail(errno);
        }
        FFd = -1;
        if (::rename(FTemporary.constData(), FPlace.constData()) != 0)
            Fail(errno);
    }
    FCommitted = true;
}

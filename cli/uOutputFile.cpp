#include "uOutputFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "uCliOptions.h"

namespace {

const char* const SUnableToWrite = "Unable to write to %s. %s";
const char* const SNoNewFiles = "Its folder takes no new files";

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

// The temporary files not yet renamed into place, for the signal handler to remove: slots that
// the handler reads without locks or allocation, each a name of the file system's bytes.
constexpr int PendingSlots = 64;
std::atomic<char*> Pending[PendingSlots];

void RemovePending(int Signal)
{
    for (std::atomic<char*>& Slot : Pending)
        if (const char* Name = Slot.load())
            ::unlink(Name);
    // Then ends as the signal would have ended it, so the caller sees which one it was.
    ::signal(Signal, SIG_DFL);
    ::raise(Signal);
}

// Registers a temporary file; the slot it took, or -1 when every slot is taken (the file is then
// left to the normal clean-up alone).
int AddPending(const QByteArray& Name)
{
    char* Copy = ::strdup(Name.constData());
    if (Copy == nullptr)
        return -1;
    for (int K = 0; K < PendingSlots; ++K) {
        char* Empty = nullptr;
        if (Pending[K].compare_exchange_strong(Empty, Copy))
            return K;
    }
    std::free(Copy);
    return -1;
}

void DropPending(int Slot)
{
    if (Slot >= 0)
        std::free(Pending[Slot].exchange(nullptr));
}

// Where a link leads, followed link by link, also when its last target does not exist yet.
QByteArray FinalTarget(QByteArray Name)
{
    for (int Hops = 0; Hops < 40; ++Hops) {
        struct stat St {};
        if (::lstat(Name.constData(), &St) != 0 || !S_ISLNK(St.st_mode))
            return Name;
        std::vector<char> Buffer(PATH_MAX + 1);
        const ssize_t N = ::readlink(Name.constData(), Buffer.data(), Buffer.size() - 1);
        if (N <= 0)
            return Name;
        QByteArray Target(Buffer.data(), N);
        if (!Target.startsWith('/')) {
            const qsizetype Slash = Name.lastIndexOf('/');
            Target = Name.left(Slash + 1) + Target;
        }
        Name = Target;
    }
    return Name;
}

} // namespace

void RemoveOutputsOnSignals()
{
    struct sigaction Action {};
    Action.sa_handler = RemovePending;
    sigemptyset(&Action.sa_mask);
    for (int Signal : {SIGINT, SIGTERM})
        ::sigaction(Signal, &Action, nullptr);
    // A file grown past the size limit fails its write instead of ending the program, so that
    // the failure is reported and cleaned up like any other.
    ::signal(SIGXFSZ, SIG_IGN);
}

QString FullDisplayPath(const QByteArray& Native)
{
    if (Native == "-")
        return QStringLiteral("standard output");
    // "/home/me" rather than "/home/me/.", which the sentence's full stop would follow.
    QByteArray Path = Absolute(Native);
    while (Path.size() > 1 && (Path.endsWith("/.") || Path.endsWith('/')))
        Path.chop(1);
    return DisplayName(Path);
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
    // A link keeps pointing at the file: the new contents go beside the file it names, and a
    // link to a file not there yet makes that file.
    struct stat Link {};
    if (::lstat(Native.constData(), &Link) == 0 && S_ISLNK(Link.st_mode)) {
        if (char* Real = Exists ? ::realpath(Native.constData(), nullptr) : nullptr) {
            FPlace = QByteArray(Real);
            std::free(Real);
        } else if (!Exists) {
            FPlace = FinalTarget(Native);
        }
    }
    const qsizetype Slash = FPlace.lastIndexOf('/');
    const QByteArray Dir = Slash < 0 ? QByteArray() : FPlace.left(Slash + 1);
    const QByteArray Name = Slash < 0 ? FPlace : FPlace.mid(Slash + 1);
    QByteArray Template = Dir + '.' + Name + ".XXXXXX";
    FFd = ::mkstemp(Template.data());
    if (FFd < 0) {
        // A folder that exists but cannot hold a new file (as in /proc) says "No such file" of the
        // temporary file; the target itself is there.
        struct stat Folder {};
        if (errno == ENOENT && ::stat(Dir.isEmpty() ? "." : Dir.constData(), &Folder) == 0)
            throw EWriteError(Format(SUnableToWrite, FullDisplayPath(FTarget).toUtf8().constData(), SNoNewFiles));
        Fail(errno);
    }
    FTemporary = Template;
    FPendingSlot = AddPending(FTemporary);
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
    DropPending(FPendingSlot);
}

std::string UnableToWrite(const QByteArray& Native, int Error)
{
    return Format(SUnableToWrite, FullDisplayPath(Native).toUtf8().constData(), std::strerror(Error));
}

void TOutputFile::Fail(int Error) const
{
    throw EWriteError(UnableToWrite(FTarget, Error));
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
        DropPending(FPendingSlot);
        FPendingSlot = -1;
    }
    FCommitted = true;
}

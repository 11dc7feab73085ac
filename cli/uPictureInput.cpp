#include "uPictureInput.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Consts.h"
#include "Graphics.h"
#include "uCliOptions.h"
#include "uOutputFile.h"

namespace {

const char* const SNotRegular = "Not a regular file";

[[noreturn]] void FailOpen(const QByteArray& Native, const char* Reason)
{
    throw EFOpenError(Format(Consts::SFOpenErrorEx, FullDisplayPath(Native).toUtf8().constData(), Reason));
}

QByteArray ReadAll(int Fd, qsizetype Expected)
{
    QByteArray Data;
    if (Expected > 0)
        Data.reserve(Expected);
    char Buffer[1 << 16];
    for (;;) {
        const ssize_t N = ::read(Fd, Buffer, sizeof Buffer);
        if (N < 0) {
            if (errno == EINTR)
                continue;
            throw EReadError(Consts::SReadError);
        }
        if (N == 0)
            break;
        if (Data.size() + N > (1LL << 31) - 1)
            throw EOutOfResources(Consts::SOutOfMemory);
        Data.append(Buffer, N);
    }
    return Data;
}

} // namespace

QByteArray ReadPictureInput(const QByteArray& Native)
{
    if (Native == "-")
        return ReadAll(STDIN_FILENO, 0);
    // Not blocking on open: a pipe named like a picture must not hang the converter.
    const int Fd = ::open(Native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (Fd < 0)
        FailOpen(Native, std::strerror(errno));
    struct Closer { int Fd; ~Closer() { ::close(Fd); } } Close{Fd};
    struct stat St {};
    if (::fstat(Fd, &St) != 0)
        FailOpen(Native, std::strerror(errno));
    if (S_ISDIR(St.st_mode))
        FailOpen(Native, std::strerror(EISDIR));
    if (!S_ISREG(St.st_mode))
        FailOpen(Native, SNotRegular);
    if (St.st_size > (1LL << 31) - 1)
        throw EOutOfResources(Consts::SOutOfMemory);
    ::fcntl(Fd, F_SETFL, ::fcntl(Fd, F_GETFL) & ~O_NONBLOCK);
    return ReadAll(Fd, static_cast<qsizetype>(St.st_size));
}

QString SniffPictureFormat(const QByteArray& Data)
{
    auto At = [&](qsizetype Offset, const char* Magic, qsizetype Length) {
        return Data.size() >= Offset + Length && std::memcmp(Data.constData() + Offset, Magic, static_cast<size_t>(Length)) == 0;
    };
    if (At(0, "BM", 2))
        return QStringLiteral("bmp");
    if (At(0, "GIF8", 4))
        return QStringLiteral("gif");
    if (At(0, "\xFF\xD8\xFF", 3))
        return QStringLiteral("jpg");
    if (At(0, "\x00\x00\x01\x00", 4))
        return QStringLiteral("ico");
    if (At(0, "\x01\x00\x00\x00", 4) && At(40, " EMF", 4))
        return QStringLiteral("emf");
    if (At(0, "\xD7\xCD\xC6\x9A", 4) || At(0, "\x01\x00\x09\x00", 4) || At(0, "\x02\x00\x09\x00", 4))
        return QStringLiteral("wmf");
    return {};
}

QString NativeFileExtension(const QByteArray& Native)
{
    const qsizetype Dot = Native.lastIndexOf('.');
    const qsizetype Slash = Native.lastIndexOf('/');
    if (Dot < 0 || Dot < Slash)
        return {};
    return DisplayName(Native.mid(Dot + 1));
}

std::unique_ptr<TGraphic> LoadPictureData(const QByteArray& Data, const QString& Extension,
                                          const QString& Written)
{
    const TPictureFormat* Entry = TPictureFormats::Instance().Find(Extension);
    if (Entry == nullptr)
        throw EInvalidGraphic(Format(Consts::SUnknownExtension, Written.toUtf8().constData()));
    std::unique_ptr<TGraphic> Graphic = Entry->Create();
    Graphic->LoadFromBytes(Data);
    return Graphic;
}

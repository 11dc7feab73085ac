#include "uPictureInput.h"

#include <cstring>

#include <unistd.h>

#include "Consts.h"
#include "Graphics.h"
#include "uCliOptions.h"
#include "uOutputFile.h"

namespace {

[[noreturn]] void FailOpen(const QByteArray& Native, const char* Reason)
{
    throw EFOpenError(Format(Consts::SFOpenErrorEx, FullDisplayPath(Native).toUtf8().constData(), Reason));
}

} // namespace

TFileBytes ReadPictureInput(const QByteArray& Native)
{
    TFileBytes Input;
    if (Native == "-")
        ReadAllBytes(STDIN_FILENO, 0, Input);
    else
        ReadRegularFile(Native.constData(), [&](const char* Reason) { FailOpen(Native, Reason); }, Input);
    return Input;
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
    if (At(0, "\x89PNG\r\n\x1A\n", 8))
        return QStringLiteral("png");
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

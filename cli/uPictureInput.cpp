/*
 * Reads a picture's bytes from a named file or from standard input, tells its format from its
 * first bytes, and decodes it through the registered format table. LoadPictureFile drives the
 * usual path. It turns the name into file-system bytes, rejects an unregistered extension, reads
 * the bytes with ReadPictureInput, decodes them with LoadPictureData and hands the picture to the
 * converter. For standard input, ReadPictureInput first takes a 64-byte head, which may already be
 * refused by the named format's reader, and then passes the buffer to ReadStreamBytes for the
 * rest.
 */
#include "uPictureInput.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "Consts.h"
#include "Graphics.h"
#include "uCliOptions.h"
#include "uConverter.h"
#include "uOutputFile.h"

namespace {

// ReadRegularFile reports the reason only; this adds the full display path and throws EFOpenError,
// so the call never returns.
[[noreturn]] void FailOpen(const QByteArray& Native, const char* Reason)
{
    throw EFOpenError(Format(Consts::SFOpenErrorEx, FullDisplayPath(Native).toUtf8().constData(), Reason));
}

} // namespace

TFileBytes ReadPictureInput(const QByteArray& Native, const QString& Format)
{
    TFileBytes Input;
    if (Native == "-") {
        // The first bytes alone tell a header that is not the named format's: refused then,
        // before a stream without end is taken in.
        constexpr qsizetype Head = 64;
        QByteArray& Data = Input.Stream;
        Data.resize(Head);
        qsizetype Have = 0;
        while (Have < Head) {
            // A read may return fewer bytes than asked, so the loop goes on until the head is full
            // or input ends; an interrupted read is retried.
            const ssize_t N = ::read(STDIN_FILENO, Data.data() + Have, static_cast<size_t>(Head - Have));
            if (N < 0 && errno == EINTR)
                continue;
            if (N < 0)
                throw EReadError(Consts::SReadError);
            if (N == 0)
                break;
            Have += static_cast<qsizetype>(N);
        }
        // Trimmed to what arrived; input shorter than the head skips the format check below.
        Data.resize(Have);
        const QString Told = SniffPictureFormat(Data);
        // The sniffer reports JPEG as "jpg", so "jpeg" is mapped to match it; a JPEG head read for
        // "jpeg" then passes.
        const QString Named = Format == QLatin1String("jpeg") ? QStringLiteral("jpg") : Format;
        // Example: Format "png" and a head starting "BM" gives Told "bmp", which differs, so the
        // png reader is run on the head and its error is thrown; an unrecognised head (empty Told)
        // differs too.
        if (Have == Head && !Named.isEmpty() && Told != Named)
            LoadPictureData(Data, Format, Format); // fails as that format's reader says
        ReadStreamBytes(STDIN_FILENO, Data);
    } else
        ReadRegularFile(Native.constData(), [&](const char* Reason) { FailOpen(Native, Reason); }, Input);
    return Input;
}

QString SniffPictureFormat(const QByteArray& Data)
{
    // The size is checked before memcmp, so short data never matches and nothing past the end is
    // read.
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
    // EMF needs one mark at the start and another at offset 40, so data under 44 bytes is never
    // EMF.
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
    // The dot must follow the last slash: "a.b/c" gives empty and "c.png" gives "png".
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

void LoadPictureFile(TConverter& Converter, const QString& FileName)
{
    const QByteArray Native = QFile::encodeName(FileName);
    const QString Extension = NativeFileExtension(Native);
    // Checked before reading, so an unknown extension fails without opening the file.
    if (TPictureFormats::Instance().Find(Extension) == nullptr)
        throw EInvalidGraphic(Format(Consts::SUnknownExtension, Extension.toUtf8().constData()));
    const TFileBytes Input = ReadPictureInput(Native);
    // Graphic is declared after Input and is destroyed first, as the picture must be gone before
    // its buffer.
    const std::unique_ptr<TGraphic> Graphic = LoadPictureData(Input.Bytes(), Extension, Extension);
    Converter.Load(*Graphic);
}

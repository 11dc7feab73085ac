// What the decoders say when they refuse a picture: the reason, not a vaguer one.
#include <gtest/gtest.h>

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include "Consts.h"
#include "graphics/Icon.h"
#include "graphics/JPEG.h"
#include "support/CorpusSupport.h"
#include "uMonoRaster.h"

namespace {

void Put32BE(QByteArray& B, std::uint32_t V)
{
    for (int K = 3; K >= 0; --K)
        B.append(static_cast<char>((V >> (8 * K)) & 0xFF));
}

std::uint32_t Crc32(const QByteArray& B)
{
    std::uint32_t Crc = 0xFFFFFFFFu;
    for (char C : B) {
        Crc ^= static_cast<std::uint8_t>(C);
        for (int K = 0; K < 8; ++K)
            Crc = (Crc >> 1) ^ (0xEDB88320u & (0u - (Crc & 1)));
    }
    return ~Crc;
}

void Chunk(QByteArray& Png, const char* Type, const QByteArray& Data)
{
    Put32BE(Png, static_cast<std::uint32_t>(Data.size()));
    const QByteArray Body = QByteArray(Type, 4) + Data;
    Png += Body;
    Put32BE(Png, Crc32(Body));
}

// A PNG of Width x Height 8-bit colour pixels whose data holds its first rows (16 at most, all
// black, stored without compression): a sound header, and all that a decoder needs to decide
// whether it takes the picture.
QByteArray Png(std::uint32_t Width, std::uint32_t Height)
{
    QByteArray P("\x89PNG\r\n\x1A\n", 8);
    QByteArray Header;
    Put32BE(Header, Width);
    Put32BE(Header, Height);
    Header.append("\x08\x02\x00\x00\x00", 5);
    Chunk(P, "IHDR", Header);
    const QByteArray Rows = QByteArray(static_cast<qsizetype>(1 + 3 * Width), '\0')
                                .repeated(static_cast<qsizetype>(std::min<std::uint32_t>(Height, 16)));
    QByteArray Z("\x78\x01", 2);
    for (qsizetype At = 0; At < Rows.size(); At += 65535) {
        const qsizetype Size = std::min<qsizetype>(65535, Rows.size() - At);
        Z.append(At + Size == Rows.size() ? '\x01' : '\x00'); // a stored block, the last one last
        Z.append(static_cast<char>(Size & 0xFF));
        Z.append(static_cast<char>(Size >> 8));
        Z.append(static_cast<char>(~Size & 0xFF));
        Z.append(static_cast<char>((~Size >> 8) & 0xFF));
        Z += Rows.mid(At, Size);
    }
    std::uint32_t A = 1, B = 0; // Adler-32 of the data
    for (char C : Rows) {
        A = (A + static_cast<std::uint8_t>(C)) % 65521;
        B = (B + A) % 65521;
    }
    Put32BE(Z, (B << 16) | A);
    Chunk(P, "IDAT", Z);
    Chunk(P, "IEND", {});
    return P;
}

// An icon file whose one image is Image.
QByteArray IconOf(const QByteArray& Image)
{
    QByteArray I("\0\0\1\0\1\0", 6);
    QByteArray Entry(16, '\0');
    const std::uint32_t Size = static_cast<std::uint32_t>(Image.size()), At = 22;
    for (int K = 0; K < 4; ++K) {
        Entry[8 + K] = static_cast<char>((Size >> (8 * K)) & 0xFF);
        Entry[12 + K] = static_cast<char>((At >> (8 * K)) & 0xFF);
    }
    return I + Entry + Image;
}

TEST(DecoderMessages, APngIconTooLargeToDecodeSaysSo)
{
    struct TCase {
        const char* Name;
        std::uint32_t Width, Height;
        std::string Error;
    };
    const TCase Cases[] = {
        // Within the picture limit, beyond what the PNG decoder allocates.
        {"9000 x 9000 colour", 9000, 9000, "Picture is too large (9000 x 9000 pixels)"},
        {"beyond the picture limit", 20000, 20000, "Picture is too large (20000 x 20000 pixels)"},
        {"a small one is fine", 16, 16, ""},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TIcon Icon;
        std::string Error;
        try {
            Icon.LoadFromBytes(IconOf(Png(Case.Width, Case.Height)));
        } catch (const Exception& E) {
            Error = E.Message();
        }
        EXPECT_EQ(Error, Case.Error);
        if (Case.Error.empty()) {
            EXPECT_EQ(Icon.Width(), static_cast<int>(Case.Width));
            EXPECT_EQ(Icon.Height(), static_cast<int>(Case.Height));
        }
    }
}

TEST(DecoderMessages, JpegErrorsCarryTheDecodersOwnWords)
{
    struct TCase {
        const char* Name;
        QByteArray Data;
        int Code;
        std::string Detail;
    };
    const TCase Cases[] = {
        {"not a JPEG file", QByteArray("hello, world"), JERR_NO_SOI, "Not a JPEG file: starts with 0x68 0x65"},
        {"an empty file, when drawn", QByteArray(), JERR_INPUT_EMPTY, "Empty input file"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TJPEGImage Jpeg;
        try {
            Jpeg.LoadFromBytes(Case.Data);
            TMonoRaster Raster;
            Raster.SetSize(Jpeg.Width(), Jpeg.Height());
            Raster.Draw(Jpeg);
            ADD_FAILURE() << "no error";
        } catch (const EJPEG& E) {
            EXPECT_EQ(E.Code(), Case.Code);
            // The message stays the number alone; the library's words come beside it.
            EXPECT_EQ(E.Message(), "JPEG error #" + std::to_string(Case.Code));
            EXPECT_EQ(E.Detail(), Case.Detail);
        }
    }
}

} // namespace

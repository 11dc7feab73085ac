/*
 * Builds a minimal TrueType font in memory and registers it with Qt's font database for as long as
 * a guard object lives. Big-endian writers fill each table's bytes into a map keyed by tag. The
 * map's sorted order then gives the table directory its tag order, and each table's checksum is
 * computed over zero-padded words. THanOnlyFace writes the file into its temporary directory, adds
 * it as an application font, checks that Qt reports exactly the requested family, and removes it
 * on destruction.
 */
#pragma once
// A face made in the test: the blank and one Han character, both one em wide, and flagged
// fixed-pitch, with no Latin glyph at all; what a CJK fallback face (as many desktops install)
// looks like to a list of fonts. Installed for the process alone while the guard lives.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QFontDatabase>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <map>
#include <string>

namespace FontSupport {

inline void Put16(QByteArray& B, int V)
{
    // High byte first; only the low 16 bits survive, so V = -200 writes 0xFF, 0x38.
    B += static_cast<char>((V >> 8) & 0xFF);
    B += static_cast<char>(V & 0xFF);
}

inline void Put32(QByteArray& B, std::uint32_t V)
{
    Put16(B, static_cast<int>(V >> 16));
    Put16(B, static_cast<int>(V & 0xFFFF));
}

inline std::uint32_t TableSum(const QByteArray& T)
{
    // Sums a zero-padded copy as big-endian 32-bit words, letting the total wrap modulo 2^32.
    QByteArray P = T;
    while (P.size() % 4 != 0)
        P += '\0';
    std::uint32_t Sum = 0;
    for (qsizetype I = 0; I < P.size(); I += 4)
        Sum += static_cast<std::uint32_t>(static_cast<unsigned char>(P[I])) << 24 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(P[I + 1])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(P[I + 2])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(P[I + 3]));
    return Sum;
}

// The TrueType file: glyph 0 .notdef, 1 the blank (U+0020), 2 a square for U+4E00.
inline QByteArray HanOnlyFace(const QString& Family)
{
    // A std::map iterates by tag, so the directory comes out as cmap, glyf, head, hhea, hmtx,
    // loca, maxp, name, post: nine tables.
    std::map<std::string, QByteArray> T;
    QByteArray& Head = T["head"];
    Put32(Head, 0x00010000); Put32(Head, 0x00010000); Put32(Head, 0); Put32(Head, 0x5F0F3CF5);
    Put16(Head, 0x000B); Put16(Head, 1000);
    for (int I = 0; I < 4; ++I)
        Put32(Head, 0); // created, modified
    Put16(Head, 0); Put16(Head, 0); Put16(Head, 1000); Put16(Head, 800); // bounds
    // The next-to-last zero selects short loca offsets, which is why loca stores offsets halved.
    Put16(Head, 0); Put16(Head, 8); Put16(Head, 2); Put16(Head, 0); Put16(Head, 0);

    QByteArray& Hhea = T["hhea"];
    Put32(Hhea, 0x00010000); Put16(Hhea, 800); Put16(Hhea, -200); Put16(Hhea, 0); Put16(Hhea, 1000);
    Put16(Hhea, 0); Put16(Hhea, 100); Put16(Hhea, 900); Put16(Hhea, 1); Put16(Hhea, 0); Put16(Hhea, 0);
    for (int I = 0; I < 4; ++I)
        Put16(Hhea, 0);
    // The final 3 is the number of horizontal metrics and must match the three hmtx entries.
    Put16(Hhea, 0); Put16(Hhea, 3);

    QByteArray& Maxp = T["maxp"];
    Put32(Maxp, 0x00010000); Put16(Maxp, 3); Put16(Maxp, 4); Put16(Maxp, 1);
    Put16(Maxp, 0); Put16(Maxp, 0); Put16(Maxp, 2);
    for (int I = 0; I < 8; ++I)
        Put16(Maxp, 0);

    QByteArray& Hmtx = T["hmtx"];
    // Every advance equals the 1000 units per em in head, so each glyph is exactly one em wide.
    for (int Lsb : {0, 0, 100}) {
        Put16(Hmtx, 1000);
        Put16(Hmtx, Lsb);
    }

    QByteArray& Glyf = T["glyf"];
    // Glyph 2 is one contour with four on-curve points; the x and y values are deltas, giving
    // corners (100,0), (100,700), (900,700), (900,0).
    Put16(Glyf, 1); Put16(Glyf, 100); Put16(Glyf, 0); Put16(Glyf, 900); Put16(Glyf, 700);
    Put16(Glyf, 3); Put16(Glyf, 0);
    for (int I = 0; I < 4; ++I)
        Glyf += '\x01';
    for (int X : {100, 0, 800, 0})
        Put16(Glyf, X);
    for (int Y : {0, 700, 0, -700})
        Put16(Glyf, Y);
    while (Glyf.size() % 4 != 0)
        Glyf += '\0';
    QByteArray& Loca = T["loca"];
    // Glyphs 0 and 1 share offset 0 and so have no outline; glyph 2 spans all of glyf, whose even
    // padded size halves exactly.
    for (int Offset : {0, 0, 0, static_cast<int>(Glyf.size() / 2)})
        Put16(Loca, Offset);

    QByteArray& Cmap = T["cmap"];
    // One subtable (platform 3, encoding 1) at offset 12, in format 4 with length 40 and three
    // segments (segCountX2 = 6).
    Put16(Cmap, 0); Put16(Cmap, 1); Put16(Cmap, 3); Put16(Cmap, 1); Put32(Cmap, 12);
    Put16(Cmap, 4); Put16(Cmap, 40); Put16(Cmap, 0); Put16(Cmap, 6); Put16(Cmap, 4); Put16(Cmap, 1); Put16(Cmap, 2);
    for (int End : {0x20, 0x4E00, 0xFFFF})
        Put16(Cmap, End);
    Put16(Cmap, 0);
    for (int Start : {0x20, 0x4E00, 0xFFFF})
        Put16(Cmap, Start);
    // Glyph = code + delta mod 65536: 0x20 maps to 1, 0x4E00 to 2, and 0xFFFF + 1 wraps to glyph
    // 0.
    for (int Delta : {1 - 0x20, 2 - 0x4E00, 1})
        Put16(Cmap, Delta & 0xFFFF);
    for (int I = 0; I < 3; ++I)
        Put16(Cmap, 0);

    QByteArray& Name = T["name"];
    const QString Strings[] = {Family, QStringLiteral("Regular"), Family};
    const int Ids[] = {1, 2, 4};
    QByteArray Storage;
    // Storage begins after the 6-byte header and three 12-byte records; each record's offset is
    // relative to that storage.
    Put16(Name, 0); Put16(Name, 3); Put16(Name, 6 + 3 * 12);
    for (int I = 0; I < 3; ++I) {
        QByteArray Utf16;
        for (const QChar C : Strings[I])
            Put16(Utf16, C.unicode());
        Put16(Name, 3); Put16(Name, 1); Put16(Name, 0x0409); Put16(Name, Ids[I]);
        Put16(Name, static_cast<int>(Utf16.size())); Put16(Name, static_cast<int>(Storage.size()));
        Storage += Utf16;
    }
    Name += Storage;

    QByteArray& Post = T["post"];
    // Format 3 carries no glyph names; the trailing 1 marks the face fixed-pitch.
    Put32(Post, 0x00030000); Put32(Post, 0); Put16(Post, -100); Put16(Post, 50); Put32(Post, 1);
    for (int I = 0; I < 4; ++I)
        Put32(Post, 0);

    // The table directory, tags in order, each table on a four-byte boundary.
    QByteArray File;
    const int Count = static_cast<int>(T.size());
    // The search fields are computed for nine tables: 8 × 16 = 128, log2 8 = 3, and 144 − 128 =
    // 16.
    Put32(File, 0x00010000); Put16(File, Count); Put16(File, 128); Put16(File, 3); Put16(File, Count * 16 - 128);
    // 12 + 16 × 9 = 156, already a multiple of four, so the first table needs no padding.
    std::uint32_t Offset = 12 + 16 * static_cast<std::uint32_t>(Count);
    QByteArray Body;
    for (const auto& [Tag, Table] : T) {
        File += QByteArray(Tag.c_str(), 4);
        Put32(File, TableSum(Table));
        // The offset counts the padded tables before this one, while the recorded length stays
        // unpadded.
        Put32(File, Offset + static_cast<std::uint32_t>(Body.size()));
        Put32(File, static_cast<std::uint32_t>(Table.size()));
        Body += Table;
        while (Body.size() % 4 != 0)
            Body += '\0';
    }
    return File + Body;
}

// Installs the face for this process while it lives.
class THanOnlyFace {
public:
    explicit THanOnlyFace(const QString& Family = QStringLiteral("Scriblon Han Only")) : FFamily(Family)
    {
        const QString Path = FDir.filePath(QStringLiteral("han-only.ttf"));
        QFile F(Path);
        // If opening or writing fails, FId stays -1 and the check below reports it.
        if (F.open(QIODevice::WriteOnly) && F.write(HanOnlyFace(Family)) > 0) {
            F.close();
            FId = QFontDatabase::addApplicationFont(Path);
        }
        EXPECT_GE(FId, 0) << "the made face was not taken";
        if (FId >= 0) {
            EXPECT_EQ(QFontDatabase::applicationFontFamilies(FId), QStringList({Family}));
        }
    }
    ~THanOnlyFace()
    {
        if (FId >= 0)
            QFontDatabase::removeApplicationFont(FId);
    }
    // Copying is deleted so one font id is never removed twice.
    THanOnlyFace(const THanOnlyFace&) = delete;
    THanOnlyFace& operator=(const THanOnlyFace&) = delete;
    QString Family() const { return FFamily; }

private:
    // The directory is destroyed after the destructor body runs, so the font is removed before its
    // file is deleted.
    QTemporaryDir FDir;
    QString FFamily;
    int FId = -1;
};

} // namespace FontSupport

/*
 * Checks the font wrapper in isolation: how a character height in pixels and a point size convert
 * at a given pixels per inch, how requested face names resolve to installed families, how a
 * charset maps high byte codes to Unicode, and that Assign carries every attribute over.
 */
#include <gtest/gtest.h>

#include <QFontInfo>

#include "Graphics.h"

namespace {

TEST(Font, SizeFollowsHeightWithHalvesAwayFromZero)
{
    struct Case { int Height; int Ppi; int Size; };
    // Size is Height times 72 over Ppi, negated and rounded half away from zero: -10 at 96 is 7.5
    // and gives 8, -11 at 120 is 6.6 and gives 7, and a positive height of 11 gives -8.
    for (const Case& C : {Case{-11, 96, 8}, Case{-12, 96, 9}, Case{-10, 96, 8}, Case{-13, 96, 10},
                          Case{11, 96, -8}, Case{-11, 120, 7}, Case{0, 96, 0}}) {
        TFont F;
        F.SetPixelsPerInch(C.Ppi);
        F.SetHeight(C.Height);
        EXPECT_EQ(F.Size(), C.Size) << C.Height << " at " << C.Ppi;
    }
    TFont F;
    F.SetPixelsPerInch(96);
    F.SetSize(8);
    // 8 points at 96 is 10.67 pixels, rounded to 11 and stored negative.
    EXPECT_EQ(F.Height(), -11);
}

TEST(Font, MissingFixedPitchNamesLandOnFixedPitchFaces)
{
    for (const char* Name : {"Lucida Console", "Courier New", "Consolas", "Fixedsys"}) {
        TFont F;
        F.SetName(Name);
        // Name() keeps the requested name even when the drawn face is another family.
        EXPECT_EQ(F.Name(), QString::fromLatin1(Name));
        EXPECT_TRUE(QFontInfo(F.ToQFont()).fixedPitch()) << Name << " -> " << F.ResolvedFamily().toStdString();
    }
    TFont Proportional;
    Proportional.SetName("MS Sans Serif");
    EXPECT_FALSE(QFontInfo(Proportional.ToQFont()).fixedPitch());
    TFont Installed;
    Installed.SetName("Liberation Mono");
    EXPECT_EQ(Installed.ResolvedFamily(), "Liberation Mono");
}

TEST(Font, CharsetPicksTheCodePageForHighCodes)
{
    struct Case { int Charset; unsigned char Code; char16_t Expected; };
    for (const Case& C : {Case{ANSI_CHARSET, 0x80, 0x20AC}, Case{DEFAULT_CHARSET, 0xE9, 0x00E9},
                          Case{RUSSIAN_CHARSET, 0xC0, 0x0410}, Case{EASTEUROPE_CHARSET, 0x8A, 0x0160},
                          Case{GREEK_CHARSET, 0xC1, 0x0391}, Case{TURKISH_CHARSET, 0xD0, 0x011E},
                          Case{BALTIC_CHARSET, 0xC0, 0x0104}, Case{OEM_CHARSET, 0xB0, 0x2591},
                          Case{RUSSIAN_CHARSET, 'A', u'A'}})
        EXPECT_EQ(CharsetToUnicode(C.Charset, C.Code), C.Expected) << C.Charset << "/" << int(C.Code);
}

TEST(Font, AssignCopiesEveryAttribute)
{
    TFont A;
    A.SetName("Liberation Mono");
    A.SetHeight(-17);
    A.SetCharset(GREEK_CHARSET);
    A.SetColor(clRed);
    A.SetStyle(TFont::fsBold | TFont::fsUnderline);
    A.SetPitch(TFont::fpFixed);
    TFont B;
    B.Assign(&A);
    EXPECT_EQ(B.Name(), A.Name());
    EXPECT_EQ(B.Height(), -17);
    EXPECT_EQ(B.Charset(), GREEK_CHARSET);
    EXPECT_EQ(B.Color(), clRed);
    EXPECT_EQ(B.Style(), A.Style());
    EXPECT_EQ(B.Pitch(), TFont::fpFixed);
}

} // namespace

/*
 * Tests the layer that turns TFont's attributes into Qt fonts and checks, through QFontInfo,
 * QFontMetrics and QRawFont, what Qt really draws. It covers height and size conversion, the
 * replacement of missing faces by installed faces of like width or kind, charset decoding of high
 * codes, Assign, fixed-pitch detection and measurement, glyph lookup and the family names shown in
 * a chooser. Most expectations name installed families (Liberation, DejaVu, Nimbus, Noto), so the
 * results follow the fonts on the machine that runs them.
 */
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QRawFont>

#include "GraphicsGui.h"
#include "support/FontSupport.h"

namespace {

TEST(Font, SizeFollowsHeightWithHalvesAwayFromZero)
{
    // The expected sizes fit -Height * 72 / Ppi with halves rounded away from zero: -11 at 96
    // gives 8.25, so 8; -10 gives 7.5, so 8; -13 gives 9.75, so 10; -11 at 120 gives 6.6, so 7.
    struct Case { int Height; int Ppi; int Size; };
    for (const Case& C : {Case{-11, 96, 8}, Case{-12, 96, 9}, Case{-10, 96, 8}, Case{-13, 96, 10},
                          Case{11, 96, -8}, Case{-11, 120, 7}, Case{0, 96, 0}}) {
        TFont F;
        F.SetPixelsPerInch(C.Ppi);
        F.SetHeight(C.Height);
        EXPECT_EQ(F.Size(), C.Size) << C.Height << " at " << C.Ppi;
    }
    // The reverse conversion: size 8 at 96 pixels per inch is 8 * 96 / 72 = 10.67 pixels, rounded
    // to 11 and stored negative.
    TFont F;
    F.SetPixelsPerInch(96);
    F.SetSize(8);
    EXPECT_EQ(F.Height(), -11);
}

TEST(Font, MissingFixedPitchNamesLandOnFixedPitchFaces)
{
    // None of these names is installed; the font keeps the name as asked, yet what Qt draws for it
    // must be a fixed-pitch face.
    for (const char* Name : {"Lucida Console", "Courier New", "Consolas", "Fixedsys"}) {
        TFont F;
        F.SetName(Name);
        EXPECT_EQ(F.Name(), QString::fromLatin1(Name));
        EXPECT_TRUE(QFontInfo(ToQFont(F)).fixedPitch()) << Name << " -> " << ResolvedFamily(F).toStdString();
    }
    TFont Proportional;
    Proportional.SetName("MS Sans Serif");
    // A missing proportional name must not be swept onto a fixed-pitch face.
    EXPECT_FALSE(QFontInfo(ToQFont(Proportional)).fixedPitch());
    TFont Installed;
    Installed.SetName("Liberation Mono");
    EXPECT_EQ(ResolvedFamily(Installed), "Liberation Mono");
}

TEST(Font, WindowsSansFacesLandOnAFaceOfTheirWidth)
{
    // The form descriptions were laid out for these faces; the desktop's general face is wider
    // and would cut their texts off.
    for (const char* Name : {"MS Sans Serif", "Tahoma", "Microsoft Sans Serif", "Arial"}) {
        TFont F;
        F.SetName(Name);
        EXPECT_EQ(ResolvedFamily(F), QStringLiteral("Liberation Sans")) << Name;
        EXPECT_EQ(QFontInfo(ToQFont(F)).family(), QStringLiteral("Liberation Sans")) << Name;
    }
    TFont Other;
    Other.SetName(QStringLiteral("Some Face Nobody Has"));
    EXPECT_EQ(ResolvedFamily(Other), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
}

TEST(Font, AMissingFaceIsReplacedByAFaceOfTheKindAskedFor)
{
    // Windows' serif face by a serif face of its widths, for forms and pictures alike; a name
    // nobody has by the kind of face asked beside it, and by the general face when none is asked.
    struct TCase {
        const char* Name;
        TFaceKind Kind;
        const char* Drawn; // nullptr: the general face
    };
    // The name's own kind outranks the kind asked (Times New Roman stays serif under fkSans,
    // Courier New stays monospaced under fkSerif), and an installed face is drawn as itself
    // whatever kind is asked.
    const TCase Cases[] = {
        {"Times New Roman", TFaceKind::fkAny, "Liberation Serif"},
        {"Times New Roman", TFaceKind::fkSans, "Liberation Serif"},
        {"Arial", TFaceKind::fkSerif, "Liberation Sans"},
        {"Some Face Nobody Has", TFaceKind::fkSerif, "Liberation Serif"},
        {"Some Face Nobody Has", TFaceKind::fkSans, "Liberation Sans"},
        {"Some Face Nobody Has", TFaceKind::fkFixed, "DejaVu Sans Mono"},
        {"Some Face Nobody Has", TFaceKind::fkScript, "Z003"},
        {"Some Face Nobody Has", TFaceKind::fkDecorative, nullptr},
        {"Some Face Nobody Has", TFaceKind::fkAny, nullptr},
        {"Courier New", TFaceKind::fkSerif, "DejaVu Sans Mono"},
        {"DejaVu Serif", TFaceKind::fkFixed, "DejaVu Serif"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Name) + " / " + std::to_string(static_cast<int>(Case.Kind)));
        TFont F;
        F.SetName(Case.Name);
        const QString Expected = Case.Drawn ? QString::fromLatin1(Case.Drawn)
                                            : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        EXPECT_EQ(ResolvedFamily(F, Case.Kind), Expected);
        // For fkAny the one-argument overload must agree, so fkAny behaves as the default kind.
        if (Case.Kind == TFaceKind::fkAny) {
            EXPECT_EQ(ResolvedFamily(F), Expected);
        }
    }
}

TEST(Font, CharsetPicksTheCodePageForHighCodes)
{
    struct Case { int Charset; unsigned char Code; char16_t Expected; };
    // Each charset decodes a high code through its own code page (0x80 in ANSI is the euro sign,
    // 0xC0 in Russian is Cyrillic A), while an ASCII code stays itself.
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

namespace {

TEST(Font, InstalledFamiliesMatchWithOrWithoutFoundryTag)
{
    struct Case { const char* Asked; bool Installed; };
    // Matching ignores case and any bracketed foundry tag, even a foundry that does not exist, but
    // not a truncated name; an empty name finds nothing.
    for (const Case& C : {Case{"Nimbus Mono PS", true}, Case{"nimbus mono ps", true},
                          Case{"Nimbus Mono PS [urw]", true}, Case{"Nimbus Mono PS [nobody]", true},
                          Case{"DejaVu Sans Mono", true}, Case{"DejaVu Sans Mon", false},
                          Case{"Arial", false}, Case{"", false}}) {
        SCOPED_TRACE(C.Asked);
        const QString Found = InstalledFamily(QString::fromLatin1(C.Asked));
        EXPECT_EQ(!Found.isEmpty(), C.Installed) << Found.toStdString();
        if (C.Installed) {
            // The name returned may carry a tag, so names are compared without tags.
            EXPECT_EQ(PlainFamilyName(Found).compare(PlainFamilyName(C.Asked), Qt::CaseInsensitive), 0);
            // The name found is one that draws that family.
            EXPECT_EQ(PlainFamilyName(QFontInfo(QFont(Found)).family()).compare(PlainFamilyName(C.Asked), Qt::CaseInsensitive), 0);
        }
    }
    // PlainFamilyName drops the bracketed tag and trims surrounding blanks.
    EXPECT_EQ(PlainFamilyName("Nimbus Mono PS [urw]"), "Nimbus Mono PS");
    EXPECT_EQ(PlainFamilyName(" Liberation Mono "), "Liberation Mono");
}

// What is really drawn, for installed faces flagged fixed-pitch, a monospaced face that does not
// flag itself so, a foundry-tagged family, stand-ins and misspellings.
TEST(Font, DrawnFaceNamesTheFaceAndMeasuresItsPitch)
{
    struct Case { const char* Name; const char* Drawn; bool Named; bool Fixed; };
    // A null Drawn leaves the family unchecked: Lucida Console is replaced by some fixed-pitch
    // face, so it is fixed without being the named family.
    for (const Case& C : {Case{"DejaVu Sans Mono", "DejaVu Sans Mono", true, true},
                          Case{"Noto Sans Mono", "Noto Sans Mono", true, true},
                          Case{"Nimbus Mono PS", "Nimbus Mono PS", true, true},
                          Case{"Liberation Mono", "Liberation Mono", true, true},
                          Case{"Lucida Console", nullptr, false, true},
                          Case{"DejaVu Sans", "DejaVu Sans", true, false},
                          Case{"DejaVu Sans Mon", nullptr, false, false},
                          Case{"Arial", nullptr, false, false}}) {
        for (int Pixels : {8, 11, 17}) {
            SCOPED_TRACE(std::string(C.Name) + " " + std::to_string(Pixels));
            TFont F;
            F.SetName(C.Name);
            F.SetHeight(-Pixels);
            // A Russian charset makes the drawn face serve Cyrillic codes as well, at each of
            // three pixel heights.
            F.SetCharset(RUSSIAN_CHARSET);
            const TDrawnFace Face = DrawnFace(F);
            if (C.Drawn != nullptr) {
                EXPECT_EQ(Face.Family, C.Drawn);
            }
            EXPECT_EQ(DrawsNamedFamily(F), C.Named) << Face.Family.toStdString();
            EXPECT_EQ(Face.FixedPitch, C.Fixed);
            // Pitch is the advance of 'M' in the Qt font for a fixed-pitch face, and 0 otherwise.
            const int Pitch = Face.FixedPitch ? QFontMetrics(ToQFont(F)).horizontalAdvance(QLatin1Char('M')) : 0;
            EXPECT_EQ(Face.Pitch, Pitch);
        }
    }
}

TEST(Font, AFaceWithoutLatinGlyphsIsNoFixedPitchFace)
{
    // Its blank and its one Han glyph advance alike and it is flagged fixed-pitch, yet every code
    // of a strip would draw the same missing-glyph box.
    const FontSupport::THanOnlyFace Han;
    QFont Plain(Han.Family());
    // Without NoFontMerging Qt would borrow the missing Latin glyphs from other faces and the
    // premise below would not hold.
    Plain.setStyleStrategy(QFont::NoFontMerging);
    ASSERT_EQ(QFontInfo(Plain).family(), Han.Family());
    ASSERT_TRUE(QFontMetrics(Plain).inFont(QChar(0x4E00)));
    ASSERT_FALSE(QFontMetrics(Plain).inFont(QLatin1Char('A')));

    // The face must be kept out of the family list, the name test and DrawnFace alike, even when
    // fixed pitch is asked for explicitly.
    EXPECT_FALSE(FixedPitchFamilies().contains(Han.Family()));
    EXPECT_FALSE(IsFixedPitchName(Han.Family()));
    TFont Font;
    Font.SetName(Han.Family());
    Font.SetPitch(TFont::fpFixed);
    EXPECT_FALSE(DrawnFace(Font).FixedPitch);
    // The real fixed-pitch faces stay.
    EXPECT_TRUE(FixedPitchFamilies().contains(QStringLiteral("DejaVu Sans Mono")));
    TFont Mono;
    Mono.SetName(QStringLiteral("Liberation Mono"));
    EXPECT_TRUE(DrawnFace(Mono).FixedPitch);
}

TEST(Font, FixedPitchFamiliesAreListedOnceByPlainName)
{
    const QStringList Families = FixedPitchFamilies();
    // Aliases such as Monospace are left out because they name no family of their own.
    EXPECT_FALSE(Families.contains("Monospace", Qt::CaseInsensitive)) << "an alias, not a family";
    for (const char* Expected : {"DejaVu Sans Mono", "Liberation Mono", "Nimbus Mono PS", "Noto Sans Mono"})
        EXPECT_TRUE(Families.contains(QString::fromLatin1(Expected))) << Expected << " in "
                                                                      << Families.join(", ").toStdString();
    QStringList Plain;
    // No two entries may share a plain name, ignoring case, so foundry variants of one family
    // appear only once.
    for (const QString& Family : Families) {
        EXPECT_FALSE(Plain.contains(PlainFamilyName(Family), Qt::CaseInsensitive)) << Family.toStdString();
        Plain << PlainFamilyName(Family);
        EXPECT_TRUE(IsFixedPitchName(Family)) << Family.toStdString();
    }
    EXPECT_FALSE(IsFixedPitchName("DejaVu Sans"));
}

TEST(Font, HugePositiveHeightFindsItsSizeQuickly)
{
    // A positive height is the whole cell; the largest size that fits is searched, not stepped.
    for (int Height : {11, 40, 1000000}) {
        TFont F;
        F.SetName("DejaVu Sans Mono");
        F.SetHeight(Height);
        const QFont Q = ToQFont(F);
        const QFontMetrics M(Q);
        // The whole cell, ascent plus descent, must fit the height, while the pixel size stays at
        // least three quarters of it (30 for a height of 40); a height of a million only passes
        // quickly if the size is found by search.
        EXPECT_LE(M.ascent() + M.descent(), Height);
        EXPECT_GE(Q.pixelSize(), Height * 3 / 4) << Height;
    }
}

TEST(Font, FaceCharMapGivesTheFacesOwnGlyphs)
{
    QFont Q("DejaVu Sans Mono");
    Q.setPixelSize(14);
    const QRawFont Raw = QRawFont::fromFont(Q);
    const TFaceCharMap Map(Raw);
    // The map must give the same glyph as Qt's own lookup for each code, the soft hyphen included,
    // and a real glyph rather than 0.
    for (char16_t C : {u'A', u'z', u'0', u' ', u'\u0410', u'\u00AD'}) {
        const QVector<quint32> Layout = Raw.glyphIndexesForString(QString(QChar(C)));
        ASSERT_EQ(Layout.size(), 1);
        EXPECT_EQ(Map.GlyphIndex(C), Layout[0]) << int(C);
        EXPECT_NE(Map.GlyphIndex(C), 0u) << int(C);
    }
    // The face has no glyph for a tab (text layout would put a space there): its missing glyph.
    EXPECT_EQ(Map.GlyphIndex(u'\t'), 0u);
    // A code beyond what the face covers gives glyph 0 as well.
    EXPECT_EQ(Map.GlyphIndex(0x10FFFF), 0u);
    // A face that has a glyph of its own for code 0.
    QFont N("Noto Sans Mono");
    N.setPixelSize(14);
    // Code 0 is looked up like any other code: this face maps it to a glyph of its own.
    EXPECT_NE(TFaceCharMap(QRawFont::fromFont(N)).GlyphIndex(0), 0u);
}

// A foundry tag is shown only where two foundries that say who they are share a name; an
// unknown foundry ("UKWN") is the same family again.
TEST(Font, ChooserNamesTagOnlyFoundriesThatReallyDiffer)
{
    struct Case { QStringList Database; QStringList Shown; };
    for (const Case& C : {
             // Tags differing only in case or trailing blanks are one foundry and UKWN is no
             // foundry, so these collapse to one untagged name.
             Case{{"Nimbus Mono PS [urw]", "Nimbus Mono PS [UKWN]"}, {"Nimbus Mono PS"}},
             Case{{"Nimbus Sans [URW ]", "Nimbus Sans [urw]", "Nimbus Sans [UKWN]"}, {"Nimbus Sans"}},
             Case{{"Fira [moz]", "Fira [goog]", "Fira [UKWN]", "Fira [moz]"}, {"Fira [goog]", "Fira [moz]"}},
             Case{{"Monospace", "Zed", "DejaVu Sans Mono", "Sans Serif"}, {"DejaVu Sans Mono", "Zed"}},
             Case{{"Plain", "plain [abc]"}, {"Plain"}},
             Case{{}, {}}}) {
        EXPECT_EQ(ChooserFamilyNames(C.Database), C.Shown) << C.Database.join(", ").toStdString();
    }
}

} // namespace

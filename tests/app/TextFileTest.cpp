// The text box's text as bytes of the font's code page.
#include <gtest/gtest.h>

#include "Graphics.h"
#include "uTextFile.h"

// Each line comes out followed by a newline, so no lines give no bytes and two empty lines give
// exactly "\n\n".
TEST(TextFile, EncodesLinesInTheCharacterSetsCodePage)
{
    struct TCase {
        const char* What;
        int Charset;
        QStringList Lines;
        QByteArray Bytes;
    };
    // The expected bytes are the Windows code page for each charset, e.g. U+0416 and U+0451 become
    // 0xC6 and 0xB8 under RUSSIAN_CHARSET.
    const TCase Cases[] = {
        {"nothing", RUSSIAN_CHARSET, {}, QByteArray()},
        {"empty lines", ANSI_CHARSET, {QString(), QString()}, QByteArray("\n\n")},
        {"plain ASCII in any set", GREEK_CHARSET, {QStringLiteral("#@ ~")}, QByteArray("#@ ~\n")},
        {"Cyrillic in 1251", RUSSIAN_CHARSET, {QStringLiteral("\u0416\u0451")},
         QByteArray("\xC6\xB8\n")},
        {"Latin accents and the euro in 1252", ANSI_CHARSET, {QStringLiteral("caf\u00E9 \u20AC")},
         QByteArray("caf\xE9 \x80\n")},
        {"Greek in 1253", GREEK_CHARSET, {QStringLiteral("\u03B1\u03B2")},
         QByteArray("\xE1\xE2\n")},
        // Codes the code page leaves undefined stand for themselves, so they come back as they
        // were.
        {"an undefined code", ANSI_CHARSET, {QStringLiteral("\u0081")}, QByteArray("\x81\n")},
    };
    for (const TCase& C : Cases) {
        // Tags any failing expectation with the case's name, since all cases share one test.
        SCOPED_TRACE(C.What);
        EXPECT_EQ(EncodeTextLines(C.Lines, C.Charset), C.Bytes);
    }
}

// One character the code page lacks makes the whole call throw, even when an earlier line encodes.
TEST(TextFile, RefusesACharacterTheCodePageCannotHold)
{
    struct TCase {
        int Charset;
        QString Text;
    };
    // The last case is a character outside the Basic Multilingual Plane, which no single-byte code
    // page holds.
    for (const TCase& C : {TCase{ANSI_CHARSET, QStringLiteral("\u0416")},
                           TCase{RUSSIAN_CHARSET, QStringLiteral("\u00E9")},
                           TCase{GREEK_CHARSET, QStringLiteral("\U0001F600")}}) {
        SCOPED_TRACE(C.Text.toStdString());
        EXPECT_THROW(EncodeTextLines({QStringLiteral("fine"), C.Text}, C.Charset), Exception);
    }
}

/*
 * Runs the command-line converter with various font and size arguments and checks what it prints
 * on standard error. Each font case runs as its own process on the sample at size 8. It must
 * succeed with text on standard output, and its standard error is either empty or exactly one line
 * with the expected wording. Sizes above 512 are refused before conversion with status 2, while a
 * size within that limit can still fail later with status 1.
 */
#include <gtest/gtest.h>

#include <QProcess>

namespace {

struct TFontRun {
    int Status;
    QString Out, Err;
};

TFontRun RunConverter(const QStringList& Arguments)
{
    QProcess P;
    P.start(QStringLiteral(SCRIBLON_CLI_PATH), Arguments);
    EXPECT_TRUE(P.waitForFinished(120000));
    return {P.exitCode(), QString::fromLocal8Bit(P.readAllStandardOutput()),
            QString::fromLocal8Bit(P.readAllStandardError())};
}

// One line on standard error names the face drawn when it is not the family asked for, or not
// fixed-pitch; the default family's fixed-pitch stand-in and installed families say nothing.
TEST(ConverterFonts, StandInFacesAreNamedOnStandardError)
{
    const QString Sample = QStringLiteral(SCRIBLON_SOURCE_DIR "/samples/scriblon.bmp");
    struct Case { QStringList Font; const char* Said; };
    // A null Said means standard error must stay empty. Otherwise it holds text the single warning
    // line must contain.
    for (const Case& C : {Case{{}, nullptr},
                          Case{{"--font", "Lucida Console"}, nullptr},
                          Case{{"--font", "Nimbus Mono PS"}, nullptr},
                          Case{{"--font", "nimbus mono ps [urw]"}, nullptr},
                          Case{{"--font", "Noto Sans Mono"}, nullptr},
                          Case{{"--font", "DejaVu Sans Mono"}, nullptr},
                          Case{{"--font", "DejaVu Sans Mon"}, "which is not fixed-pitch"},
                          Case{{"--font", "Arial"}, "which is not fixed-pitch"},
                          Case{{"--font", "DejaVu Sans"}, "font \"DejaVu Sans\" is drawn with \"DejaVu Sans\", which is not fixed-pitch"},
                          Case{{"--font", "Courier New"}, "font \"Courier New\" is drawn with \"DejaVu Sans Mono\""}}) {
        SCOPED_TRACE(C.Font.join(' ').toStdString());
        // The font arguments go first, then size 8 and the sample, so every case converts the same
        // picture.
        const TFontRun R = RunConverter(C.Font + QStringList{QStringLiteral("--size"), QStringLiteral("8"), Sample});
        EXPECT_EQ(R.Status, 0);
        EXPECT_FALSE(R.Out.isEmpty());
        if (C.Said == nullptr) {
            EXPECT_TRUE(R.Err.isEmpty()) << R.Err.toStdString();
        } else {
            EXPECT_TRUE(R.Err.contains(QString::fromUtf8(C.Said))) << R.Err.toStdString();
            // The warning must be exactly one line, one newline, however the face was chosen.
            EXPECT_EQ(R.Err.count(QLatin1Char('\n')), 1) << R.Err.toStdString();
        }
    }
}

TEST(ConverterFonts, SizeBeyondTheStripLimitIsRefusedByName)
{
    // Each size is beyond the limit, the last far beyond an int, and must be refused with status
    // 2. The message names both the size given and 512.
    for (const char* Size : {"513", "1000", "99999999999"}) {
        const TFontRun R = RunConverter({QStringLiteral("--size"), QString::fromLatin1(Size),
                                         QStringLiteral("--strip-out"), QStringLiteral("/dev/null")});
        EXPECT_EQ(R.Status, 2) << Size;
        EXPECT_TRUE(R.Err.contains(QString::fromLatin1(Size))) << R.Err.toStdString();
        EXPECT_TRUE(R.Err.contains(QStringLiteral("512"))) << R.Err.toStdString();
    }
    // Within the limit for the height, but a cell taller than the strip allows.
    const TFontRun Tall = RunConverter({QStringLiteral("--size"), QStringLiteral("500"),
                                        QStringLiteral("--strip-out"), QStringLiteral("/dev/null")});
    // Size 500 passes the argument check but fails later when the cell is measured, hence status 1
    // rather than 2.
    EXPECT_EQ(Tall.Status, 1);
    EXPECT_TRUE(Tall.Err.contains(QStringLiteral("character cell of"))) << Tall.Err.toStdString();
}

} // namespace

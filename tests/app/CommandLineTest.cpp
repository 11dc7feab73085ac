// The window's command line: what it reads, and what the program prints and returns for it.
#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>
#include <vector>

#include "uCommandLine.h"
#include "uPictureLoader.h"

namespace {

struct TRun {
    int Status = -1;
    QByteArray Out;
    QByteArray Err;
};

// Runs the built program with Arguments, without a display: help, version and a wrong command
// line must be answered before one is needed.
TRun RunProgram(const QStringList& Arguments)
{
    QProcess P;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.remove(QStringLiteral("DISPLAY"));
    Env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    Env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    P.setProcessEnvironment(Env);
    P.start(QStringLiteral(SCRIBLON_APP_PATH), Arguments);
    EXPECT_TRUE(P.waitForFinished(30000));
    return {P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1, P.readAllStandardOutput(), P.readAllStandardError()};
}

} // namespace

TEST(CommandLine, ReadsPicturesAndOptions)
{
    using A = TCommandLine;
    struct TCase {
        std::vector<QByteArray> Arguments;
        A::TAction Action;
        QStringList Pictures;
        QString Error;
    };
    const TCase Cases[] = {
        {{}, A::caRun, {}, {}},
        {{"photo.png"}, A::caRun, {"photo.png"}, {}},
        {{"a.jpg", "b.gif"}, A::caRun, {"a.jpg", "b.gif"}, {}},
        {{"--help"}, A::caHelp, {}, {}},
        {{"-h", "--version"}, A::caHelp, {}, {}},
        {{"-V", "photo.png"}, A::caVersion, {"photo.png"}, {}},
        {{"--version"}, A::caVersion, {}, {}},
        // A wrong option wins over everything else on the line.
        {{"photo.png", "--help", "--colums=80"}, A::caUsageError, {}, "unknown option '--colums=80'"},
        {{"-x"}, A::caUsageError, {}, "unknown option '-x'"},
        // After "--" a name may begin with a dash; "-" alone is a name.
        {{"--", "-odd.png", "--help"}, A::caRun, {"-odd.png", "--help"}, {}},
        {{"-"}, A::caRun, {"-"}, {}},
        // A name that is not UTF-8 keeps its bytes.
        {{"pic\xff.bmp"}, A::caRun, {FileNameFromBytes("pic\xff.bmp")}, {}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Arguments.empty() ? QByteArray("(none)").toStdString() : C.Arguments[0].toStdString());
        const TCommandLine Line = ParseCommandLine(C.Arguments);
        EXPECT_EQ(Line.Action, C.Action);
        EXPECT_EQ(Line.Pictures, C.Pictures);
        EXPECT_EQ(Line.Error, C.Error);
        for (const QString& Name : Line.Pictures)
            EXPECT_TRUE(std::find(C.Arguments.begin(), C.Arguments.end(), FileNameToBytes(Name)) != C.Arguments.end());
    }
}

TEST(CommandLine, HelpVersionAndWrongOptionsAnswerWithoutAWindow)
{
    const TRun Help = RunProgram({QStringLiteral("--help")});
    EXPECT_EQ(Help.Status, 0);
    EXPECT_EQ(Help.Out, CommandLineUsage().toUtf8());
    EXPECT_TRUE(Help.Out.startsWith("Usage: scriblon [OPTION]... [PICTURE]...\n"));
    EXPECT_EQ(Help.Err, QByteArray());

    const TRun Version = RunProgram({QStringLiteral("-V")});
    EXPECT_EQ(Version.Status, 0);
    EXPECT_EQ(Version.Out, QByteArray("scriblon " SCRIBLON_VERSION "\n"));
    EXPECT_EQ(Version.Err, QByteArray());

    const TRun Wrong = RunProgram({QStringLiteral("photo.png"), QStringLiteral("--bogus")});
    EXPECT_EQ(Wrong.Status, 2);
    EXPECT_EQ(Wrong.Out, QByteArray());
    EXPECT_EQ(Wrong.Err, "scriblon: unknown option '--bogus'\n" + CommandLineUsage().toUtf8());
}

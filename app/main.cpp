// The program entry: the command line, the application with its title, the main window, the
// message loop.
#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <vector>

#include "Forms.h"
#include "uCommandLine.h"
#include "ufScriblon.h"
#include "uScriblonArt.h"
#include "uScriblonTexts.h"

int main(int argc, char** argv)
{
    // Help, version and a wrong command line are answered before any window system is asked for.
    const TCommandLine Line = ParseCommandLine(std::vector<QByteArray>(argv + (argc > 0 ? 1 : 0), argv + argc));
    switch (Line.Action) {
    case TCommandLine::caHelp:
        std::fputs(CommandLineUsage().toUtf8().constData(), stdout);
        return 0;
    case TCommandLine::caVersion:
        std::printf("%s %s\n", Texts::SProgramName, SCRIBLON_VERSION);
        return 0;
    case TCommandLine::caUsageError:
        std::fprintf(stderr, "%s: %s\n%s", Texts::SProgramName, Line.Error.toUtf8().constData(),
                     CommandLineUsage().toUtf8().constData());
        return 2;
    case TCommandLine::caRun:
        break;
    }

    // Qt gets the program's name only: the arguments are ours.
    static int QtArgc = 1;
    static char* QtArgv[] = {argv[0], nullptr};
    QApplication App(QtArgc, QtArgv);

    Application()->Initialize();
    Application()->SetTitle(QString::fromUtf8(Texts::STitle));
    Application()->SetIcon(ScriblonIcon());
    TfScriblon* fScriblon = nullptr;
    Application()->CreateForm(fScriblon);
    // Once the window is up, so that a failure's message box stands over it.
    if (!Line.Pictures.isEmpty())
        QTimer::singleShot(0, fScriblon->Widget(), [fScriblon, &Line] { fScriblon->OpenPictures(Line.Pictures); });
    Application()->Run();
    return 0;
}

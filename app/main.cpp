// The program entry: the application with its title, the main window, the message loop.
#include <QApplication>

#include "Forms.h"
#include "ufScriblon.h"
#include "uScriblonArt.h"
#include "uScriblonTexts.h"

int main(int argc, char** argv)
{
    // The program reads no arguments: Qt gets the program's name only.
    (void)argc;
    static int QtArgc = 1;
    static char* QtArgv[] = {argv[0], nullptr};
    QApplication App(QtArgc, QtArgv);

    Application()->Initialize();
    Application()->SetTitle(QString::fromUtf8(Texts::STitle));
    Application()->SetIcon(ScriblonIcon());
    TfScriblon* fScriblon = nullptr;
    Application()->CreateForm(fScriblon);
    Application()->Run();
    return 0;
}

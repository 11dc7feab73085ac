// Build-time tool: renders the window's own icon drawing into the icon theme's size folders, so the
// installed icons and the window's icon cannot drift apart.
//   scriblon-icon-tool OUTDIR NAME SIZE...   writes OUTDIR/<SIZE>x<SIZE>/apps/NAME.png

#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>

#include "uScriblonArt.h"

namespace {

// The build's output shows our own errors only, never the toolkit's start-up notes.
void QuietMessages(QtMsgType Type, const QMessageLogContext&, const QString& Message)
{
    if (Type == QtFatalMsg || Type == QtCriticalMsg)
        std::fprintf(stderr, "%s\n", Message.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s OUTDIR NAME SIZE...\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietMessages);
    int QtArgc = 1;
    QGuiApplication App(QtArgc, argv);

    const QString OutDir = QString::fromLocal8Bit(argv[1]);
    const QString Name = QString::fromLocal8Bit(argv[2]);
    for (int I = 3; I < argc; ++I) {
        bool Ok = false;
        const int Size = QString::fromLocal8Bit(argv[I]).toInt(&Ok);
        if (!Ok || Size < 8 || Size > 1024) {
            std::fprintf(stderr, "%s: not an icon size: %s\n", argv[0], argv[I]);
            return 2;
        }
        const QString Folder = QStringLiteral("%1/%2x%2/apps").arg(OutDir).arg(Size);
        const QString File = Folder + QLatin1Char('/') + Name + QStringLiteral(".png");
        const QImage Icon = DrawScriblonIcon(Size);
        if (!QDir().mkpath(Folder) || Icon.size() != QSize(Size, Size) || !Icon.save(File, "PNG")) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(File));
            return EXIT_FAILURE;
        }
    }
    return EXIT_SUCCESS;
}

// Tests run inside a QApplication on the offscreen platform: fonts, painting and widgets need one.
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

QtMessageHandler PreviousHandler = nullptr;

// Headless runs (CI, and the build listing the tests) have no runtime folder; Qt falls back to a
// private one of its own, so its note about that is noise in the build's and the tests' output.
// Every other message passes on unchanged.
void FilterMessages(QtMsgType Type, const QMessageLogContext& Context, const QString& Message)
{
    if (Type == QtWarningMsg && Message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    if (PreviousHandler != nullptr)
        PreviousHandler(Type, Context, Message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(Type, Context, Message)));
}

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    PreviousHandler = qInstallMessageHandler(FilterMessages);
    QApplication App(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

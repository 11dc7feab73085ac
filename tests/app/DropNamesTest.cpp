// Files dropped on the main window whose names are not UTF-8 reach the open call unchanged.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

#include "Graphics.h"
#include "support/CorpusSupport.h"
#include "support/FileSupport.h"
#include "ufScriblon.h"

namespace {

TEST(MainWindowDrop, APictureWhoseNameIsNotUtf8LoadsWhenDropped)
{
    QStringList Errors;
    Application()->OnException = [&](TObject*, const std::exception& E) { Errors << QString::fromUtf8(E.what()); };
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    QFile Source(CorpusPath(QStringLiteral("bmp/good/bmpsuite-g-pal8.bmp")));
    ASSERT_TRUE(Source.open(QIODevice::ReadOnly));
    const QByteArray Picture = Source.readAll();
    TPicture Reference;
    Reference.LoadFromFile(Source.fileName());
    // A name in Latin-1, as older systems and archives write them.
    const QByteArray Native = WriteUnderNativeName(Dir.path(), "caf\xE9.bmp", Picture);

    {
        TfScriblon Form(nullptr);
        Form.Show(); // Qt hands drops only to widgets on screen
        // The desktop sends the name's bytes percent-encoded in a file address.
        QMimeData Data;
        Data.setUrls({QUrl::fromEncoded("file://" + Native.toPercentEncoding("/"))});
        QWidget* Target = Form.Image1->Widget();
        QDragEnterEvent Enter(QPoint(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Target, &Enter);
        QDropEvent Drop(QPointF(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Target, &Drop);
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(Form.PictureRaster().Width(), Reference.Width());
        EXPECT_EQ(Form.PictureRaster().Height(), Reference.Height());
    }
    Application()->OnException = nullptr;
}

} // namespace

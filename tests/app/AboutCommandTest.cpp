// The Info command of the main window: the About box with the window's own settings, shown
// modally over the window, and gone when it is closed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QTimer>

#include "ufAbout.h"
#include "ufScriblon.h"
#include "uScriblonTexts.h"

TEST(AboutCommand, InfoShowsTheAboutBoxModally)
{
    // The title is set before the form is made, and the About box's label is later expected to
    // read "tvx Scriblon", so it may depend on this title.
    Application()->SetTitle(QString::fromUtf8(Texts::STitle));
    QStringList Errors;
    // Exceptions reported through the application are collected rather than lost, so the test can
    // check at the end that opening and closing the box raised none.
    Application()->OnException = [&](TObject*, const std::exception& E) { Errors << QString::fromUtf8(E.what()); };
    auto* Form = new TfScriblon(nullptr);
    Form->Show();

    TQelVersionDialog* D = Form->QelVersionDialog1;
    ASSERT_NE(D, nullptr);
    // The dialog's settings come with the form: company name and file version, and a 60 by 60
    // picture read as a GIF.
    EXPECT_EQ(D->VersionInfo(), TQelVersionDialog::viCompanyName | TQelVersionDialog::viFileVersion);
    EXPECT_EQ(D->Picture()->GraphicClassName(), QStringLiteral("TGIFImage"));
    EXPECT_EQ(D->Picture()->Width(), 60);
    EXPECT_EQ(D->Picture()->Height(), 60);

    bool Looked = false;
    // Execute does not return while the box is open, so the checks run from a zero-delay timer
    // that fires inside the box's modal loop; Looked proves afterwards that they ran.
    QTimer::singleShot(0, [&] {
        // The form is the dialog's one component while it is open.
        ASSERT_EQ(D->ComponentCount(), 1);
        auto* About = qobject_cast<TfAbout*>(D->Components(0));
        ASSERT_NE(About, nullptr);
        EXPECT_EQ(QApplication::activeModalWidget(), About->Widget());
        EXPECT_EQ(About->Widget()->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(About->Caption(), QStringLiteral("About"));
        EXPECT_EQ(About->Label1->Caption(), QStringLiteral("tvx Scriblon"));
        TValueListEditor* L = About->vlAppInfo;
        // Row 0 already holds the first line, so the list has no title row, and its two lines give
        // two rows.
        ASSERT_EQ(L->RowCount(), 2);
        EXPECT_EQ(L->Cells(0, 0), QStringLiteral("Company Name: "));
        EXPECT_EQ(L->Cells(1, 0), QStringLiteral("Tarvex"));
        EXPECT_EQ(L->Cells(0, 1), QStringLiteral("Version:"));
        EXPECT_EQ(L->Cells(1, 1), QStringLiteral("1.0.0.1"));
        EXPECT_TRUE(About->pLink->Visible());
        EXPECT_EQ(About->lLink->Caption(), QStringLiteral(SCRIBLON_ABOUT_LINK_TEXT));
        EXPECT_EQ(About->FLink, QStringLiteral(SCRIBLON_ABOUT_LINK));
        EXPECT_EQ(About->lMail->Caption(), QStringLiteral(SCRIBLON_ABOUT_MAIL));
        // Our own four-colour picture, read through the GIF reader.
        const QImage Picture = About->Image->Picture();
        ASSERT_EQ(Picture.size(), QSize(60, 60));
        QSet<QRgb> Colours;
        for (int Y = 0; Y < Picture.height(); ++Y)
            for (int X = 0; X < Picture.width(); ++X)
                Colours.insert(Picture.pixel(X, Y));
        EXPECT_EQ(Colours.size(), 4);
        Looked = true;
        // Clicking the first button of the panel closes the box and lets Execute return.
        About->QelDlgButtonPanel->Buttons()->Items(0)->Button()->Button()->click();
    });
    Form->aInfo->Execute();
    EXPECT_TRUE(Looked);
    // Once the box is closed, the dialog holds no components again.
    EXPECT_EQ(D->ComponentCount(), 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
    delete Form;
    // The handler is cleared after the form is deleted, because it refers to this test's local
    // Errors list.
    Application()->OnException = nullptr;
}

// The main window given a font too large for a glyph strip: the error reaches the user, the strip
// and the cell size stay as they were, and the next font works.
#include <gtest/gtest.h>

#include <QPushButton>

#include <cstring>

#include "uGlyphStrip.h"
#include "uMonoRaster.h"
#include "uScriblonTexts.h"
#include "ufScriblon.h"

namespace {

TEST(MainWindowFonts, OversizedFontIsRefusedAndTheWindowStaysUsable)
{
    QStringList Errors;
    Application()->SetTitle(QString::fromUtf8(Texts::STitle));
    Application()->OnException = [&](TObject*, const std::exception& E) { Errors << QString::fromUtf8(E.what()); };
    auto* Form = new TfScriblon(nullptr);
    const TMonoRaster Before = Form->StripRaster();
    const int Width = Form->CellWidth();
    const int Height = Form->CellHeight();
    const int Band = Form->Image2->Height();

    for (int Pixels : {1000, 1000000}) {
        Errors.clear();
        TFontDialog::SetExecutor([Pixels](TFontDialog& D) {
            D.Font()->SetHeight(-Pixels);
            return true;
        });
        Form->bFont->Button()->click(); // through the dispatch point, as a user would
        ASSERT_EQ(Errors.size(), 1) << Pixels;
        EXPECT_TRUE(Errors[0].contains(QStringLiteral("%1 pixels").arg(Pixels))) << Errors[0].toStdString();
        EXPECT_EQ(Form->CellWidth(), Width);
        EXPECT_EQ(Form->CellHeight(), Height);
        EXPECT_EQ(Form->Image2->Height(), Band);
        const TMonoRaster& Strip = Form->StripRaster();
        ASSERT_EQ(Strip.Width(), Before.Width());
        ASSERT_EQ(Strip.Height(), Before.Height());
        for (int Y = 0; Y < Strip.Height(); ++Y)
            ASSERT_EQ(std::memcmp(Strip.ScanLine(Y), Before.ScanLine(Y), static_cast<size_t>(Strip.Stride())), 0);
    }

    Errors.clear();
    TFontDialog::SetExecutor([](TFontDialog& D) {
        D.Font()->SetName(QStringLiteral("DejaVu Sans Mono"));
        D.Font()->SetHeight(-16);
        return true;
    });
    Form->bFont->Button()->click(); // through the dispatch point, as a user would
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    EXPECT_GT(Form->CellHeight(), Height);
    EXPECT_EQ(Form->Image2->Height(), Form->CellHeight());

    delete Form;
    TFontDialog::SetExecutor({});
    Application()->OnException = nullptr;
}

} // namespace

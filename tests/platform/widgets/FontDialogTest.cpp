#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>

#include "Dialogs.h"
#include "GraphicsGui.h"

namespace {

// The text box's design font.
void SetDesignFont(TFont& F)
{
    F.SetName("Lucida Console");
    F.SetHeight(-11);
    F.SetCharset(RUSSIAN_CHARSET);
}

constexpr auto FixedWithEffects = TFontDialog::TFontDialogOptions(TFontDialog::fdEffects | TFontDialog::fdFixedPitchOnly);

// Every label with an access key names the control that the key reaches, so it shows the key
// underlined instead of a literal ampersand.
TEST(FontDialog, LabelsCarryAccessKeysToTheirControls)
{
    TFont F;
    SetDesignFont(F);
    TFontDialogBox Box(F, FixedWithEffects);
    int WithKeys = 0;
    for (QLabel* Label : Box.findChildren<QLabel*>()) {
        if (!Label->text().contains(QLatin1Char('&')))
            continue;
        ++WithKeys;
        EXPECT_NE(Label->buddy(), nullptr) << Label->text().toStdString();
    }
    EXPECT_GE(WithKeys, 3);
}

TEST(FontDialog, ListsEachFixedPitchFamilyOnceByPlainName)
{
    TFont F;
    SetDesignFont(F);
    TFontDialogBox Box(F, FixedWithEffects);
    QStringList Listed;
    for (int I = 0; I < Box.Families()->count(); ++I)
        Listed << Box.Families()->item(I)->text();
    EXPECT_FALSE(Listed.contains("Monospace", Qt::CaseInsensitive));
    EXPECT_EQ(Listed.count("Nimbus Mono PS"), 1) << Listed.join(", ").toStdString();
    EXPECT_TRUE(Listed.contains("Noto Sans Mono")) << Listed.join(", ").toStdString();
    for (const QString& Name : Listed)
        EXPECT_FALSE(Name.contains(QLatin1Char('['))) << Name.toStdString();
    // The stand-in of a family that is not installed is the one selected.
    ASSERT_NE(Box.Families()->currentItem(), nullptr);
    EXPECT_EQ(Box.Families()->currentItem()->text(), PlainFamilyName(ResolvedFamily(F)));

    TFont Tagged;
    SetDesignFont(Tagged);
    Tagged.SetName("Nimbus Mono PS [urw]");
    TFontDialogBox TaggedBox(Tagged, FixedWithEffects);
    ASSERT_NE(TaggedBox.Families()->currentItem(), nullptr);
    EXPECT_EQ(TaggedBox.Families()->currentItem()->text(), "Nimbus Mono PS");
}

// The script choice lists the known sets by name and sets the font's character set; a set
// without a code page of its own is kept as it was.
TEST(FontDialog, ScriptChoiceSetsTheCharacterSet)
{
    TFont F;
    SetDesignFont(F);
    TFontDialogBox Box(F, FixedWithEffects);
    EXPECT_EQ(Box.Scripts()->currentText(), "Cyrillic");
    EXPECT_EQ(Box.Scripts()->count(), static_cast<int>(CharsetNames().size()));
    struct Case { const char* Name; int Charset; };
    for (const Case& C : {Case{"Greek", GREEK_CHARSET}, Case{"Western", ANSI_CHARSET},
                          Case{"Central European", EASTEUROPE_CHARSET}, Case{"OEM/DOS", OEM_CHARSET}}) {
        const int Index = Box.Scripts()->findText(QString::fromLatin1(C.Name));
        ASSERT_GE(Index, 0) << C.Name;
        Box.Scripts()->setCurrentIndex(Index);
        TFont Out;
    SetDesignFont(Out);
        Box.GetFont(Out);
        EXPECT_EQ(Out.Charset(), C.Charset) << C.Name;
        EXPECT_TRUE(Box.Sample()->text().contains(QChar(CharsetToUnicode(C.Charset, 0xC0)))) << C.Name;
    }
    TFont Japanese;
    SetDesignFont(Japanese);
    Japanese.SetCharset(SHIFTJIS_CHARSET);
    TFontDialogBox Other(Japanese, FixedWithEffects);
    EXPECT_EQ(Other.Scripts()->currentText(), "Character set 128");
    TFont Out;
    SetDesignFont(Out);
    Other.GetFont(Out);
    EXPECT_EQ(Out.Charset(), SHIFTJIS_CHARSET);
}

// The sample shows the chosen colour and effects, and they reach the font on accepting.
TEST(FontDialog, SampleIsDrawnInTheChosenColourAndEffects)
{
    TFont F;
    SetDesignFont(F);
    TFontDialogBox Box(F, FixedWithEffects);
    Box.resize(420, 360);
    Box.SetColor(clRed);
    Box.Underline()->setChecked(true);
    Box.StrikeOut()->setChecked(true);
    EXPECT_TRUE(Box.Sample()->font().underline());
    EXPECT_TRUE(Box.Sample()->font().strikeOut());
    EXPECT_EQ(Box.Sample()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    const QImage Shot = Box.Sample()->grab().toImage();
    int Red = 0;
    for (int Y = 0; Y < Shot.height(); ++Y)
        for (int X = 0; X < Shot.width(); ++X) {
            const QColor C = Shot.pixelColor(X, Y);
            Red += C.red() > 200 && C.green() < 80 && C.blue() < 80 ? 1 : 0;
        }
    EXPECT_GT(Red, 20) << "the sample's ink is red";
    TFont Out;
    SetDesignFont(Out);
    Box.GetFont(Out);
    EXPECT_EQ(Out.Color(), clRed);
    EXPECT_EQ(Out.Style(), TFont::fsUnderline | TFont::fsStrikeOut);

    // Without effects neither the lines nor the colour are offered or taken.
    TFontDialogBox Plain(F, TFontDialog::fdFixedPitchOnly);
    Plain.Underline()->setChecked(true);
    TFont Kept;
    SetDesignFont(Kept);
    Plain.GetFont(Kept);
    EXPECT_FALSE(Kept.Style().testFlag(TFont::fsUnderline));
    EXPECT_FALSE(Plain.Sample()->font().underline());
}

} // namespace

/*
 * Runs a font chooser and a picture-file chooser as components whose Execute either calls a
 * replaceable executor or shows a modal Qt dialog built here. Each dialog class keeps one
 * file-scope executor, set through SetExecutor. The font dialog's TFontDialogBox starts from the
 * component's font and redraws a sample on every change; the chosen values reach the font only on
 * OK, and Execute puts the font back after a cancel. The picture dialog turns the component's
 * filter text into Qt name filters, previews the current file in black and white, and on OK stores
 * the file name and the 1-based filter index.
 */
#include "Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "Consts.h"
#include "Forms.h"

namespace {
// When set, these replace the modal dialogs in Execute; while empty, the real dialog is shown.
TFontDialog::TExecutor GFontExecutor;
TOpenPictureDialog::TExecutor GOpenPictureExecutor;

// Dialogs are parented to the main form's widget only while it is shown; otherwise they open as
// top-level windows with no parent.
QWidget* DialogParent()
{
    TCustomForm* Main = Application()->MainForm();
    return Main != nullptr && Main->Widget() != nullptr && Main->Widget()->isVisible()
               ? Main->Widget()
               : nullptr;
}
} // namespace

// ---------------------------------------------------------------------------------------------
TFontDialog::TFontDialog(TComponent* AOwner)
    : TComponent(AOwner), FFont(new TFont(this)), FOptions(fdEffects)
{
}

bool TFontDialog::Execute()
{
    // Whatever the dialog did to the font, a cancelled dialog leaves it as it was.
    TFont Before;
    Before.Assign(FFont);
    // An executor gets the whole component and may change its font directly; its result counts as
    // the user's answer, so a false result triggers the restore below.
    const bool Accepted = GFontExecutor ? GFontExecutor(*this) : ShowModalDialog(*this);
    if (!Accepted)
        FFont->Assign(&Before);
    return Accepted;
}

// Installs Executor and hands back the one it replaces, so the caller can reinstall it later.
TFontDialog::TExecutor TFontDialog::SetExecutor(TExecutor Executor)
{
    TExecutor Old = std::move(GFontExecutor);
    GFontExecutor = std::move(Executor);
    return Old;
}

// The box works on its own copy of the font; GetFont writes into the component's font only after
// OK.
bool TFontDialog::ShowModalDialog(TFontDialog& Dialog)
{
    TFontDialogBox Box(*Dialog.Font(), Dialog.Options(), DialogParent());
    if (Box.exec() != QDialog::Accepted)
        return false;
    Box.GetFont(*Dialog.Font());
    return true;
}

namespace {
// A label whose access key moves the focus to the control it names.
QLabel* LabelFor(const char* Text, QWidget* Buddy)
{
    auto* Label = new QLabel(QString::fromUtf8(Text));
    Label->setBuddy(Buddy);
    return Label;
}
} // namespace

// FStart keeps the starting font so that UpdateSample can rebuild each sample from it. FColor is
// held apart because only the colour button changes it.
TFontDialogBox::TFontDialogBox(const TFont& Font, TFontDialog::TFontDialogOptions Options,
                               QWidget* Parent)
    : QDialog(Parent), FOptions(Options), FStart(new TFont(this)), FColor(Font.Color())
{
    FStart->Assign(&Font);
    const bool Effects = Options.testFlag(TFontDialog::fdEffects);
    setWindowTitle(QString::fromUtf8(Consts::SFontDialogTitle));
    auto* Grid = new QGridLayout(this);

    FFamilies = new QListWidget;
    const QStringList Names = Options.testFlag(TFontDialog::fdFixedPitchOnly)
                                  ? FixedPitchFamilies()
                                  : ChooserFamilyNames(QFontDatabase::families());
    FFamilies->addItems(Names);
    // The font's own family when it is listed (with or without a foundry tag), else its stand-in.
    const QString Plain = PlainFamilyName(Font.Name());
    const QString Resolved = PlainFamilyName(ResolvedFamily(Font));
    // The search picks one row. A case-insensitive exact match on the name wins at once, even over
    // a plain-name match found earlier. Otherwise the first plain-name match is used, and failing
    // that, the first match on the resolved family. With no match there is no current row, and
    // GetFont then keeps the font's name.
    int Row = -1;
    for (int I = 0; I < FFamilies->count(); ++I) {
        const QString Listed = FFamilies->item(I)->text();
        if (Listed.compare(Font.Name(), Qt::CaseInsensitive) == 0) {
            Row = I;
            break;
        }
        if (Row < 0 && PlainFamilyName(Listed).compare(Plain, Qt::CaseInsensitive) == 0)
            Row = I;
    }
    for (int I = 0; Row < 0 && I < FFamilies->count(); ++I)
        if (PlainFamilyName(FFamilies->item(I)->text()).compare(Resolved, Qt::CaseInsensitive) == 0)
            Row = I;
    if (Row >= 0)
        FFamilies->setCurrentRow(Row);
    Grid->addWidget(LabelFor(Consts::SFontDialogFont, FFamilies), 0, 0);
    Grid->addWidget(FFamilies, 1, 0, 5, 1);

    FSize = new QSpinBox;
    FSize->setRange(1, 200);
    // The spin box range is 1 to 200, so a font of size 250 shows as 200, and 200 is what GetFont
    // returns on OK.
    FSize->setValue(std::clamp(Font.Size(), 1, 200));
    Grid->addWidget(LabelFor(Consts::SFontDialogSize, FSize), 0, 1);
    Grid->addWidget(FSize, 1, 1);

    FBold = new QCheckBox(QString::fromUtf8(Consts::SFontDialogBold));
    FItalic = new QCheckBox(QString::fromUtf8(Consts::SFontDialogItalic));
    FBold->setChecked(Font.Style().testFlag(TFont::fsBold));
    FItalic->setChecked(Font.Style().testFlag(TFont::fsItalic));
    auto* Styles = new QVBoxLayout;
    Styles->addWidget(FBold);
    Styles->addWidget(FItalic);
    Grid->addLayout(Styles, 2, 1);

    FUnderline = new QCheckBox(QString::fromUtf8(Consts::SFontDialogUnderline));
    FStrikeOut = new QCheckBox(QString::fromUtf8(Consts::SFontDialogStrikeOut));
    FColorButton = new QPushButton(QString::fromUtf8(Consts::SFontDialogColor));
    // The picked colour is packed red in the low byte, then green, then blue: RGB(255,128,0)
    // becomes 0x0080FF. A cancelled picker returns an invalid colour, which keeps FColor.
    QObject::connect(FColorButton, &QPushButton::clicked, this, [this] {
        const QColor C = QColorDialog::getColor(ColorToQColor(FColor), this);
        if (C.isValid())
            SetColor(static_cast<TColor>(C.red() | (C.green() << 8) | (C.blue() << 16)));
    });
    FUnderline->setChecked(Font.Style().testFlag(TFont::fsUnderline));
    FStrikeOut->setChecked(Font.Style().testFlag(TFont::fsStrikeOut));
    auto* EffectsBox = new QGroupBox(QString::fromUtf8(Consts::SFontDialogEffects));
    auto* EffectsLayout = new QVBoxLayout(EffectsBox);
    EffectsLayout->addWidget(FUnderline);
    EffectsLayout->addWidget(FStrikeOut);
    EffectsLayout->addWidget(FColorButton);
    // Without fdEffects the group is hidden, and GetFont ignores underline, strike-out and colour.
    EffectsBox->setVisible(Effects);
    Grid->addWidget(EffectsBox, 3, 1);

    // The character sets that have a code page here; a set without one keeps its number.
    FScripts = new QComboBox;
    for (const TCharsetName& Name : CharsetNames())
        FScripts->addItem(QString::fromUtf8(Name.Name), Name.Charset);
    // A charset missing from the list gets an extra item named with its number and is selected, so
    // GetFont hands back the same number.
    int Script = FScripts->findData(Font.Charset());
    if (Script < 0) {
        FScripts->addItem(QString::fromStdString(Format(Consts::SFontDialogOtherCharset, Font.Charset())),
                          Font.Charset());
        Script = FScripts->count() - 1;
    }
    FScripts->setCurrentIndex(Script);
    Grid->addWidget(LabelFor(Consts::SFontDialogScript, FScripts), 4, 1);
    Grid->addWidget(FScripts, 5, 1);

    auto* SampleBox = new QGroupBox(QString::fromUtf8(Consts::SFontDialogSample));
    auto* SampleLayout = new QVBoxLayout(SampleBox);
    FSample = new QLabel;
    FSample->setAlignment(Qt::AlignCenter);
    FSample->setMinimumHeight(56);
    FSample->setAutoFillBackground(true);
    SampleLayout->addWidget(FSample);
    Grid->addWidget(SampleBox, 6, 0, 1, 2);
    Grid->setRowStretch(1, 1);

    // The first sample is drawn from the starting values. Every later change to family, size,
    // script or style redraws it through the connections below.
    UpdateSample();
    QObject::connect(FFamilies, &QListWidget::currentRowChanged, this, [this] { UpdateSample(); });
    QObject::connect(FSize, &QSpinBox::valueChanged, this, [this] { UpdateSample(); });
    QObject::connect(FScripts, &QComboBox::currentIndexChanged, this, [this] { UpdateSample(); });
    for (QCheckBox* C : {FBold, FItalic, FUnderline, FStrikeOut})
        QObject::connect(C, &QCheckBox::toggled, this, [this] { UpdateSample(); });

    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    Grid->addWidget(Buttons, 7, 0, 1, 2);
}

void TFontDialogBox::SetColor(TColor Color)
{
    FColor = Color;
    UpdateSample();
}

// Fills Font from the controls. It sets name (only when a family row is current), size, style,
// charset and, with effects, colour. Attributes the box has no control for are left as Font had
// them.
void TFontDialogBox::GetFont(TFont& Font) const
{
    const bool Effects = FOptions.testFlag(TFontDialog::fdEffects);
    TFont::TFontStyles Style;
    if (FBold->isChecked())
        Style |= TFont::fsBold;
    if (FItalic->isChecked())
        Style |= TFont::fsItalic;
    if (Effects && FUnderline->isChecked())
        Style |= TFont::fsUnderline;
    if (Effects && FStrikeOut->isChecked())
        Style |= TFont::fsStrikeOut;
    if (FFamilies->currentItem() != nullptr)
        Font.SetName(FFamilies->currentItem()->text());
    Font.SetSize(FSize->value());
    Font.SetStyle(Style);
    Font.SetCharset(FScripts->currentData().toInt());
    if (Effects)
        Font.SetColor(FColor);
}

void TFontDialogBox::UpdateSample()
{
    // The sample is built in a temporary font, so the caller's font stays untouched until OK.
    TFont Chosen;
    Chosen.Assign(FStart);
    GetFont(Chosen);
    if (!FOptions.testFlag(TFontDialog::fdEffects)) {
        // Without effects the sample shows what the font keeps of them: nothing but its colour.
        Chosen.SetStyle(Chosen.Style() & ~(TFont::fsUnderline | TFont::fsStrikeOut));
    }
    QFont Face = ToQFont(Chosen, false);
    FSample->setFont(Face);
    // Letters of the chosen script beside the Latin ones: codes 192 to 197 in its code page.
    std::string High;
    for (int Code = 0xC0; Code <= 0xC5; ++Code)
        High += static_cast<char>(Code);
    FSample->setText(QStringLiteral("AaBbYyZz ") + CharsetDecode(Chosen.Charset(), High));
    QPalette Palette = FSample->palette();
    const QColor Ink = ColorToQColor(Chosen.Color());
    // All three colour groups get the ink, so the sample keeps its colour while the dialog is
    // inactive or disabled.
    for (auto Group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        Palette.setColor(Group, QPalette::WindowText, Ink);
    Palette.setColor(QPalette::Window, ColorToQColor(clWindow));
    FSample->setPalette(Palette);
    // The button shows a 16 by 16 swatch of the current ink.
    if (FColorButton != nullptr) {
        QPixmap Swatch(16, 16);
        Swatch.fill(Ink);
        FColorButton->setIcon(QIcon(Swatch));
    }
}

// ---------------------------------------------------------------------------------------------
QStringList FilterToNameFilters(const QString& Filter)
{
    // Filter alternates descriptions and ';'-separated patterns, joined by '|'. A trailing
    // unpaired part is ignored, and a description's own bracketed suffix is replaced by the
    // patterns. Example: "Bitmaps (*.bmp)|*.bmp;*.dib|All|*" gives "Bitmaps (*.bmp *.dib)" and
    // "All (*)".
    QStringList Result;
    const QStringList Parts = Filter.split(QLatin1Char('|'));
    for (int I = 0; I + 1 < Parts.size(); I += 2) {
        QString Description = Parts[I].trimmed();
        const int Open = Description.lastIndexOf(QLatin1String(" ("));
        if (Open > 0 && Description.endsWith(QLatin1Char(')')))
            Description.truncate(Open);
        QStringList Patterns = Parts[I + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& P : Patterns)
            P = P.trimmed();
        Result << QStringLiteral("%1 (%2)").arg(Description, Patterns.join(QLatin1Char(' ')));
    }
    return Result;
}

TOpenPictureDialog::TOpenPictureDialog(TComponent* AOwner)
    : TComponent(AOwner), FFilter(TPictureFormats::Instance().GraphicFilter())
{
}

bool TOpenPictureDialog::Execute()
{
    if (GOpenPictureExecutor)
        return GOpenPictureExecutor(*this);
    return ShowModalDialog(*this);
}

TOpenPictureDialog::TExecutor TOpenPictureDialog::SetExecutor(TExecutor Executor)
{
    TExecutor Old = std::move(GOpenPictureExecutor);
    GOpenPictureExecutor = std::move(Executor);
    return Old;
}

namespace {
// The preview: the picture as the program will see it, black and white.
class TPreviewCanvas : public TPictureCanvas {
public:
    // Index 0 is black and index 1 is white. Filling with 1 leaves undrawn and transparent pixels
    // white.
    TPreviewCanvas(int W, int H) : FImage(W, H, QImage::Format_Mono)
    {
        FImage.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        FImage.fill(1);
    }
    int Width() const override { return FImage.width(); }
    int Height() const override { return FImage.height(); }
    // Rows and pixels outside the image are skipped. Each pixel is read according to Format, and
    // every pixel that is not transparent becomes white or black as IsWhiteRGB decides.
    void DrawRow(int X, int Y, const std::uint8_t* Pixels, int Count, TPixelFormat Format) override
    {
        if (Y < 0 || Y >= FImage.height())
            return;
        for (int I = 0; I < Count; ++I) {
            const int PX = X + I;
            if (PX < 0 || PX >= FImage.width())
                continue;
            unsigned R = 0, G = 0, B = 0, A = 255;
            switch (Format) {
            case TPixelFormat::pfGray8: R = G = B = Pixels[I]; break;
            case TPixelFormat::pfRGB24:
                R = Pixels[3 * I];
                G = Pixels[3 * I + 1];
                B = Pixels[3 * I + 2];
                break;
            case TPixelFormat::pfBGR24:
                B = Pixels[3 * I];
                G = Pixels[3 * I + 1];
                R = Pixels[3 * I + 2];
                break;
            case TPixelFormat::pfARGB32: {
                const QRgb C = reinterpret_cast<const QRgb*>(Pixels)[I];
                R = qRed(C);
                G = qGreen(C);
                B = qBlue(C);
                A = qAlpha(C);
                break;
            }
            }
            if (!IsTransparentAlpha(A))
                FImage.setPixel(PX, Y, IsWhiteRGB(R, G, B) ? 1 : 0);
        }
    }
    QImage FImage;
};

// Pictures beyond this many pixels are not previewed: the preview must not hold the dialog up.
constexpr long long PreviewPixelLimit = 4000LL * 4000LL;

// Returns a null image when there is nothing to show. In that case Error carries the load error's
// text, or the size of a picture over the limit. A picture with no graphic or no area leaves Error
// as it was. On success Error also gets the size.
QImage PreviewOf(const QString& FileName, QString& Error)
{
    // A file that fails to load only puts its message in the preview, without reaching the dialog.
    try {
        TPicture Picture;
        Picture.LoadFromFile(FileName);
        if (Picture.Graphic() == nullptr || Picture.Width() <= 0 || Picture.Height() <= 0)
            return QImage();
        // The product is taken in long long so that, for example, 70000 x 70000 cannot overflow
        // int. Anything over 16 million pixels is refused.
        if (static_cast<long long>(Picture.Width()) * Picture.Height() > PreviewPixelLimit) {
            Error = QStringLiteral("%1 x %2").arg(Picture.Width()).arg(Picture.Height());
            return QImage();
        }
        TPreviewCanvas Canvas(Picture.Width(), Picture.Height());
        Picture.Graphic()->Draw(Canvas);
        Error = QStringLiteral("%1 x %2").arg(Picture.Width()).arg(Picture.Height());
        return Canvas.FImage;
    } catch (const std::exception& E) {
        Error = QString::fromUtf8(E.what());
        return QImage();
    }
}
} // namespace

bool TOpenPictureDialog::ShowModalDialog(TOpenPictureDialog& Dialog)
{
    QFileDialog Box(DialogParent());
    // The non-native dialog is a Qt widget with its own layout, which the preview pane joins
    // below. If that layout is not a grid, the pane is left out.
    Box.setOption(QFileDialog::DontUseNativeDialog, true);
    Box.setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name need not exist: loading it reports what is wrong.
    Box.setFileMode(QFileDialog::AnyFile);
    if (!Dialog.Title().isEmpty())
        Box.setWindowTitle(Dialog.Title());
    const QStringList Filters = FilterToNameFilters(Dialog.Filter());
    Box.setNameFilters(Filters);
    // FilterIndex is 1-based, and an out-of-range value keeps Qt's default choice.
    if (Dialog.FilterIndex() >= 1 && Dialog.FilterIndex() <= Filters.size())
        Box.selectNameFilter(Filters[Dialog.FilterIndex() - 1]);
    if (!Dialog.InitialDir().isEmpty())
        Box.setDirectory(Dialog.InitialDir());
    if (!Dialog.FileName().isEmpty())
        Box.selectFile(Dialog.FileName());

    // The preview pane beside the file list.
    auto* Preview = new QLabel;
    Preview->setMinimumSize(180, 180);
    Preview->setAlignment(Qt::AlignCenter);
    Preview->setFrameShape(QFrame::StyledPanel);
    Preview->setWordWrap(true);
    // The preview takes a new column to the right of the existing ones and spans every row.
    if (auto* Grid = qobject_cast<QGridLayout*>(Box.layout()))
        Grid->addWidget(Preview, 0, Grid->columnCount(), Grid->rowCount(), 1);
    // Preview is the connection's context, so the handler goes away with the label. Directories
    // and unreadable files leave the pane with only text, possibly empty.
    QObject::connect(&Box, &QFileDialog::currentChanged, Preview, [Preview](const QString& Path) {
        QString Info;
        QImage Image;
        if (QFileInfo(Path).isFile())
            Image = PreviewOf(Path, Info);
        if (Image.isNull()) {
            Preview->setPixmap(QPixmap());
            Preview->setText(Info);
            return;
        }
        // The picture is scaled into the label less 8 pixels each way, keeping its aspect ratio.
        Preview->setPixmap(QPixmap::fromImage(Image).scaled(Preview->size() - QSize(8, 8),
                                                           Qt::KeepAspectRatio,
                                                           Qt::SmoothTransformation));
    });

    // OK with nothing selected counts as a cancel.
    if (Box.exec() != QDialog::Accepted || Box.selectedFiles().isEmpty())
        return false;
    Dialog.SetFileName(Box.selectedFiles().first());
    // An unknown selected filter gives indexOf -1, so FilterIndex becomes 0.
    Dialog.SetFilterIndex(static_cast<int>(Filters.indexOf(Box.selectedNameFilter())) + 1);
    return true;
}

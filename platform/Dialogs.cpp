/*
 * Provides a font dialog component and an open-picture dialog component. Each Execute runs a
 * process-wide replaceable executor when one is set, otherwise a built-in modal Qt dialog parented
 * to the visible main form. The font dialog writes into the component's TFont only on acceptance,
 * and Execute restores the font after any refusal. The picture dialog turns a
 * "description|patterns" filter string into Qt name filters. It previews the current file by
 * loading it through TPicture and drawing it onto a one-bit canvas.
 */
#include "Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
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
// Shared by every instance of each dialog class. An empty function means the built-in dialog is
// shown.
TFontDialog::TExecutor GFontExecutor;
TOpenPictureDialog::TExecutor GOpenPictureExecutor;

// Returns the main form's widget only when it exists and is visible. Otherwise it returns null,
// and the dialog opens as a top-level window.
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

// Takes a snapshot of every font field, including pixels per inch, in a standalone TFont. It then
// runs either the executor or the built-in dialog. On refusal it copies the snapshot back, and
// TFont::Assign emits Changed only if something differed.
bool TFontDialog::Execute()
{
    // Whatever the dialog did to the font, a cancelled dialog leaves it as it was.
    TFont Before;
    Before.Assign(FFont);
    // An installed executor takes precedence over the built-in dialog and gets the whole component
    // to read and modify.
    const bool Accepted = GFontExecutor ? GFontExecutor(*this) : ShowModalDialog(*this);
    if (!Accepted)
        FFont->Assign(&Before);
    return Accepted;
}

// Passing an empty function brings back the built-in dialog. The previous executor is returned so
// that a caller can put it back.
TFontDialog::TExecutor TFontDialog::SetExecutor(TExecutor Executor)
{
    TExecutor Old = std::move(GFontExecutor);
    GFontExecutor = std::move(Executor);
    return Old;
}

// Builds the dialog from the font's current state and reads the widgets back only after
// acceptance. Until then nothing is written to the font.
bool TFontDialog::ShowModalDialog(TFontDialog& Dialog)
{
    const TFont& F = *Dialog.Font();
    const bool Effects = Dialog.Options().testFlag(fdEffects);

    QDialog Box(DialogParent());
    Box.setWindowTitle(QString::fromUtf8(Consts::SFontDialogTitle));
    auto* Grid = new QGridLayout(&Box);

    auto* Families = new QListWidget;
    // With fdFixedPitchOnly the list holds only the collapsed fixed-pitch chooser names; otherwise
    // it holds every database family. Either list is sorted case-insensitively.
    QStringList Names = Dialog.Options().testFlag(fdFixedPitchOnly) ? TFont::FixedPitchFamilies()
                                                                    : QFontDatabase::families();
    Names.sort(Qt::CaseInsensitive);
    Families->addItems(Names);
    const QString Current = F.ResolvedFamily();
    // Selects a row whose text equals the font's name case-insensitively, or else the resolved
    // family. A name match ends the search, while a resolved-family match can be replaced by a
    // later name match. For example, an uninstalled "Courier" that resolves to "DejaVu Sans Mono"
    // selects that row.
    for (int I = 0; I < Families->count(); ++I)
        if (Families->item(I)->text().compare(F.Name(), Qt::CaseInsensitive) == 0 ||
            Families->item(I)->text() == Current) {
            Families->setCurrentRow(I);
            if (Families->item(I)->text().compare(F.Name(), Qt::CaseInsensitive) == 0)
                break;
        }
    Grid->addWidget(new QLabel(QString::fromUtf8(Consts::SFontDialogFont)), 0, 0);
    Grid->addWidget(Families, 1, 0, 4, 1);

    auto* Size = new QSpinBox;
    Size->setRange(1, 200);
    // Size() is negative when the stored height is positive, so the value is raised to at least 1.
    // The spin box then clamps anything above 200.
    Size->setValue(std::max(1, F.Size()));
    Grid->addWidget(new QLabel(QString::fromUtf8(Consts::SFontDialogSize)), 0, 1);
    Grid->addWidget(Size, 1, 1);

    auto* Bold = new QCheckBox(QString::fromUtf8(Consts::SFontDialogBold));
    auto* Italic = new QCheckBox(QString::fromUtf8(Consts::SFontDialogItalic));
    Bold->setChecked(F.Style().testFlag(TFont::fsBold));
    Italic->setChecked(F.Style().testFlag(TFont::fsItalic));
    auto* Styles = new QVBoxLayout;
    Styles->addWidget(Bold);
    Styles->addWidget(Italic);
    Grid->addLayout(Styles, 2, 1);

    auto* Underline = new QCheckBox(QString::fromUtf8(Consts::SFontDialogUnderline));
    auto* StrikeOut = new QCheckBox(QString::fromUtf8(Consts::SFontDialogStrikeOut));
    auto* ColorButton = new QPushButton(QString::fromUtf8(Consts::SFontDialogColor));
    // Chosen is the resolved QColor for the swatch. ChosenColor is the TColor written back and
    // starts as the font's own value, so a system colour survives unless the user picks a new one.
    QColor Chosen = ColorToQColor(F.Color());
    TColor ChosenColor = F.Color();
    auto ShowColor = [&] {
        QPixmap Swatch(16, 16);
        Swatch.fill(Chosen);
        ColorButton->setIcon(QIcon(Swatch));
    };
    ShowColor();
    // The lambdas capture this function's locals by reference. Box is the connection context and
    // is destroyed at the end of this function, so the connections end with it.
    QObject::connect(ColorButton, &QPushButton::clicked, &Box, [&] {
        const QColor C = QColorDialog::getColor(Chosen, &Box);
        if (C.isValid()) {
            Chosen = C;
            // Packs red into the low byte, then green, then blue, the layout ColorToRGB uses; for
            // example, (255, 128, 0) becomes 0x0080FF.
            ChosenColor = static_cast<TColor>(C.red() | (C.green() << 8) | (C.blue() << 16));
            ShowColor();
        }
    });
    Underline->setChecked(F.Style().testFlag(TFont::fsUnderline));
    StrikeOut->setChecked(F.Style().testFlag(TFont::fsStrikeOut));
    auto* EffectsBox = new QGroupBox(QString::fromUtf8(Consts::SFontDialogEffects));
    auto* EffectsLayout = new QVBoxLayout(EffectsBox);
    EffectsLayout->addWidget(Underline);
    EffectsLayout->addWidget(StrikeOut);
    EffectsLayout->addWidget(ColorButton);
    EffectsBox->setVisible(Effects);
    Grid->addWidget(EffectsBox, 3, 1);

    auto* Sample = new QLineEdit(QStringLiteral("AaBbYyZz 0123"));
    Sample->setReadOnly(true);
    Grid->addWidget(Sample, 5, 0, 1, 2);
    // Falls back to the resolved family when no row is selected. The sample does not show the
    // colour.
    auto UpdateSample = [&] {
        QFont Q(Families->currentItem() != nullptr ? Families->currentItem()->text()
                                                   : Current);
        Q.setPointSize(Size->value());
        Q.setBold(Bold->isChecked());
        Q.setItalic(Italic->isChecked());
        Q.setUnderline(Underline->isChecked());
        Q.setStrikeOut(StrikeOut->isChecked());
        Sample->setFont(Q);
    };
    UpdateSample();
    QObject::connect(Families, &QListWidget::currentRowChanged, &Box, UpdateSample);
    QObject::connect(Size, &QSpinBox::valueChanged, &Box, UpdateSample);
    for (QCheckBox* C : {Bold, Italic, Underline, StrikeOut})
        QObject::connect(C, &QCheckBox::toggled, &Box, UpdateSample);

    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(Buttons, &QDialogButtonBox::accepted, &Box, &QDialog::accept);
    QObject::connect(Buttons, &QDialogButtonBox::rejected, &Box, &QDialog::reject);
    Grid->addWidget(Buttons, 6, 0, 1, 2);

    // Refusal returns before any write, and Execute then also restores the snapshot.
    if (Box.exec() != QDialog::Accepted)
        return false;
    // The style is rebuilt from nothing. Without fdEffects, underline and strike-out therefore end
    // up cleared even if the font had them.
    TFont::TFontStyles Style;
    if (Bold->isChecked())
        Style |= TFont::fsBold;
    if (Italic->isChecked())
        Style |= TFont::fsItalic;
    if (Effects && Underline->isChecked())
        Style |= TFont::fsUnderline;
    if (Effects && StrikeOut->isChecked())
        Style |= TFont::fsStrikeOut;
    TFont* Out = Dialog.Font();
    // With no row selected the name is kept; SetName would also ignore an empty string.
    if (Families->currentItem() != nullptr)
        Out->SetName(Families->currentItem()->text());
    // SetSize converts points to a negative pixel height through the font's own pixels per inch.
    Out->SetSize(Size->value());
    Out->SetStyle(Style);
    if (Effects)
        Out->SetColor(ChosenColor);
    return true;
}

// ---------------------------------------------------------------------------------------------
QStringList FilterToNameFilters(const QString& Filter)
{
    // Parts are read in description/pattern pairs, and a trailing unpaired part is dropped. A
    // description's own " (...)" suffix is removed before the patterns are appended with spaces.
    // For example, "Bitmaps (*.bmp)|*.bmp;*.dib" becomes "Bitmaps (*.bmp *.dib)". An empty filter
    // splits into one part and gives an empty list.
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

// The default filter comes from the picture format registry, so every registered extension is
// offered.
TOpenPictureDialog::TOpenPictureDialog(TComponent* AOwner)
    : TComponent(AOwner), FFilter(TPictureFormats::Instance().GraphicFilter())
{
}

// Unlike the font dialog, nothing is restored here. An executor or the built-in dialog sets the
// file name and filter index directly.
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
    // Index 0 is black and index 1 is white. fill(1) starts the preview all white, so undrawn and
    // transparent areas show as white.
    TPreviewCanvas(int W, int H) : FImage(W, H, QImage::Format_Mono)
    {
        FImage.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        FImage.fill(1);
    }
    int Width() const override { return FImage.width(); }
    int Height() const override { return FImage.height(); }
    // Clips both the row and each pixel to the image. Pixels is read at 1, 3, 3 or 4 bytes per
    // pixel, depending on the format. Pixels judged transparent leave what is already there, and
    // the others become white or black according to IsWhiteRGB.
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
                // ARGB32 rows are read as native QRgb words, the layout QImage::Format_ARGB32 scan
                // lines have.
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

// Returns a null image with Error describing why. Error is left empty when no graphic or a zero
// size results, set to "W x H" when the picture is too large, and set to what() when loading
// throws a std::exception. On success Error also holds the size, but the caller shows it only with
// a null image.
QImage PreviewOf(const QString& FileName, QString& Error)
{
    try {
        TPicture Picture;
        Picture.LoadFromFile(FileName);
        if (Picture.Graphic() == nullptr || Picture.Width() <= 0 || Picture.Height() <= 0)
            return QImage();
        // The product is formed in long long; for example, 50000 × 50000 would overflow int before
        // the comparison with 16,000,000.
        if (static_cast<long long>(Picture.Width()) * Picture.Height() > PreviewPixelLimit) {
            Error = QStringLiteral("%1 x %2").arg(Picture.Width()).arg(Picture.Height());
            return QImage();
        }
        // The canvas is full picture size; scaling down to the pane happens later in the label.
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

// A non-native dialog is used so that its layout can take the preview pane. FilterIndex is
// 1-based, and an out-of-range value leaves Qt's default filter selected.
bool TOpenPictureDialog::ShowModalDialog(TOpenPictureDialog& Dialog)
{
    QFileDialog Box(DialogParent());
    Box.setOption(QFileDialog::DontUseNativeDialog, true);
    Box.setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name need not exist: loading it reports what is wrong.
    Box.setFileMode(QFileDialog::AnyFile);
    if (!Dialog.Title().isEmpty())
        Box.setWindowTitle(Dialog.Title());
    const QStringList Filters = FilterToNameFilters(Dialog.Filter());
    Box.setNameFilters(Filters);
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
    // The pane is added as a new column spanning every existing row, but only when the dialog's
    // layout is a QGridLayout.
    if (auto* Grid = qobject_cast<QGridLayout*>(Box.layout()))
        Grid->addWidget(Preview, 0, Grid->columnCount(), Grid->rowCount(), 1);
    // Only regular files are loaded, so directories and missing names clear the pane and show an
    // empty text. Images are scaled to the label size minus an 8-pixel margin, keeping the aspect
    // ratio.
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
        Preview->setPixmap(QPixmap::fromImage(Image).scaled(Preview->size() - QSize(8, 8),
                                                           Qt::KeepAspectRatio,
                                                           Qt::SmoothTransformation));
    });

    // An accepted dialog with no selected file counts as refused, and the component is left
    // unchanged.
    if (Box.exec() != QDialog::Accepted || Box.selectedFiles().isEmpty())
        return false;
    Dialog.SetFileName(Box.selectedFiles().first());
    // Converts back to a 1-based index. indexOf gives -1 for a filter not in the list, which
    // stores 0.
    Dialog.SetFilterIndex(static_cast<int>(Filters.indexOf(Box.selectedNameFilter())) + 1);
    return true;
}

/*
 * Builds the About form from its stored form description and binds each named part to its field.
 * On showing, it takes the title from the application, sizes the name column to the widest name
 * and places the link panel. Clicks on the link labels pass the addresses to the desktop.
 * FLinkVisible, FLink and FMail must be set before FormShow and the click handlers run, because
 * those read them. PictureImage turns a picture into a QImage by drawing it row by row onto a
 * transparent canvas.
 */
#include "ufAbout.h"

#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QTableWidget>

#include <algorithm>

#include "Consts.h"
#include "ShellApi.h"

namespace {
// Room between the widest name and the value column.
constexpr int NameColumnSpace = 10;

// Draws a picture's rows into a colour image, keeping their transparency.
class TColorCanvas : public TPictureCanvas {
public:
    // Starts fully transparent, so pixels the graphic never draws stay see-through.
    TColorCanvas(int W, int H) : FImage(W, H, QImage::Format_ARGB32) { FImage.fill(Qt::transparent); }
    int Width() const override { return FImage.width(); }
    int Height() const override { return FImage.height(); }
    // Rows outside the image are dropped whole and pixels outside it one at a time; e.g. X = -2,
    // Count = 5 on a 10-wide image writes only pixels 0 to 2.
    void DrawRow(int X, int Y, const std::uint8_t* Pixels, int Count, TPixelFormat Format) override
    {
        if (Y < 0 || Y >= FImage.height())
            return;
        auto* Row = reinterpret_cast<QRgb*>(FImage.scanLine(Y));
        for (int I = 0; I < Count; ++I) {
            const int PX = X + I;
            if (PX < 0 || PX >= FImage.width())
                continue;
            QRgb C = 0;
            switch (Format) {
            case TPixelFormat::pfGray8: C = qRgb(Pixels[I], Pixels[I], Pixels[I]); break;
            case TPixelFormat::pfRGB24: C = qRgb(Pixels[3 * I], Pixels[3 * I + 1], Pixels[3 * I + 2]); break;
            case TPixelFormat::pfBGR24: C = qRgb(Pixels[3 * I + 2], Pixels[3 * I + 1], Pixels[3 * I]); break;
            case TPixelFormat::pfARGB32: C = reinterpret_cast<const QRgb*>(Pixels)[I]; break;
            }
            // A source pixel with zero alpha keeps whatever the row already holds.
            if (qAlpha(C) != 0)
                Row[PX] = C;
        }
    }
    QImage FImage;
};
} // namespace

QImage PictureImage(const TPicture& Picture)
{
    const TGraphic* G = Picture.Graphic();
    // No graphic or a zero-sized one gives a null image.
    if (G == nullptr || G->Width() <= 0 || G->Height() <= 0)
        return QImage();
    // Checked before the canvas is allocated at this size.
    CheckPictureSize(G->Width(), G->Height());
    TColorCanvas Canvas(G->Width(), G->Height());
    G->Draw(Canvas);
    return Canvas.FImage;
}

TfAbout::TfAbout(TComponent* AOwner) : TForm(AOwner)
{
    // The part classes are registered before the description that names them is read.
    RegisterControlClasses();
    RegisterButtonPanelClasses();
    RegisterComCtrlsClasses();
    RegisterValEditClasses();
    Q_INIT_RESOURCE(ufAbout);
    ReadFormDescription(QStringLiteral(":/components/about/ufAbout.dfm"));
    // Each field is bound by its name in the description, so renaming a part there means renaming
    // it here too.
    QelDlgButtonPanel = Part<TQelDlgButtonPanel>("QelDlgButtonPanel");
    PageControl = Part<TPageControl>("PageControl");
    tsVersionInfo = Part<TTabSheet>("tsVersionInfo");
    GroupBox1 = Part<TGroupBox>("GroupBox1");
    Bevel2 = Part<TBevel>("Bevel2");
    Image = Part<TImage>("Image");
    Panel1 = Part<TPanel>("Panel1");
    Label1 = Part<TLabel>("Label1");
    vlAppInfo = Part<TValueListEditor>("vlAppInfo");
    lLinkCaption = Part<TLabel>("lLinkCaption");
    lLink = Part<TLabel>("lLink");
    pLink = Part<TPanel>("pLink");
    lMailCaption = Part<TLabel>("lMailCaption");
    lMail = Part<TLabel>("lMail");
    AfterConstruction();
}

TfAbout::~TfAbout()
{
    BeforeDestruction();
}

void TfAbout::FormShow(TObject* /*Sender*/)
{
    Label1->SetCaption(Application()->Title());
    vlAppInfo->SetAlign(alClient);
    QTableWidget* Grid = vlAppInfo->Grid();
    // Clearing both the current index and the selection leaves no cell highlighted when the box
    // opens.
    Grid->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    Grid->clearSelection();

    // The widest name as the list draws it.
    const QFontMetrics Metrics(Grid->font());
    int Max = 0;
    // Only data rows are measured; the fixed rows before FixedRows are skipped.
    for (int Row = vlAppInfo->FixedRows(); Row < vlAppInfo->RowCount(); ++Row)
        Max = std::max(Max, Metrics.horizontalAdvance(vlAppInfo->Keys(Row)));
    // With every name empty the columns keep the widths of the description.
    if (Max > 0) {
        // E.g. a widest name of 80 pixels gives a name column of 90, and the value column takes
        // the rest of the client width.
        vlAppInfo->SetColWidths(0, Max + NameColumnSpace);
        vlAppInfo->SetColWidths(1, vlAppInfo->ClientWidth() - vlAppInfo->ColWidths(0));
    }
    // Runs after the columns are sized because the link labels line up with the value column.
    UpdateLinkPanel(FLinkVisible);
}

void TfAbout::UpdateLinkPanel(bool Visible)
{
    pLink->SetVisible(Visible);
    // The value column starts the name column's width past the list's left edge.
    lLink->SetLeft(vlAppInfo->ColWidths(0) + vlAppInfo->Left());
    lMail->SetLeft(lLink->Left());
}

void TfAbout::vlAppInfoSelectCell(TObject* /*Sender*/, int /*ACol*/, int /*ARow*/, bool& CanSelect)
{
    // No cell can be selected, so the rows stay display-only.
    CanSelect = false;
}

void TfAbout::lLinkClick(TObject* /*Sender*/)
{
    // Only web and mail addresses are handed to the desktop; the box stays open either way.
    ShellExecute(FLink);
}

void TfAbout::lMailClick(TObject* /*Sender*/)
{
    // The mailto: prefix turns the bare address into a mail link for the desktop.
    ShellExecute(QStringLiteral("mailto:") + FMail);
}

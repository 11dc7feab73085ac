#include "ufScriblon.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include "ShellApi.h"
#include "uCharMatcher.h"
#include "uFilesDropped.h"
#include "uGlyphStrip.h"
#include "uPictureLoader.h"
#include "uScriblonArt.h"
#include "uScriblonTexts.h"

QImage TMonoRasterImage::Image() const
{
    if (Raster.Width() <= 0 || Raster.Height() <= 0)
        return QImage();
    // The raster's own bytes; bit 1 is white.
    auto& R = const_cast<TMonoRaster&>(Raster);
    QImage I(R.ScanLine(0), R.Width(), R.Height(), R.Stride(), QImage::Format_Mono);
    I.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    return I;
}

namespace {
TMonoRasterImage* RasterOf(const TImage* Image)
{
    auto* Source = dynamic_cast<TMonoRasterImage*>(Image->Source());
    if (Source == nullptr)
        throw EInvalidOperation(Format("%s holds no raster", Image->Name().toUtf8().constData()));
    return Source;
}

// A point in a handler where the event loop was held longest, for the stall figures.
constexpr int EventSliceMs = 15;
} // namespace

TfScriblon::TfScriblon(TComponent* AOwner) : TForm(AOwner)
{
    CreateComponents();
    FillImageList();
    AfterConstruction();
}

TfScriblon::~TfScriblon()
{
    BeforeDestruction();
}

void TfScriblon::CreateComponents()
{
    SetBounds(235, 134, 824, 471);
    SetColor(clBtnFace);
    Font()->SetName(QStringLiteral("MS Sans Serif"));
    Font()->SetHeight(-11);
    Font()->SetColor(clWindowText);
    SetOnCreate(TNotifyEvent(this, &TfScriblon::FormCreate));
    SetOnDestroy(TNotifyEvent(this, &TfScriblon::FormDestroy));
    SetOnResize(TNotifyEvent(this, &TfScriblon::FormResize));
    DisableAlign();

    auto Named = [this](auto* C, const char* Name) {
        C->SetName(QString::fromLatin1(Name));
        return C;
    };

    Splitter1 = Named(new TSplitter(this), "Splitter1");
    Splitter1->SetParent(this);
    Splitter1->SetBounds(321, 0, 3, 456);
    Splitter1->SetBeveled(true);

    Image2 = Named(new TImage(this), "Image2");
    Image2->SetParent(this);
    Image2->SetBounds(0, 456, 824, 15);
    Image2->SetAlign(alBottom);

    pImage = Named(new TPanel(this), "pImage");
    pImage->SetParent(this);
    pImage->SetBounds(0, 0, 321, 456);
    pImage->SetAlign(alLeft);
    pImage->SetBevelOuter(TPanel::bvNone);
    pImage->SetColor(clWhite);
    pImage->SetTabOrder(0);

    Image1 = Named(new TImage(pImage), "Image1");
    // The design data's picture: a 1 x 1 white one-bit bitmap.
    Image1->SetSource(std::make_unique<TMonoRasterImage>());
    Image1->SetParent(pImage);
    Image1->SetBounds(0, 48, 321, 408);
    Image1->SetAlign(alBottom);
    Image1->SetAnchors(akLeft | akTop | akRight | akBottom);

    Panel1 = Named(new TPanel(this), "Panel1");
    Panel1->SetParent(pImage);
    Panel1->SetBounds(0, 0, 321, 41);
    Panel1->SetAlign(alTop);
    Panel1->SetBevelOuter(TPanel::bvNone);
    Panel1->SetCaption(QString::fromUtf8(Texts::SPanel1));

    ActionToolBar1 = Named(new TActionToolBar(this), "ActionToolBar1");
    ActionToolBar1->SetParent(Panel1);
    ActionToolBar1->SetBounds(0, 0, 321, 70);
    ActionToolBar1->SetCaption(QString::fromUtf8(Texts::SActionToolBar1));
    ActionToolBar1->ColorMap()->SetHighlightColor(14410210);
    ActionToolBar1->ColorMap()->SetUnusedColor(14410210);
    ActionToolBar1->ColorMap()->SetBtnSelectedColor(clBtnFace);
    ActionToolBar1->SetSpacing(0);

    pText = Named(new TPanel(this), "pText");
    pText->SetParent(this);
    pText->SetBounds(324, 0, 293, 456);
    pText->SetAlign(alLeft);
    pText->SetBevelOuter(TPanel::bvNone);
    pText->SetTabOrder(1);

    Label1 = Named(new TLabel(this), "Label1");
    Label1->SetParent(pText);
    Label1->SetBounds(8, 11, 21, 13);
    Label1->SetCaption(QString::fromUtf8(Texts::SFontLabel));

    mText = Named(new TMemo(this), "mText");
    mText->SetParent(pText);
    mText->SetBounds(0, 40, 293, 416);
    mText->SetAlign(alBottom);
    mText->SetAnchors(akLeft | akTop | akRight | akBottom);
    mText->SetBorderStyle(TEdit::bsNone);
    mText->Font()->SetCharset(RUSSIAN_CHARSET);
    mText->Font()->SetColor(clWindowText);
    mText->Font()->SetHeight(-11);
    mText->Font()->SetName(QStringLiteral("Lucida Console"));
    mText->Font()->SetStyle({});
    mText->SetScrollBars(TMemo::ssBoth);
    mText->SetTabOrder(0);

    eFont = Named(new TEdit(this), "eFont");
    eFont->SetParent(pText);
    eFont->SetBounds(40, 8, 217, 21);
    eFont->SetAnchors(akLeft | akTop | akRight);
    eFont->SetBorderStyle(TEdit::bsNone);
    eFont->SetReadOnly(true);
    eFont->SetTabOrder(1);

    bFont = Named(new TButton(this), "bFont");
    bFont->SetParent(pText);
    bFont->SetBounds(260, 8, 21, 21);
    bFont->SetAnchors(akTop | akRight);
    bFont->SetCaption(QString::fromUtf8(Texts::SFontButton));
    bFont->SetTabOrder(2);
    bFont->SetOnClick(TNotifyEvent(this, &TfScriblon::bFontClick));

    OpenPictureDialog1 = Named(new TOpenPictureDialog(this), "OpenPictureDialog1");
    FontDialog1 = Named(new TFontDialog(this), "FontDialog1");
    FontDialog1->SetOptions(TFontDialog::fdEffects | TFontDialog::fdFixedPitchOnly);

    ImageList1 = Named(new TImageList(this), "ImageList1");
    ImageList1->SetWidth(24);
    ImageList1->SetHeight(24);

    ActionManager1 = Named(new TActionManager(this), "ActionManager1");
    ActionManager1->SetImages(ImageList1);
    ActionManager1->SetStyleName(QString::fromUtf8(Texts::SStyleName));
    auto MakeAction = [&](const char* Name, const char* Caption, int Image,
                          void (TfScriblon::*Handler)(TObject*)) {
        TAction* A = Named(new TAction(this), Name);
        A->SetActionList(ActionManager1);
        A->SetCaption(QString::fromUtf8(Caption));
        A->SetImageIndex(Image);
        A->SetOnExecute(TNotifyEvent(this, Handler));
        return A;
    };
    aImageOpen = MakeAction("aImageOpen", Texts::SImageOpen, 0, &TfScriblon::aImageOpenExecute);
    aImageConvert =
        MakeAction("aImageConvert", Texts::SImageConvert, 1, &TfScriblon::aImageConvertExecute);
    aInfo = MakeAction("aInfo", Texts::SInfo, 2, &TfScriblon::aInfoExecute);
    aHelp = MakeAction("aHelp", Texts::SHelpCaption, 3, &TfScriblon::aHelpExecute);

    TActionBarItem* Bar = ActionManager1->ActionBars()->Add();
    auto AddItem = [&](TAction* A, const char* Caption, int Image) {
        TActionClientItem* Item = Bar->Items()->Add();
        if (A == nullptr) {
            Item->SetCaption(QStringLiteral("-"));
            return;
        }
        Item->SetAction(A);
        Item->SetCaption(QString::fromUtf8(Caption));
        Item->SetImageIndex(Image);
    };
    AddItem(nullptr, nullptr, -1);
    AddItem(aImageOpen, Texts::SBarImageOpen, 0);
    AddItem(nullptr, nullptr, -1);
    AddItem(aImageConvert, Texts::SBarImageConvert, 1);
    AddItem(nullptr, nullptr, -1);
    AddItem(aHelp, Texts::SHelpCaption, 3);
    AddItem(aInfo, Texts::SBarInfo, 2);
    Bar->SetActionBar(ActionToolBar1);

    EnableAlign();
}

void TfScriblon::FillImageList()
{
    ImageList1->Clear();
    ImageList1->Add(DrawOpenPicture());
    ImageList1->Add(DrawTranslatePicture());
    ImageList1->Add(DrawInfoPicture());
    ImageList1->Add(DrawHelpPicture());
}

TMonoRaster& TfScriblon::PictureRaster() const
{
    return RasterOf(Image1)->Raster;
}

TMonoRaster& TfScriblon::StripRaster() const
{
    return RasterOf(Image2)->Raster;
}

void TfScriblon::FormCreate(TObject* /*Sender*/)
{
    Image2->SetSource(std::make_unique<TMonoRasterImage>(PictureRaster()));
    pText->SetAlign(alClient);
    eFont->SetText(FontDisplayName(mText->Font()));
    FontDialog1->SetFont(mText->Font());
    BuildGlyphStrip();
    Image1->SetAlign(alClient);
    DragAcceptFiles(this, true);
    SetCaption(Application()->Title());
}

void TfScriblon::FormDestroy(TObject* /*Sender*/) {}

void TfScriblon::FormResize(TObject* /*Sender*/)
{
    pImage->SetWidth(ClientWidth() / 2);
}

void TfScriblon::bFontClick(TObject* /*Sender*/)
{
    if (!FontDialog1->Execute())
        return;
    eFont->SetText(FontDisplayName(FontDialog1->Font()));
    mText->SetFont(FontDialog1->Font());
    BuildGlyphStrip();
}

QString TfScriblon::FontDisplayName(const TFont* Font) const
{
    const int Size = -MulDiv(Font->Height(), 72, Font->PixelsPerInch());
    return Font->Name() + QStringLiteral(", ") + QString::number(Size);
}

void TfScriblon::BuildGlyphStrip()
{
    const TCellSize Cell = ::BuildGlyphStrip(StripRaster(), *mText->Font());
    FCellWidth = Cell.Width;
    FCellHeight = Cell.Height;
    Image2->SetHeight(StripRaster().Height());
    Image2->Invalidate();
}

void TfScriblon::LoadPicture(const QString& FileName)
{
    struct TRepaint {
        TImage* Image;
        ~TRepaint() { Image->Invalidate(); }
    } Repaint{Image1};
    ::LoadPicture(PictureRaster(), FileName);
}

void TfScriblon::aImageOpenExecute(TObject* /*Sender*/)
{
    if (!OpenPictureDialog1->Execute())
        return;
    LoadPicture(OpenPictureDialog1->FileName());
}

void TfScriblon::WMDropFiles(TWMDropFiles& Message)
{
    FilesDropped(Message);
}

void TfScriblon::FilesDropped(TWMDropFiles& Message)
{
    const HDROP Drop = Message.Drop;
    if (FTranslating) {
        // The picture is being read by the translation; a drop now is turned away.
        DragFinish(Drop);
        return;
    }
    QStringList Names;
    const int Count = DragQueryFileCount(Drop);
    for (int I = 0; I < Count; ++I)
        Names << DragQueryFile(Drop, I);
    struct TRepaint {
        TImage* Image;
        ~TRepaint() { Image->Invalidate(); }
    } Repaint{Image1};
    LoadDroppedFiles(PictureRaster(), Names, [Drop] { DragFinish(Drop); });
}

void TfScriblon::SetCommandsEnabled(bool Value)
{
    for (TAction* A : {aImageOpen, aImageConvert, aInfo, aHelp})
        A->SetEnabled(Value);
    bFont->SetEnabled(Value);
    DragAcceptFiles(this, Value);
}

void TfScriblon::aImageConvertExecute(TObject* /*Sender*/)
{
    if (FTranslating)
        return;
    FTranslating = true;
    SetCommandsEnabled(false);
    struct TRestore {
        TfScriblon* Form;
        ~TRestore()
        {
            Form->FTranslating = false;
            Form->SetCommandsEnabled(true);
        }
    } Restore{this};

    mText->Lines()->Clear();
    const int Charset = mText->Font()->Charset();
    TStrings* Lines = mText->Lines();
    QElapsedTimer Slice;
    Slice.start();
    // Between rows of cells the window gets its events, so a long translation does not freeze it.
    TranslatePicture(
        PictureRaster(), StripRaster(), FCellWidth, FCellHeight,
        [&](const std::string& Line) { Lines->Add(CharsetDecode(Charset, Line)); },
        [&](int, int) {
            if (Slice.elapsed() >= EventSliceMs) {
                QCoreApplication::processEvents(QEventLoop::AllEvents);
                Slice.restart();
            }
            return true;
        });
}

void TfScriblon::aInfoExecute(TObject* /*Sender*/) {}

void TfScriblon::aHelpExecute(TObject* /*Sender*/)
{
    Application()->MessageBox(QString::fromUtf8(Texts::SHelp), Application()->Title(), MB_OK);
}

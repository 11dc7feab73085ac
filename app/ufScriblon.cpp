#include "ufScriblon.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include "Consts.h"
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
    ReadComponents();
    FillImageList();
    AfterConstruction();
}

TfScriblon::~TfScriblon()
{
    BeforeDestruction();
}

namespace {
// The component of Form named Name, of class T; a description without it is broken.
template <typename T>
T* Part(TComponent* Form, const char* Name)
{
    T* C = qobject_cast<T*>(Form->FindComponent(QString::fromLatin1(Name)));
    if (C == nullptr)
        throw EComponentError(Format(Consts::SComponentNotFound, Name));
    return C;
}
} // namespace

void TfScriblon::ReadComponents()
{
    RegisterControlClasses();
    RegisterVersionDialogClasses();
    Q_INIT_RESOURCE(ufScriblon);
    ReadFormDescription(QStringLiteral(":/app/ufScriblon.dfm"));
    Splitter1 = Part<TSplitter>(this, "Splitter1");
    Image2 = Part<TImage>(this, "Image2");
    pImage = Part<TPanel>(this, "pImage");
    Image1 = Part<TImage>(this, "Image1");
    Panel1 = Part<TPanel>(this, "Panel1");
    ActionToolBar1 = Part<TActionToolBar>(this, "ActionToolBar1");
    pText = Part<TPanel>(this, "pText");
    Label1 = Part<TLabel>(this, "Label1");
    mText = Part<TMemo>(this, "mText");
    eFont = Part<TEdit>(this, "eFont");
    bFont = Part<TButton>(this, "bFont");
    OpenPictureDialog1 = Part<TOpenPictureDialog>(this, "OpenPictureDialog1");
    FontDialog1 = Part<TFontDialog>(this, "FontDialog1");
    ActionManager1 = Part<TActionManager>(this, "ActionManager1");
    aImageOpen = Part<TAction>(this, "aImageOpen");
    aImageConvert = Part<TAction>(this, "aImageConvert");
    aInfo = Part<TAction>(this, "aInfo");
    aHelp = Part<TAction>(this, "aHelp");
    ImageList1 = Part<TImageList>(this, "ImageList1");
    QelVersionDialog1 = Part<TQelVersionDialog>(this, "QelVersionDialog1");
    // The design data's picture: a 1 x 1 white one-bit bitmap.
    Image1->SetSource(std::make_unique<TMonoRasterImage>());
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
    // Size is the character height in points at the font's pixels per inch, halves away from zero.
    return Font->Name() + QStringLiteral(", ") + QString::number(Font->Size());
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

void TfScriblon::aInfoExecute(TObject* /*Sender*/)
{
    // The About box is modal: the window takes no input until it is closed.
    QelVersionDialog1->Execute();
}

void TfScriblon::aHelpExecute(TObject* /*Sender*/)
{
    Application()->MessageBox(QString::fromUtf8(Texts::SHelp), Application()->Title(), MB_OK);
}

#include "ufScriblon.h"

#include <unistd.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QShortcut>

#include "Consts.h"
#include "ShellApi.h"
#include "uCharMatcher.h"
#include "uGlyphStrip.h"
#include "uPictureLoader.h"
#include "uScriblonArt.h"
#include "uScriblonTexts.h"
#include "uSettingsDialog.h"
#include "uTextFile.h"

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
    CreateTextCommands();
    CreateKeyboardShortcuts();
    AfterConstruction();
}

TfScriblon::~TfScriblon()
{
    BeforeDestruction();
}

void TfScriblon::ReadComponents()
{
    RegisterControlClasses();
    RegisterStorageClasses();
    RegisterVersionDialogClasses();
    Q_INIT_RESOURCE(ufScriblon);
    ReadFormDescription(QStringLiteral(":/app/ufScriblon.dfm"));
    Splitter1 = Part<TSplitter>("Splitter1");
    Image2 = Part<TImage>("Image2");
    pImage = Part<TPanel>("pImage");
    Image1 = Part<TImage>("Image1");
    Panel1 = Part<TPanel>("Panel1");
    ActionToolBar1 = Part<TActionToolBar>("ActionToolBar1");
    pText = Part<TPanel>("pText");
    Label1 = Part<TLabel>("Label1");
    mText = Part<TMemo>("mText");
    eFont = Part<TEdit>("eFont");
    bFont = Part<TButton>("bFont");
    OpenPictureDialog1 = Part<TOpenPictureDialog>("OpenPictureDialog1");
    FontDialog1 = Part<TFontDialog>("FontDialog1");
    ActionManager1 = Part<TActionManager>("ActionManager1");
    aImageOpen = Part<TAction>("aImageOpen");
    aImageConvert = Part<TAction>("aImageConvert");
    aImageStop = Part<TAction>("aImageStop");
    aSettings = Part<TAction>("aSettings");
    aInfo = Part<TAction>("aInfo");
    aHelp = Part<TAction>("aHelp");
    ImageList1 = Part<TImageList>("ImageList1");
    QelStorage1 = Part<TQelStorage>("QelStorage1");
    QelVersionDialog1 = Part<TQelVersionDialog>("QelVersionDialog1");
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
    ImageList1->Add(DrawStopPicture());
    ImageList1->Add(DrawSettingsPicture());
}

TMonoRaster& TfScriblon::PictureRaster() const
{
    return RasterOf(Image1)->Raster;
}

TMonoRaster& TfScriblon::StripRaster() const
{
    return RasterOf(Image2)->Raster;
}

namespace {
QString GIniFileNameOverride;

// The user the program runs for: under sudo or pkexec the one who asked for it, not root.
uint InvokingUser()
{
    const uint Effective = ::geteuid();
    if (Effective != 0)
        return Effective;
    for (const char* Name : {"SUDO_UID", "PKEXEC_UID"}) {
        bool Ok = false;
        const uint Uid = qEnvironmentVariable(Name).toUInt(&Ok);
        if (Ok)
            return Uid;
    }
    return Effective;
}
} // namespace

QString TfScriblon::IniFileName(const QString& ExeName)
{
    const QFileInfo Exe(ExeName);
    const QString Beside = Exe.absolutePath() + QLatin1Char('/') + Exe.completeBaseName() + QStringLiteral(".ini");
    const QFileInfo Folder(Exe.absolutePath());
    // A new file goes beside the program only in a folder of the user's own: an installed
    // program run by root must not leave a file among the system's programs.
    if (QFileInfo::exists(Beside) || (Folder.isDir() && Folder.isWritable() && Folder.ownerId() == InvokingUser()))
        return Beside;
    // An installed program in a folder it cannot write: the user's configuration folder; a
    // relative XDG_CONFIG_HOME is ignored, as desktops do.
    QString Config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (Config.isEmpty() || QDir::isRelativePath(Config))
        Config = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(Config + QStringLiteral("/scriblon/scriblon.ini"));
}

QString TfScriblon::IniFileName()
{
    return GIniFileNameOverride.isEmpty() ? IniFileName(Application()->ExeName()) : GIniFileNameOverride;
}

void TfScriblon::SetIniFileNameOverride(const QString& FileName)
{
    GIniFileNameOverride = FileName;
}

void TfScriblon::FormCreate(TObject* /*Sender*/)
{
    QelStorage1->SetIniFile(IniFileName());
    // A remembered font that cannot be read is reported, and the window still comes up whole,
    // with whatever the storage could set.
    Application()->Dispatch([this] { QelStorage1->ReadIni(); });
    FSettings.ReadIni(QelStorage1->IniFile());
    Image2->SetSource(std::make_unique<TMonoRasterImage>(PictureRaster()));
    pText->SetAlign(alClient);
    eFont->SetText(FontDisplayName(mText->Font()));
    FontDialog1->SetFont(mText->Font());
    // A font the strip refuses (a remembered height far too large) is reported the same way;
    // the window still takes drops and shows its caption, and another font can be chosen.
    Application()->Dispatch([this] { BuildGlyphStrip(); });
    Image1->SetAlign(alClient);
    DragAcceptFiles(this, true);
    SetCaption(Application()->Title());
}

void TfScriblon::FormDestroy(TObject* /*Sender*/)
{
    // The configuration folder may not be there yet; when it cannot be made, the write says so.
    QDir().mkpath(QFileInfo(QelStorage1->IniFile()).absolutePath());
    QelStorage1->WriteIni();
    FSettings.WriteIni(QelStorage1->IniFile());
}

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
    // A width in characters depends on the cell: the picture is drawn again for the new font.
    if (FSource && !FSettings.IsDefault())
        DrawSourcePicture();
}

void TfScriblon::LoadPicture(const QString& FileName)
{
    // A file that cannot be read changes nothing; the picture is kept for the settings.
    auto Picture = std::make_unique<TPicture>();
    Picture->LoadFromFile(FileName);
    FSource = std::move(Picture);
    DrawSourcePicture();
}

void TfScriblon::DrawSourcePicture()
{
    struct TRepaint {
        TImage* Image;
        ~TRepaint() { Image->Invalidate(); }
    } Repaint{Image1};
    FArt.reset();
    TMonoRaster& Raster = PictureRaster();
    if (!FSource)
        return;
    const TGraphic* Graphic = FSource->Graphic();
    if (FSettings.IsDefault()) {
        // The picture at its own size, what it leaves transparent white.
        Raster.SetSize(FSource->Width(), FSource->Height());
        Raster.FillRect(0, 0, Raster.Width(), Raster.Height());
        if (Graphic != nullptr)
            Raster.Draw(*Graphic);
        return;
    }
    // The converter's own path, on the window's font: the same picture and text it gives.
    auto Art = std::make_unique<TConverter>(FSettings.ConvertOptions(), BuildStripData(*mText->Font()));
    if (Graphic != nullptr)
        Art->Load(*Graphic);
    Raster = Art->Picture();
    FArt = std::move(Art);
}

void TfScriblon::SetArtSettings(const TArtSettings& Value)
{
    if (Value == FSettings)
        return;
    FSettings = Value;
    DrawSourcePicture();
}

void TfScriblon::aSettingsExecute(TObject* /*Sender*/)
{
    TArtSettings Settings = FSettings;
    if (ExecuteSettingsDialog(Widget(), Settings))
        SetArtSettings(Settings);
}

void TfScriblon::aImageOpenExecute(TObject* /*Sender*/)
{
    if (!OpenPictureDialog1->Execute())
        return;
    LoadPicture(OpenPictureDialog1->FileName());
}

void TfScriblon::OpenPictures(const QStringList& FileNames)
{
    if (!FileNames.isEmpty())
        Application()->Dispatch([&] { LoadPicture(FileNames.constFirst()); });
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
    // Released however the loads end; the first failure ends the drop.
    struct TRelease {
        HDROP Drop;
        ~TRelease() { DragFinish(Drop); }
    } Release{Drop};
    QStringList Names;
    const int Count = DragQueryFileCount(Drop);
    for (int I = 0; I < Count; ++I)
        Names << DragQueryFile(Drop, I);
    for (const QString& Name : Names)
        LoadPicture(Name);
}

void TfScriblon::SetCommandsEnabled(bool Value)
{
    for (TAction* A : {aImageOpen, aImageConvert, aSettings, aInfo, aHelp})
        A->SetEnabled(Value);
    bFont->SetEnabled(Value);
    // While a run goes, "Stop" stands where "Translate to text" was.
    aImageConvert->SetVisible(Value);
    aImageStop->SetVisible(!Value);
    FStopKey->setEnabled(!Value);
    DragAcceptFiles(this, Value);
    // Half a translation is not worth saving.
    FSaveTextAction->setEnabled(Value);
}

void TfScriblon::aImageConvertExecute(TObject* /*Sender*/)
{
    if (FTranslating)
        return;
    FTranslating = true;
    FStopRequested = false;
    SetCommandsEnabled(false);
    // Keys typed while the window takes its events during the run would end up in the result.
    const bool WasReadOnly = mText->ReadOnly();
    mText->SetReadOnly(true);
    struct TRestore {
        TfScriblon* Form;
        bool ReadOnly;
        ~TRestore()
        {
            Form->FTranslating = false;
            Form->mText->SetReadOnly(ReadOnly);
            Form->SetCommandsEnabled(true);
        }
    } Restore{this, WasReadOnly};

    mText->Lines()->Clear();
    const int Charset = mText->Font()->Charset();
    TStrings* Lines = mText->Lines();
    // Lines go to the text box a turn of the event loop at a time, as one text with line breaks
    // (which the box takes as that many lines, in one edit): line by line, the box's bookkeeping
    // cost more than the matching.
    struct TPending {
        TStrings* Lines;
        QStringList Held;
        void Flush()
        {
            if (!Held.isEmpty())
                Lines->Add(Held.join(QLatin1Char('\n')));
            Held.clear();
        }
        ~TPending() { Flush(); } // the rows done stay, however the run ends
    } Pending{Lines, {}};
    QElapsedTimer Slice;
    Slice.start();
    const TLineSink Append = [&](const std::string& Line) { Pending.Held << CharsetDecode(Charset, Line); };
    // Between rows of cells the window gets its events, so a long translation does not freeze it.
    const TMatchProgress BetweenRows = [&](int, int) {
        if (Slice.elapsed() >= EventSliceMs) {
            Pending.Flush();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            Slice.restart();
        }
        return !FStopRequested;
    };
    if (FArt && FSettings.Tone)
        FArt->Translate(Append, BetweenRows); // with tone, the characters were picked as the picture was drawn
    else
        TranslatePicture(PictureRaster(), StripRaster(), FCellWidth, FCellHeight, Append, BetweenRows);
}

void TfScriblon::aImageStopExecute(TObject* /*Sender*/)
{
    if (FTranslating)
        FStopRequested = true;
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

// ---------------------------------------------------------------------------------------------
// The text box's own commands.

namespace {
TfScriblon::TAskFileName GSaveTextAsker;
} // namespace

void TfScriblon::SetSaveTextAsker(TAskFileName Asker)
{
    GSaveTextAsker = std::move(Asker);
}

void TfScriblon::CreateTextCommands()
{
    FSaveTextAction = new QAction(QString::fromUtf8(Texts::SSaveTextAs), this);
    FSaveTextAction->setShortcut(QKeySequence::Save);
    FSaveTextAction->setShortcutContext(Qt::WindowShortcut);
    connect(FSaveTextAction, &QAction::triggered, this,
            [this] { Application()->Dispatch([this] { SaveTextAsExecute(); }); });
    // On the window as well, so that its key works without the menu.
    Widget()->addAction(FSaveTextAction);

    FWrapLinesAction = new QAction(QString::fromUtf8(Texts::SWrapLines), this);
    FWrapLinesAction->setCheckable(true);
    FWrapLinesAction->setChecked(mText->WordWrap());
    connect(FWrapLinesAction, &QAction::toggled, this, [this](bool On) {
        Application()->Dispatch([this, On] { mText->SetWordWrap(On); });
    });

    QPlainTextEdit* Editor = mText->Editor();
    Editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Editor, &QWidget::customContextMenuRequested, this, [this, Editor](const QPoint& At) {
        Application()->Dispatch([&] {
            std::unique_ptr<QMenu> Menu(CreateTextMenu());
            // A scroll area reports the place in its text area's coordinates.
            Menu->exec(Editor->viewport()->mapToGlobal(At));
        });
    });
}

void TfScriblon::CreateKeyboardShortcuts()
{
    auto Add = [this](const QKeySequence& Keys, std::function<void()> Call) {
        auto* Shortcut = new QShortcut(Keys, Widget());
        Shortcut->setContext(Qt::WindowShortcut);
        connect(Shortcut, &QShortcut::activated, this, [Call] { Application()->Dispatch(Call); });
        return Shortcut;
    };
    // The actions run only when enabled, so the keys are held off with their commands.
    Add(QKeySequence(Qt::CTRL | Qt::Key_O), [this] { aImageOpen->Execute(); });
    Add(QKeySequence(Qt::CTRL | Qt::Key_Q), [this] {
        // A run in hand ends first: nobody is left to read its text.
        aImageStopExecute(nullptr);
        Widget()->close();
    });
    Add(QKeySequence(Qt::Key_F1), [this] { aHelp->Execute(); });
    // Escape is taken only while a run goes; otherwise it stays the focused control's.
    FStopKey = Add(QKeySequence(Qt::Key_Escape), [this] { aImageStop->Execute(); });
    FStopKey->setEnabled(false);
}

QMenu* TfScriblon::CreateTextMenu()
{
    QMenu* Menu = mText->Editor()->createStandardContextMenu();
    Menu->addSeparator();
    Menu->addAction(FSaveTextAction);
    FWrapLinesAction->setChecked(mText->WordWrap());
    Menu->addAction(FWrapLinesAction);
    return Menu;
}

void TfScriblon::SaveTextAsExecute()
{
    if (!FSaveTextAction->isEnabled())
        return;
    QString FileName;
    if (GSaveTextAsker) {
        FileName = GSaveTextAsker(FTextFileName);
    } else {
        // A name typed without an extension gets ".txt"; an existing file is confirmed first.
        QFileDialog Dialog(Widget(), QString::fromUtf8(Texts::SSaveTextTitle), FTextFileName,
                           QString::fromUtf8(Texts::SSaveTextFilter));
        Dialog.setAcceptMode(QFileDialog::AcceptSave);
        Dialog.setDefaultSuffix(QStringLiteral("txt"));
        if (Dialog.exec() == QDialog::Accepted && !Dialog.selectedFiles().isEmpty())
            FileName = Dialog.selectedFiles().constFirst();
    }
    if (FileName.isEmpty())
        return;
    SaveText(FileName);
}

void TfScriblon::SaveText(const QString& FileName)
{
    QStringList Lines;
    TStrings* Source = mText->Lines();
    for (int I = 0; I < Source->Count(); ++I)
        Lines << Source->Strings(I);
    SaveTextFile(FileName, Lines, mText->Font()->Charset());
    FTextFileName = FileName;
}

#pragma once
// The main window: the picture pane with the tool bar, the text pane with the font choice, and
// the preview band of the glyph strip along the bottom.

#include <QString>

#include <functional>
#include <memory>

#include "ActnMan.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "uArtSettings.h"
#include "uConverter.h"
#include "uMonoRaster.h"
#include "uTQelStorage.h"
#include "uTQelVersionDialog.h"

// An image control's picture that is a one-bit raster, shown through its own bytes.
class TMonoRasterImage : public TImageSource {
public:
    TMonoRasterImage() = default;
    explicit TMonoRasterImage(const TMonoRaster& ARaster) : Raster(ARaster) {}
    QImage Image() const override;
    TMonoRaster Raster;
};

class QAction;
class QShortcut;
class QMenu;

class TfScriblon : public TForm {
    Q_OBJECT
public:
    TSplitter* Splitter1 = nullptr;
    TImage* Image2 = nullptr;
    TPanel* pImage = nullptr;
    TImage* Image1 = nullptr;
    TPanel* Panel1 = nullptr;
    TActionToolBar* ActionToolBar1 = nullptr;
    TPanel* pText = nullptr;
    TLabel* Label1 = nullptr;
    TMemo* mText = nullptr;
    TEdit* eFont = nullptr;
    TButton* bFont = nullptr;
    TOpenPictureDialog* OpenPictureDialog1 = nullptr;
    TFontDialog* FontDialog1 = nullptr;
    TActionManager* ActionManager1 = nullptr;
    TAction* aImageOpen = nullptr;
    TAction* aImageConvert = nullptr;
    // Takes the place of aImageConvert while a translation runs.
    TAction* aImageStop = nullptr;
    TAction* aSettings = nullptr;
    TAction* aInfo = nullptr;
    TAction* aHelp = nullptr;
    TImageList* ImageList1 = nullptr;
    TQelStorage* QelStorage1 = nullptr;
    TQelVersionDialog* QelVersionDialog1 = nullptr;

    Q_INVOKABLE explicit TfScriblon(TComponent* AOwner);
    ~TfScriblon() override;

    Q_INVOKABLE void FormCreate(TObject* Sender);
    Q_INVOKABLE void FormDestroy(TObject* Sender);
    Q_INVOKABLE void FormResize(TObject* Sender);
    Q_INVOKABLE void bFontClick(TObject* Sender);
    Q_INVOKABLE void aImageOpenExecute(TObject* Sender);
    Q_INVOKABLE void aImageConvertExecute(TObject* Sender);
    // Ends the running translation after the row of cells in hand; the rows done stay.
    Q_INVOKABLE void aImageStopExecute(TObject* Sender);
    // The art settings dialog; a change is applied to the picture at once (not to the text).
    Q_INVOKABLE void aSettingsExecute(TObject* Sender);
    Q_INVOKABLE void aInfoExecute(TObject* Sender);
    Q_INVOKABLE void aHelpExecute(TObject* Sender);

    // The files of a drop, loaded one after another; the drop is released in every case.
    void FilesDropped(TWMDropFiles& Message);
    void LoadPicture(const QString& FileName);
    // The pictures named on the command line: the first is loaded as "Open image" loads it, and
    // a failure is shown as any command's is.
    void OpenPictures(const QStringList& FileNames);
    void BuildGlyphStrip();
    // "Name, size": the face name and the size in points at the font's pixels per inch.
    QString FontDisplayName(const TFont* Font) const;

    // The picture raster (shown by Image1) and the strip raster (shown by Image2).
    TMonoRaster& PictureRaster() const;
    TMonoRaster& StripRaster() const;
    int CellWidth() const { return FCellWidth; }
    int CellHeight() const { return FCellHeight; }
    bool Translating() const { return FTranslating; }
    const TArtSettings& ArtSettings() const { return FSettings; }
    // Takes new art settings and draws the picture again with them.
    void SetArtSettings(const TArtSettings& Value);

    void WMDropFiles(TWMDropFiles& Message) override;

    // The text box's context menu: the platform's own entries, then "Save text as…" and
    // "Wrap lines". The caller owns the menu.
    QMenu* CreateTextMenu();
    QAction* SaveTextAction() const { return FSaveTextAction; }
    QAction* WrapLinesAction() const { return FWrapLinesAction; }
    // Asks where to save the text box's lines and saves them there (Ctrl+S).
    void SaveTextAsExecute();
    // The lines as plain text in the code page of the text box's font.
    void SaveText(const QString& FileName);
    // Asks for the file to save the text in, starting from Suggested; an empty name cancels.
    // Tests replace it; an empty function restores the file dialog.
    using TAskFileName = std::function<QString(const QString& Suggested)>;
    static void SetSaveTextAsker(TAskFileName Asker);
    // The INI file that remembers the font: beside the executable ExeName, named after it with
    // ".ini", when that file exists or the folder can be written and belongs to the user the
    // program runs for (under sudo or pkexec, the user who asked); otherwise
    // scriblon/scriblon.ini in the user's configuration folder ($XDG_CONFIG_HOME, or ~/.config).
    static QString IniFileName(const QString& ExeName);
    // The INI file of the running program: the one above for the executable, or the one that
    // SetIniFileNameOverride gave.
    static QString IniFileName();
    // Gives every main window created from now on this INI file, so that tests keep their files
    // in a folder of their own; an empty name restores the default.
    static void SetIniFileNameOverride(const QString& FileName);

private:
    // Reads the form description and finds the components by name.
    void ReadComponents();
    void FillImageList();
    // Commands that change the rasters are held off while a translation runs.
    void SetCommandsEnabled(bool Value);
    // The text box's own commands: its context menu's entries and the save key.
    void CreateTextCommands();
    // The keys of this desktop beside the access keys: Ctrl+O opens a picture, Ctrl+Q closes the
    // window as its close box does, F1 shows the help. None of them is a key of the text box.
    void CreateKeyboardShortcuts();
    QAction* FSaveTextAction = nullptr;
    QAction* FWrapLinesAction = nullptr;
    QShortcut* FStopKey = nullptr;
    QString FTextFileName;

    // Draws the last loaded picture into the picture raster: as it is at the default settings,
    // otherwise through the converter's art path (kept for the translation).
    void DrawSourcePicture();
    TArtSettings FSettings;
    std::unique_ptr<TPicture> FSource;
    std::unique_ptr<TConverter> FArt;

    int FCellWidth = 0;
    int FCellHeight = 0;
    bool FTranslating = false;
    bool FStopRequested = false;
};

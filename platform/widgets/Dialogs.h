#pragma once
// The font dialog and the picture open dialog. Each runs through an executor that tests may
// replace, so that no modal loop is needed to drive them.

#include <QDialog>
#include <QFlags>
#include <QString>

#include <functional>

#include "Classes.h"
#include "GraphicsGui.h"

class TFontDialog : public TComponent {
    Q_OBJECT
public:
    enum TFontDialogOption {
        fdAnsiOnly = 0x1,
        fdTrueTypeOnly = 0x2,
        fdEffects = 0x4,          // underline, strikeout and colour can be chosen
        fdFixedPitchOnly = 0x8,   // only fixed-pitch families are listed
        fdNoFaceSel = 0x10,
        fdNoSizeSel = 0x20,
        fdNoStyleSel = 0x40,
        fdForceFontExist = 0x80,
    };
    Q_DECLARE_FLAGS(TFontDialogOptions, TFontDialogOption)
    Q_FLAG(TFontDialogOptions)
    Q_PROPERTY(TFont* Font READ Font WRITE SetFont)
    Q_PROPERTY(TFontDialogOptions Options READ Options WRITE SetOptions)

    // Shows the dialog for Dialog; returns whether the user accepted, Dialog's font then holding
    // the choice.
    using TExecutor = std::function<bool(TFontDialog& Dialog)>;

    Q_INVOKABLE explicit TFontDialog(TComponent* AOwner);
    TFont* Font() const { return FFont; }
    // Copies the given font's attributes.
    void SetFont(TFont* Value) { FFont->Assign(Value); }
    TFontDialogOptions Options() const { return FOptions; }
    void SetOptions(TFontDialogOptions Value) { FOptions = Value; }

    // Runs the dialog; the font changes only when the user accepts.
    bool Execute();
    // Replaces the modal dialog (an empty function restores it); returns the one it replaced.
    static TExecutor SetExecutor(TExecutor Executor);
    // The real dialog.
    static bool ShowModalDialog(TFontDialog& Dialog);

private:
    TFont* FFont;
    TFontDialogOptions FOptions;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TFontDialog::TFontDialogOptions)

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;

// The font dialog's window: family, size, style, effects (underline, strikeout, colour) and
// script, with a sample drawn as chosen. Built from a font; GetFont writes the choice back.
class TFontDialogBox : public QDialog {
    Q_OBJECT
public:
    TFontDialogBox(const TFont& Font, TFontDialog::TFontDialogOptions Options, QWidget* Parent = nullptr);
    // Writes the choice into Font: family, size, style and script; the colour and the effects
    // only when the dialog offers them.
    void GetFont(TFont& Font) const;
    // The colour chosen, as the colour button would set it.
    void SetColor(TColor Color);

    QListWidget* Families() const { return FFamilies; }
    QSpinBox* SizeBox() const { return FSize; }
    QComboBox* Scripts() const { return FScripts; }
    QCheckBox* Underline() const { return FUnderline; }
    QCheckBox* StrikeOut() const { return FStrikeOut; }
    QLabel* Sample() const { return FSample; }

private:
    void UpdateSample();

    TFontDialog::TFontDialogOptions FOptions;
    TFont* FStart;
    TColor FColor;
    QListWidget* FFamilies;
    QSpinBox* FSize;
    QCheckBox* FBold;
    QCheckBox* FItalic;
    QCheckBox* FUnderline;
    QCheckBox* FStrikeOut;
    QPushButton* FColorButton;
    QComboBox* FScripts;
    QLabel* FSample;
};

class TOpenPictureDialog : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString Filter READ Filter WRITE SetFilter)
    Q_PROPERTY(int FilterIndex READ FilterIndex WRITE SetFilterIndex)
    Q_PROPERTY(QString InitialDir READ InitialDir WRITE SetInitialDir)
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
public:
    using TExecutor = std::function<bool(TOpenPictureDialog& Dialog)>;

    // The filter is built from the registered picture formats.
    Q_INVOKABLE explicit TOpenPictureDialog(TComponent* AOwner);
    QString FileName() const { return FFileName; }
    void SetFileName(const QString& Value) { FFileName = Value; }
    QString Filter() const { return FFilter; }
    void SetFilter(const QString& Value) { FFilter = Value; }
    int FilterIndex() const { return FFilterIndex; }
    void SetFilterIndex(int Value) { FFilterIndex = Value; }
    QString InitialDir() const { return FInitialDir; }
    void SetInitialDir(const QString& Value) { FInitialDir = Value; }
    QString Title() const { return FTitle; }
    void SetTitle(const QString& Value) { FTitle = Value; }

    // Runs the dialog; FileName keeps the confirmed name. A typed name need not exist.
    bool Execute();
    static TExecutor SetExecutor(TExecutor Executor);
    static bool ShowModalDialog(TOpenPictureDialog& Dialog);

private:
    QString FFileName;
    QString FFilter;
    int FFilterIndex = 1;
    QString FInitialDir;
    QString FTitle;
};

// A "Description|pattern;pattern|..." filter as Qt's name filters ("Description (*.a *.b)"), in
// order; a description's own parenthesised patterns give way to the real ones.
QStringList FilterToNameFilters(const QString& Filter);

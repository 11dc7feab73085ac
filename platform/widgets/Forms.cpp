/*
 * Connects the form classes to Qt. The application object is made on first call to Application()
 * and deleted by a Qt post routine. Calls made through Dispatch pass failures to HandleException,
 * which shows them in message boxes unless OnException is set. TCustomForm keeps a top-level
 * QWidget in step with the form's caption, border style, size constraints, position and
 * visibility, and runs ShowModal in a nested QEventLoop that SetModalResult, Close, Escape or a
 * hide ends. RegisterControlClasses makes the control classes and cursor names known to the form
 * reader.
 */
#include "Forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPalette>
#include <QScreen>
#include <QShowEvent>

#include "ActnMan.h"
#include "Consts.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "FormReader.h"
#include "GraphicsGui.h"
#include "StdCtrls.h"

namespace {
// Set by the TApplication constructor and cleared by its destructor only while it still points at
// that object.
TApplication* GApplication = nullptr;
// When set, MessageBox returns its answer instead of showing a QMessageBox.
TApplication::TMessageBoxFunc GMessageBoxFunc;

// Controls dispatch through the platform's one point; what fails there reaches the application
// object, made on first use as everywhere else.
void HandleDispatchException(const std::exception& E) { Application()->HandleException(Application(), E); }
// The comma expression runs the registration during static initialisation; the bool exists only to
// carry it.
[[maybe_unused]] const bool GDispatchHandlerSet = (SetDispatchExceptionHandler(&HandleDispatchException), true);

// System colours as the widgets draw them: a theme's own palettes for text boxes and buttons
// are known to the widgets' application only.
QPalette WidgetPalette(TPaletteKind Kind)
{
    // Without a QApplication the per-widget palettes are not available, so the GUI application's
    // palette is used, or a default palette when there is no GUI application either.
    if (QApplication::instance() == nullptr)
        return QGuiApplication::instance() != nullptr ? QGuiApplication::palette() : QPalette();
    switch (Kind) {
    case TPaletteKind::pkTextBox: return QApplication::palette("QPlainTextEdit");
    case TPaletteKind::pkButton: return QApplication::palette("QPushButton");
    default: return QApplication::palette();
    }
}
[[maybe_unused]] const bool GPaletteSourceSet = (SetSystemPaletteSource(&WidgetPalette), true);
} // namespace

TApplication* Application()
{
    if (GApplication == nullptr) {
        // The constructor stores the new object in GApplication, so the pointer from new need not
        // be kept here.
        new TApplication(nullptr);
        // The application object outlives every window; it goes with Qt's application.
        qAddPostRoutine([] {
            delete GApplication;
        });
    }
    return GApplication;
}

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner)
{
    GApplication = this;
    FTitle = QCoreApplication::applicationName();
}

TApplication::~TApplication()
{
    DestroyComponents();
    // Another TApplication made later may have taken over GApplication; it is left as it is.
    if (GApplication == this)
        GApplication = nullptr;
}

void TApplication::SetTitle(const QString& Value)
{
    FTitle = Value;
    // The name only: a display name would be appended by Qt to every window's title, and each
    // window and message box shows exactly its own caption.
    QCoreApplication::setApplicationName(Value);
}

QString TApplication::ExeName() const
{
    return QCoreApplication::applicationFilePath();
}

void TApplication::SetIcon(const QIcon& Value)
{
    FIcon = Value;
    QApplication::setWindowIcon(Value);
}

void TApplication::Notification(TComponent* AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    // Clearing the pointer keeps Run, MessageBox and Close from using a main form that has gone.
    if (Operation == opRemove && AComponent == FMainForm)
        FMainForm = nullptr;
}

// With no main form no event loop runs. Otherwise exec returns once Terminate calls quit, and the
// owned forms are then destroyed inside Dispatch so that failures in their destroy handlers still
// reach HandleException.
void TApplication::Run()
{
    FTerminated = false;
    if (FMainForm != nullptr) {
        Dispatch([&] { FMainForm->Show(); });
        QApplication::exec();
    }
    FTerminated = true;
    // The forms go while Qt is still there; their destroy handlers may still report errors.
    Dispatch([&] { DestroyComponents(); });
}

void TApplication::Terminate()
{
    FTerminated = true;
    QCoreApplication::quit();
}

void TApplication::ProcessMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool TApplication::Dispatch(const std::function<void()>& Call) noexcept
{
    return DispatchCall(Call);
}

void TApplication::HandleException(TObject* Sender, const std::exception& E) noexcept
{
    try {
        // The catch keeps the noexcept promise even when OnException or the message box throws.
        if (OnException)
            OnException(Sender, E);
        else
            ShowException(E);
    } catch (...) {
        // A failing error handler has nobody left to tell.
    }
}

void TApplication::ShowException(const std::exception& E)
{
    MessageBox(QString::fromUtf8(E.what()), FTitle, MB_OK | MB_ICONERROR);
}

void TApplication::SetMessageBoxFunc(TMessageBoxFunc Func)
{
    GMessageBoxFunc = std::move(Func);
}

int TApplication::MessageBox(const QString& Text, const QString& Caption, int Flags)
{
    if (GMessageBoxFunc)
        return GMessageBoxFunc(Text, Caption, Flags);
    QMessageBox Box;
    Box.setWindowTitle(Caption);
    Box.setText(Text);
    // The high nibble of Flags picks the icon and the low nibble picks the buttons, so MB_YESNO |
    // MB_ICONQUESTION gives a question icon with Yes and No. An unknown icon value gives no icon,
    // and an unknown button value gives a single OK button.
    switch (Flags & 0xF0) {
    case MB_ICONERROR: Box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: Box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: Box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: Box.setIcon(QMessageBox::Information); break;
    default: Box.setIcon(QMessageBox::NoIcon); break;
    }
    switch (Flags & 0x0F) {
    case MB_OKCANCEL: Box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MB_YESNO: Box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    default: Box.setStandardButtons(QMessageBox::Ok); break;
    }
    // The box gets the main form as its parent only while that form is on screen.
    if (FMainForm != nullptr && FMainForm->Widget() != nullptr && FMainForm->Widget()->isVisible())
        Box.setParent(FMainForm->Widget(), Qt::Dialog);
    // Any result other than Cancel, Yes or No, including Ok, comes back as IDOK.
    switch (Box.exec()) {
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDOK;
    }
}

// ---------------------------------------------------------------------------------------------
TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner)
{
    SetColor(clBtnFace);
    TControl::SetVisible(false);
    FWidget->setWindowTitle(QString());
    // Closing the window must not delete the widget under the form object; WidgetEvent sends the
    // close to Close instead.
    FWidget->setAttribute(Qt::WA_DeleteOnClose, false);
    ApplyFrameStyle();
}

TCustomForm::~TCustomForm()
{
    // A form destroyed while shown modally ends its modal loop first.
    if (FModalLoop != nullptr)
        FModalLoop->quit();
    BeforeDestruction();
    // The controls go first, while the form and its other components are still whole.
    Destroying();
    // The loop ends only because each deleted control leaves FControls, deleting from the back.
    while (!FControls.empty())
        delete FControls.back();
}

void TCustomForm::BeforeDestruction()
{
    // OnDestroy fires only for a form whose AfterConstruction ran, and at most once, however many
    // times this is called.
    if (!FCreated || FDestroyHandled)
        return;
    FDestroyHandled = true;
    const TNotifyEvent Handler = FOnDestroy;
    Application()->Dispatch([&] { Handler(this); });
}

void TCustomForm::AfterConstruction()
{
    // Layout first, then OnCreate, then Resize, each handler run through Dispatch so that a
    // failure is reported and the next step still runs.
    Realign();
    FCreated = true;
    const TNotifyEvent Handler = FOnCreate;
    Application()->Dispatch([&] { Handler(this); });
    Application()->Dispatch([&] { Resize(); });
}

void TCustomForm::ThrowComponentNotFound(const char* Name)
{
    throw EComponentError(Format(Consts::SComponentNotFound, Name));
}

void TCustomForm::ReadFormDescription(const QString& ResourcePath)
{
    // The form is laid out once, after every component has its design values.
    DisableAlign();
    // The guard turns alignment back on even when reading the description throws.
    struct TEnable {
        TCustomForm* Form;
        ~TEnable() { Form->EnableAlign(); }
    } Enable{this};
    ReadFormResource(this, ResourcePath);
}

void RegisterControlClasses()
{
    // The static initialiser runs the registration once, however often this is called.
    static const bool Done = [] {
        RegisterClasses<TForm, TPanel, TSplitter, TImage, TBevel, TLabel, TEdit, TMemo, TButton,
                        TGroupBox, TAction, TActionManager, TImageList, TActionToolBar,
                        TFontDialog, TOpenPictureDialog>();
        const std::pair<const char*, int> Cursors[] = {
            {"crDefault", crDefault}, {"crArrow", crArrow}, {"crCross", crCross},
            {"crIBeam", crIBeam}, {"crSizeNS", crSizeNS}, {"crSizeWE", crSizeWE},
            {"crHourGlass", crHourGlass}, {"crHSplit", crHSplit}, {"crVSplit", crVSplit},
            {"crNo", crNo}, {"crHandPoint", crHandPoint}, {"crSizeAll", crSizeAll},
        };
        // The cursor names become integer constants, so a description can write Cursor =
        // crHandPoint.
        for (const auto& [Name, Value] : Cursors)
            RegisterIntegerConst(QString::fromLatin1(Name), Value);
        return true;
    }();
    (void)Done;
}

void TCustomForm::SetText(const QString& Value)
{
    TWinControl::SetText(Value);
    if (FWidget)
        FWidget->setWindowTitle(Value);
}

void TCustomForm::SetBorderStyle(TFormBorderStyle Value)
{
    FBorderStyle = Value;
    ApplyFrameStyle();
}

void TCustomForm::ApplyFrameStyle()
{
    if (!FWidget)
        return;
    Qt::WindowFlags Flags = Qt::Window;
    switch (FBorderStyle) {
    case bsNone: Flags |= Qt::FramelessWindowHint; break;
    case bsDialog:
        // A dialog border replaces the flags entirely; the tool styles become Qt tool windows, and
        // the other styles keep a normal framed window.
        Flags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
        break;
    case bsToolWindow:
    case bsSizeToolWin: Flags = Qt::Tool; break;
    default: break;
    }
    // setWindowFlags hides a visible widget, so it is shown again afterwards.
    const bool WasVisible = FWidget->isVisible();
    FWidget->setWindowFlags(Flags);
    ApplySizeHints();
    if (WasVisible)
        FWidget->show();
}

void TCustomForm::ApplySizeHints()
{
    if (!FWidget || !FWidget->isWindow())
        return;
    // A dialog is pinned to its current size. Other styles take the constraints, where a maximum
    // of 0 means unbounded.
    if (FBorderStyle == bsDialog) {
        FWidget->setFixedSize(Width(), Height());
        return;
    }
    const TSizeConstraints* C = Constraints();
    FWidget->setMinimumSize(C->MinWidth(), C->MinHeight());
    FWidget->setMaximumSize(C->MaxWidth() > 0 ? C->MaxWidth() : QWIDGETSIZE_MAX,
                            C->MaxHeight() > 0 ? C->MaxHeight() : QWIDGETSIZE_MAX);
}

void TCustomForm::PlaceWindow()
{
    QWidget* Anchor = nullptr;
    // Centring on a form uses the owner form, or else the main form when this is not the main
    // form.
    if (FPosition == poMainFormCenter || FPosition == poOwnerFormCenter) {
        if (auto* OwnerForm = qobject_cast<TCustomForm*>(Owner()))
            Anchor = OwnerForm->Widget();
        if (Anchor == nullptr && Application()->MainForm() != nullptr &&
            Application()->MainForm() != this)
            Anchor = Application()->MainForm()->Widget();
    }
    // Other positions, and form-centred ones with no form to centre on, keep the current bounds.
    if (FPosition != poScreenCenter && FPosition != poDesktopCenter && Anchor == nullptr)
        return;
    QRect Area;
    // A hidden anchor falls back to the primary screen. On a 1920x1080 area a 400x300 form goes to
    // x = 760, y = 390.
    if (Anchor != nullptr && Anchor->isVisible())
        Area = Anchor->geometry();
    else if (QScreen* S = QGuiApplication::primaryScreen())
        Area = S->availableGeometry();
    if (Area.isValid())
        SetBounds(Area.x() + (Area.width() - Width()) / 2, Area.y() + (Area.height() - Height()) / 2,
                  Width(), Height());
}

void TCustomForm::SetVisible(bool Value)
{
    TControl::SetVisible(Value);
    if (!FWidget)
        return;
    // Placement happens only when the form becomes visible, so showing an already visible form
    // does not move it.
    if (Value && !FWidget->isVisible()) {
        PlaceWindow();
        FWidget->show();
        FWidget->raise();
    } else if (!Value) {
        FWidget->hide();
    }
}

void TCustomForm::SetModalResult(TModalResult Value)
{
    FModalResult = Value;
    if (Value != mrNone && FModalLoop != nullptr)
        FModalLoop->quit();
}

TModalResult TCustomForm::ShowModal()
{
    // A form already running modally, or one without a widget, cannot start another modal loop.
    if (FModalLoop != nullptr || !FWidget)
        throw EInvalidOperation(Consts::SCannotShowModal);
    FModalResult = mrNone;
    FWidget->setWindowModality(Qt::ApplicationModal);
    QEventLoop Loop;
    FModalLoop = &Loop;
    // The guard clears the loop pointer, hides the form and drops modality on every exit,
    // including exceptions. Because the pointer is cleared first, that hide does not set mrCancel.
    struct TEnd {
        TCustomForm* Form;
        ~TEnd()
        {
            Form->FModalLoop = nullptr;
            if (Form->FWidget) {
                Form->SetVisible(false);
                Form->FWidget->setWindowModality(Qt::NonModal);
            }
        }
    } End{this};
    SetVisible(true);
    // The loop is entered again if it quit while no result was set.
    while (FModalResult == mrNone)
        Loop.exec();
    return FModalResult;
}

void TCustomForm::Close()
{
    if (FModalLoop != nullptr) {
        // A modal form closes by getting mrCancel, which ends ShowModal; the window is hidden
        // there.
        SetModalResult(mrCancel);
        return;
    }
    SetVisible(false);
    if (Application()->MainForm() == this)
        Application()->Terminate();
}

bool TCustomForm::WidgetEvent(QEvent* Event)
{
    switch (Event->type()) {
    case QEvent::Show:
        // Only shows started by the program fire OnShow, not ones coming from the window system.
        if (!static_cast<QShowEvent*>(Event)->spontaneous())
            FOnShow(this);
        break;
    case QEvent::Close:
        // Ignoring the event leaves the window to Close, which hides it or ends the modal loop.
        Event->ignore();
        Close();
        return true;
    case QEvent::KeyPress:
        // Escape that no control took (a Cancel button's shortcut comes first) closes a modal
        // form, as dialogs on the desktop do.
        if (static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape &&
            static_cast<QKeyEvent*>(Event)->modifiers() == Qt::NoModifier && FModalLoop != nullptr) {
            Close();
            return true;
        }
        break;
    case QEvent::Hide:
        // Hiding a modal form by code without a result counts as Cancel, so ShowModal returns.
        if (!static_cast<QHideEvent*>(Event)->spontaneous() && FModalLoop != nullptr &&
            FModalResult == mrNone)
            SetModalResult(mrCancel);
        break;
    default:
        break;
    }
    // Every event, including ones handled above without returning, also goes to the base class.
    return TWinControl::WidgetEvent(Event);
}

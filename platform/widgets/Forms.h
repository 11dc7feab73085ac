#pragma once
// Forms and the application object. Every call from Qt into the program's handlers passes through
// TApplication::Dispatch, which stops every exception there and hands it to HandleException: no
// exception ever crosses Qt's event loop.

#include <QEventLoop>
#include <QIcon>
#include <QPointer>

#include <exception>
#include <functional>

#include "Controls.h"

class TCustomForm;

// Message box flags and answers, by the toolkit's numbers.
inline constexpr int MB_OK = 0x0000;
inline constexpr int MB_OKCANCEL = 0x0001;
inline constexpr int MB_YESNO = 0x0004;
inline constexpr int MB_ICONERROR = 0x0010;
inline constexpr int MB_ICONQUESTION = 0x0020;
inline constexpr int MB_ICONWARNING = 0x0030;
inline constexpr int MB_ICONINFORMATION = 0x0040;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Modal results.
using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;

class TApplication : public TComponent {
    Q_OBJECT
public:
    using TExceptionEvent = std::function<void(TObject* Sender, const std::exception& E)>;
    using TMessageBoxFunc =
        std::function<int(const QString& Text, const QString& Caption, int Flags)>;

    explicit TApplication(TComponent* AOwner = nullptr);
    ~TApplication() override;

    void Initialize() {}
    QString Title() const { return FTitle; }
    void SetTitle(const QString& Value);
    // The full path of the running executable.
    QString ExeName() const;
    QIcon Icon() const { return FIcon; }
    void SetIcon(const QIcon& Value);

    TCustomForm* MainForm() const { return FMainForm; }
    // Creates a form owned by the application; the first one becomes the main form.
    template <typename T>
    void CreateForm(T*& Reference)
    {
        Reference = new T(this);
        if (FMainForm == nullptr)
            FMainForm = Reference;
    }
    // Shows the main form and runs the message loop until it closes; then frees the forms.
    void Run();
    void Terminate();
    bool Terminated() const { return FTerminated; }
    // Handles the events that are waiting, then returns.
    void ProcessMessages();

    // Calls Call; an exception it raises goes to HandleException and stops here. Returns whether
    // Call ran to its end, so that the caller can end an event whose handler failed.
    bool Dispatch(const std::function<void()>& Call) noexcept;
    // OnException when set, else ShowException.
    void HandleException(TObject* Sender, const std::exception& E) noexcept;
    // The exception's text in a message box titled with the title.
    void ShowException(const std::exception& E);
    TExceptionEvent OnException;

    // A modal message box; returns the button chosen (IDOK ...).
    int MessageBox(const QString& Text, const QString& Caption, int Flags = MB_OK);
    // Replaces the message box, for a recorder in tests; an empty function restores it.
    static void SetMessageBoxFunc(TMessageBoxFunc Func);

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    QString FTitle;
    QIcon FIcon;
    TCustomForm* FMainForm = nullptr;
    bool FTerminated = false;
};

// The process's application object, created on first use.
TApplication* Application();

class TCustomForm : public TWinControl {
    Q_OBJECT
public:
    enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
    Q_ENUM(TFormBorderStyle)
    enum TPosition {
        poDesigned,
        poDefault,
        poDefaultPosOnly,
        poDefaultSizeOnly,
        poScreenCenter,
        poDesktopCenter,
        poMainFormCenter,
        poOwnerFormCenter
    };
    Q_ENUM(TPosition)

    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int ClientWidth READ ClientWidth WRITE SetClientWidth)
    Q_PROPERTY(int ClientHeight READ ClientHeight WRITE SetClientHeight)
    Q_PROPERTY(TFormBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(TPosition Position READ Position WRITE SetPosition)
    Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)
    Q_PROPERTY(TNotifyEvent OnCreate READ OnCreate WRITE SetOnCreate)
    Q_PROPERTY(TNotifyEvent OnDestroy READ OnDestroy WRITE SetOnDestroy)
    Q_PROPERTY(TNotifyEvent OnShow READ OnShow WRITE SetOnShow)

public:
    explicit TCustomForm(TComponent* AOwner);
    // Frees the controls, then the form. A form class with a destructor of its own calls
    // BeforeDestruction first in it, so that OnDestroy meets the whole form.
    ~TCustomForm() override;
    // Runs OnDestroy once (its failure goes to the application's handler).
    void BeforeDestruction();

    bool HandleAllocated() const override { return FWidget; }
    void SetVisible(bool Value) override;
    void SetText(const QString& Value) override;

    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle Value);
    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition Value) { FPosition = Value; }
    TModalResult ModalResult() const { return FModalResult; }
    // A result other than mrNone ends ShowModal.
    void SetModalResult(TModalResult Value);

    TNotifyEvent OnCreate() const { return FOnCreate; }
    void SetOnCreate(const TNotifyEvent& Value) { FOnCreate = Value; }
    TNotifyEvent OnDestroy() const { return FOnDestroy; }
    void SetOnDestroy(const TNotifyEvent& Value) { FOnDestroy = Value; }
    TNotifyEvent OnShow() const { return FOnShow; }
    void SetOnShow(const TNotifyEvent& Value) { FOnShow = Value; }

    // Shows the form above the others, takes all input until ModalResult is set or the form is
    // closed (mrCancel), hides it and returns the result.
    TModalResult ShowModal();
    bool Modal() const { return FModalLoop != nullptr; }
    // Closes the form: a modal one ends with mrCancel, the main form ends the application.
    void Close();

    // Reads the form's description (a Qt resource or file) into this form and its components.
    void ReadFormDescription(const QString& ResourcePath);
    // The component named Name, of class T, that the description made; a description without it
    // is broken.
    template <typename T>
    T* Part(const char* Name)
    {
        T* C = qobject_cast<T*>(FindComponent(QString::fromLatin1(Name)));
        if (C == nullptr)
            ThrowComponentNotFound(Name);
        return C;
    }

private:
    [[noreturn]] static void ThrowComponentNotFound(const char* Name);

protected:
    // The end of construction, called by the most derived constructor: lays the form out, runs
    // OnCreate (its failure goes to the application's handler; the form is still made), then
    // gives the form its first resize.
    void AfterConstruction();
    bool WidgetEvent(QEvent* Event) override;
    void ApplyFrameStyle();
    // A dialog's border has a fixed size; other windows keep to their constraints.
    void ApplySizeHints() override;

private:
    void PlaceWindow();

    TFormBorderStyle FBorderStyle = bsSizeable;
    TPosition FPosition = poDesigned;
    TModalResult FModalResult = mrNone;
    QEventLoop* FModalLoop = nullptr;
    bool FCreated = false;
    bool FDestroyHandled = false;
    TNotifyEvent FOnCreate;
    TNotifyEvent FOnDestroy;
    TNotifyEvent FOnShow;
};

class TForm : public TCustomForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TForm(TComponent* AOwner) : TCustomForm(AOwner) {}
};

// Registers the control classes and the integer names (colours, cursors, character sets) that
// form descriptions use. Safe to call more than once.
void RegisterControlClasses();

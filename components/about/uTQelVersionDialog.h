#pragma once
// The About box as a component: it reads chosen items of the running executable's version
// information, pairs each with a caption of its own and shows them, with a title, a picture, a
// web link and a mail link, in the modal form TfAbout that Execute creates, shows and destroys.

#include <QString>

#include <array>
#include <functional>

#include "Classes.h"
#include "Graphics.h"

class TfAbout;

class TQelVersionDialog : public TComponent {
    Q_OBJECT
public:
    // The version items, in the order of the rows of the About box.
    enum class TQelVersionInfo {
        viCompanyName,
        viFileDescription,
        viFileVersion,
        viInternalName,
        viLegalCopyright,
        viLegalTradeMarks,
        viOriginalFileName,
        viProductName,
        viProductVersion,
        viComments
    };
    Q_ENUM(TQelVersionInfo)
    // Sets of items: bit n stands for the n-th item.
    enum TQelVersionInfoMember : unsigned {
        viCompanyName = 1u << 0,
        viFileDescription = 1u << 1,
        viFileVersion = 1u << 2,
        viInternalName = 1u << 3,
        viLegalCopyright = 1u << 4,
        viLegalTradeMarks = 1u << 5,
        viOriginalFileName = 1u << 6,
        viProductName = 1u << 7,
        viProductVersion = 1u << 8,
        viComments = 1u << 9
    };
    Q_DECLARE_FLAGS(TQelVersionInfoSet, TQelVersionInfoMember)
    Q_FLAG(TQelVersionInfoSet)
    enum TQelVILanguage { vilEnglishUSA };
    Q_ENUM(TQelVILanguage)

    static constexpr int ItemCount = 10;

    Q_PROPERTY(TQelVersionInfoSet VersionInfo READ VersionInfo WRITE SetVersionInfo)
    Q_PROPERTY(QString CompanyNameCaption READ CompanyNameCaption WRITE SetCompanyNameCaption)
    Q_PROPERTY(QString FileDescriptionCaption READ FileDescriptionCaption WRITE SetFileDescriptionCaption)
    Q_PROPERTY(QString FileVersionCaption READ FileVersionCaption WRITE SetFileVersionCaption)
    Q_PROPERTY(QString InternalNameCaption READ InternalNameCaption WRITE SetInternalNameCaption)
    Q_PROPERTY(QString LegalCopyrightCaption READ LegalCopyrightCaption WRITE SetLegalCopyrightCaption)
    Q_PROPERTY(QString LegalTradeMarksCaption READ LegalTradeMarksCaption WRITE SetLegalTradeMarksCaption)
    Q_PROPERTY(QString OriginalFileNameCaption READ OriginalFileNameCaption WRITE SetOriginalFileNameCaption)
    Q_PROPERTY(QString ProductNameCaption READ ProductNameCaption WRITE SetProductNameCaption)
    Q_PROPERTY(QString ProductVersionCaption READ ProductVersionCaption WRITE SetProductVersionCaption)
    Q_PROPERTY(QString CommentsCaption READ CommentsCaption WRITE SetCommentsCaption)
    Q_PROPERTY(TQelVILanguage Language READ Language WRITE SetLanguage)
    Q_PROPERTY(QString AboutDlgCaption READ AboutDlgCaption WRITE SetAboutDlgCaption)
    Q_PROPERTY(QString DlgVersionPageCaption READ DlgVersionPageCaption WRITE SetDlgVersionPageCaption)
    Q_PROPERTY(TFont* DlgFont READ DlgFont WRITE SetDlgFont)
    Q_PROPERTY(TPicture* Picture READ Picture WRITE SetPicture)
    Q_PROPERTY(bool PictureShowBorder READ PictureShowBorder WRITE SetPictureShowBorder)
    Q_PROPERTY(int DialogWidth READ DialogWidth WRITE SetDialogWidth)
    Q_PROPERTY(int DialogHeight READ DialogHeight WRITE SetDialogHeight)
    Q_PROPERTY(QString Link READ Link WRITE SetLink)
    Q_PROPERTY(QString LinkText READ LinkText WRITE SetLinkText)
    Q_PROPERTY(QString LinkCaption READ LinkCaption WRITE SetLinkCaption)
    Q_PROPERTY(bool LinkVisible READ LinkVisible WRITE SetLinkVisible)
    Q_PROPERTY(QString Mail READ Mail WRITE SetMail)
    Q_PROPERTY(QString MailText READ MailText WRITE SetMailText)
    Q_PROPERTY(QString MailCaption READ MailCaption WRITE SetMailCaption)
    // Stored defaults for a writer of form descriptions: these two are written only when they
    // differ; VersionInfo, Language, DialogWidth and DialogHeight have none and are always
    // written; strings are written when not empty.
    Q_CLASSINFO("Default.PictureShowBorder", "True")
    Q_CLASSINFO("Default.LinkVisible", "False")

public:
    Q_INVOKABLE explicit TQelVersionDialog(TComponent* AOwner);
    ~TQelVersionDialog() override;

    // Reads the version information anew and shows it in the About box; returns once the user
    // has closed the box, which is destroyed however the showing ends.
    void Execute();

    TQelVersionInfoSet VersionInfo() const { return FVersionInfo; }
    void SetVersionInfo(TQelVersionInfoSet Value) { FVersionInfo = Value; }
    QString CompanyNameCaption() const { return FCompanyNameCaption; }
    void SetCompanyNameCaption(const QString& Value) { FCompanyNameCaption = Value; }
    QString FileDescriptionCaption() const { return FFileDescriptionCaption; }
    void SetFileDescriptionCaption(const QString& Value) { FFileDescriptionCaption = Value; }
    QString FileVersionCaption() const { return FFileVersionCaption; }
    void SetFileVersionCaption(const QString& Value) { FFileVersionCaption = Value; }
    QString InternalNameCaption() const { return FInternalNameCaption; }
    void SetInternalNameCaption(const QString& Value) { FInternalNameCaption = Value; }
    QString LegalCopyrightCaption() const { return FLegalCopyrightCaption; }
    void SetLegalCopyrightCaption(const QString& Value) { FLegalCopyrightCaption = Value; }
    QString LegalTradeMarksCaption() const { return FLegalTradeMarksCaption; }
    void SetLegalTradeMarksCaption(const QString& Value) { FLegalTradeMarksCaption = Value; }
    QString OriginalFileNameCaption() const { return FOriginalFileNameCaption; }
    void SetOriginalFileNameCaption(const QString& Value) { FOriginalFileNameCaption = Value; }
    QString ProductNameCaption() const { return FProductNameCaption; }
    void SetProductNameCaption(const QString& Value) { FProductNameCaption = Value; }
    QString ProductVersionCaption() const { return FProductVersionCaption; }
    void SetProductVersionCaption(const QString& Value) { FProductVersionCaption = Value; }
    QString CommentsCaption() const { return FCommentsCaption; }
    void SetCommentsCaption(const QString& Value) { FCommentsCaption = Value; }
    TQelVILanguage Language() const { return FLanguage; }
    void SetLanguage(TQelVILanguage Value) { FLanguage = Value; }
    QString AboutDlgCaption() const { return FAboutDlgCaption; }
    void SetAboutDlgCaption(const QString& Value) { FAboutDlgCaption = Value; }
    QString DlgVersionPageCaption() const { return FDlgVersionPageCaption; }
    void SetDlgVersionPageCaption(const QString& Value) { FDlgVersionPageCaption = Value; }
    // The component's own font and picture; the writers copy the given object's contents.
    TFont* DlgFont() const { return FDlgFont; }
    void SetDlgFont(TFont* Value) { FDlgFont->Assign(Value); }
    TPicture* Picture() const { return FPicture; }
    void SetPicture(TPicture* Value) { FPicture->Assign(Value); }
    bool PictureShowBorder() const { return FPictureShowBorder; }
    void SetPictureShowBorder(bool Value) { FPictureShowBorder = Value; }
    int DialogWidth() const { return FDialogWidth; }
    void SetDialogWidth(int Value) { FDialogWidth = Value; }
    int DialogHeight() const { return FDialogHeight; }
    void SetDialogHeight(int Value) { FDialogHeight = Value; }
    QString Link() const { return FLink; }
    void SetLink(const QString& Value) { FLink = Value; }
    QString LinkText() const { return FLinkText; }
    void SetLinkText(const QString& Value) { FLinkText = Value; }
    QString LinkCaption() const { return FLinkCaption; }
    void SetLinkCaption(const QString& Value) { FLinkCaption = Value; }
    bool LinkVisible() const { return FLinkVisible; }
    void SetLinkVisible(bool Value) { FLinkVisible = Value; }
    QString Mail() const { return FMail; }
    void SetMail(const QString& Value) { FMail = Value; }
    QString MailText() const { return FMailText; }
    void SetMailText(const QString& Value) { FMailText = Value; }
    QString MailCaption() const { return FMailCaption; }
    void SetMailCaption(const QString& Value) { FMailCaption = Value; }

    // The rows of the last Execute (or BuildInfoLines), "caption=value" each.
    const TStringList* InfoLines() const { return FInfoLines; }
    // The values read for the ten items, kept from one reading to the next.
    QString ItemValue(TQelVersionInfo Item) const { return FItemValues[static_cast<int>(Item)]; }

    // The steps of Execute, open to tests.
    QString GetLanguageCode() const;
    bool ReadVersionInfo();
    QString GetItemCaption(TQelVersionInfo Item) const;
    void BuildInfoLines();

    // Where the version block is read from: the running executable unless a test names another
    // file. An empty function restores the executable.
    using TFileNameFunc = std::function<QString()>;
    static void SetVersionFileFunc(TFileNameFunc Func);
    // Called with the filled form just before it is shown (tests look at it, or fail the show).
    using TBeforeShowFunc = std::function<void(TfAbout* Form)>;
    static void SetBeforeShowFunc(TBeforeShowFunc Func);

private:
    TQelVersionInfoSet FVersionInfo;
    QString FLegalTradeMarksCaption;
    QString FLegalCopyrightCaption;
    QString FInternalNameCaption;
    QString FCommentsCaption;
    QString FOriginalFileNameCaption;
    QString FProductNameCaption;
    QString FProductVersionCaption;
    QString FFileVersionCaption;
    QString FFileDescriptionCaption;
    QString FCompanyNameCaption;
    TQelVILanguage FLanguage;
    QString FAboutDlgCaption;
    QString FDlgVersionPageCaption;
    TFont* FDlgFont;
    TPicture* FPicture;
    int FDialogWidth;
    int FDialogHeight;
    bool FPictureShowBorder;
    QString FLinkCaption;
    QString FLink;
    bool FLinkVisible;
    QString FMail;
    QString FMailCaption;
    QString FMailText;
    QString FLinkText;
    TStringList* FInfoLines;
    std::array<QString, ItemCount> FItemValues;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TQelVersionDialog::TQelVersionInfoSet)

using TQelVersionInfo = TQelVersionDialog::TQelVersionInfo;
using TQelVersionInfoSet = TQelVersionDialog::TQelVersionInfoSet;
using TQelVILanguage = TQelVersionDialog::TQelVILanguage;
inline constexpr TQelVILanguage vilEnglishUSA = TQelVersionDialog::vilEnglishUSA;

// The member of a set that stands for Item.
inline TQelVersionDialog::TQelVersionInfoMember VersionInfoMember(TQelVersionInfo Item)
{
    return static_cast<TQelVersionDialog::TQelVersionInfoMember>(1u << static_cast<int>(Item));
}

// Makes the component known to form descriptions; safe to call more than once.
void RegisterVersionDialogClasses();

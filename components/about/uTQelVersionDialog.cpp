/*
 * Shows an About dialog listing chosen entries from a file's version block, with captions, link,
 * mail and picture set on the component. Execute calls BuildInfoLines, which uses ReadVersionInfo
 * to load the block and look up each key under a language prefix. It then writes one
 * "caption=value" line per selected item, in item order, and copies every setting onto a fresh
 * TfAbout before showing it modally. Two process-wide hooks, set through static setters and shared
 * by every instance, can replace the file read and adjust the form just before it is shown.
 * RegisterVersionDialogClasses registers the class once per process.
 */
#include "uTQelVersionDialog.h"

#include <QFile>

#include <memory>

#include "Forms.h"
#include "VersionInfo.h"
#include "ufAbout.h"

// The unit's texts: the captions a new component starts with and the line for a missing block.
namespace Texts {
// Captions a new component starts with; the item keys below hold the names looked up in the block.
inline constexpr const char* SCompanyName = "Company Name";
inline constexpr const char* SFileDescription = "File Description";
inline constexpr const char* SFileVersion = "File Version";
inline constexpr const char* SInternalName = "Internal Name";
inline constexpr const char* SLegalCopyright = "Legal Copyright";
inline constexpr const char* SLegalTradeMarks = "Legal Trade Marks";
inline constexpr const char* SOriginalFileName = "Original File Name";
inline constexpr const char* SProductName = "Product Name";
inline constexpr const char* SProductVersion = "Product Version";
inline constexpr const char* SComments = "Comments";
inline constexpr const char* SAbout = "About";
inline constexpr const char* SVersionInfo = "Version Info";
inline constexpr const char* SLink = "Link";
inline constexpr const char* SEMail = "E-Mail";
inline constexpr const char* SNoVersionInfo = "No version information found";
} // namespace Texts

namespace {
// The keys looked up in the version block, by item.
constexpr const char* ItemKeys[TQelVersionDialog::ItemCount] = {
    "CompanyName",    "FileDescription",  "FileVersion", "InternalName",   "LegalCopyright",
    "LegalTradeMarks", "OriginalFileName", "ProductName", "ProductVersion", "Comments",
};

TQelVersionDialog::TFileNameFunc& VersionFileFunc()
{
    // A function-local static is built on first use, so a setter called during static
    // initialisation elsewhere finds it ready; an empty hook means the executable is read.
    static TQelVersionDialog::TFileNameFunc Func;
    return Func;
}

TQelVersionDialog::TBeforeShowFunc& BeforeShowFunc()
{
    static TQelVersionDialog::TBeforeShowFunc Func;
    return Func;
}

QString Text(const char* S)
{
    return QString::fromUtf8(S);
}
} // namespace

TQelVersionDialog::TQelVersionDialog(TComponent* AOwner)
    : TComponent(AOwner),
      FVersionInfo(viCompanyName | viFileVersion | viProductName | viProductVersion),
      FLegalTradeMarksCaption(Text(Texts::SLegalTradeMarks)),
      FLegalCopyrightCaption(Text(Texts::SLegalCopyright)),
      FInternalNameCaption(Text(Texts::SInternalName)),
      FCommentsCaption(Text(Texts::SComments)),
      FOriginalFileNameCaption(Text(Texts::SOriginalFileName)),
      FProductNameCaption(Text(Texts::SProductName)),
      FProductVersionCaption(Text(Texts::SProductVersion)),
      FFileVersionCaption(Text(Texts::SFileVersion)),
      FFileDescriptionCaption(Text(Texts::SFileDescription)),
      FCompanyNameCaption(Text(Texts::SCompanyName)),
      FLanguage(vilEnglishUSA),
      FAboutDlgCaption(Text(Texts::SAbout)),
      FDlgVersionPageCaption(Text(Texts::SVersionInfo)),
      FDlgFont(new TFont(this)),
      FPicture(new TPicture(this)),
      FDialogWidth(450),
      FDialogHeight(270),
      FPictureShowBorder(true),
      FLinkCaption(Text(Texts::SLink)),
      FLinkVisible(false),
      FMailCaption(Text(Texts::SEMail)),
      FInfoLines(new TStringList(this))
{
}

TQelVersionDialog::~TQelVersionDialog()
{
    // A form still open (an Execute left by an exception elsewhere) goes before the settings.
    DestroyComponents();
    delete FPicture;
    delete FDlgFont;
    delete FInfoLines;
}

void TQelVersionDialog::SetVersionFileFunc(TFileNameFunc Func)
{
    VersionFileFunc() = std::move(Func);
}

void TQelVersionDialog::SetBeforeShowFunc(TBeforeShowFunc Func)
{
    BeforeShowFunc() = std::move(Func);
}

QString TQelVersionDialog::GetLanguageCode() const
{
    // Only one language value exists, so the code returned is always the same.
    switch (FLanguage) {
    case vilEnglishUSA: break;
    }
    return QString::fromLatin1(LanguageCodeName(0x0409, 1252));
}

bool TQelVersionDialog::ReadVersionInfo()
{
    // A set hook decides the file; without one the application's executable is read.
    const QString FileName = VersionFileFunc() ? VersionFileFunc()() : Application()->ExeName();
    const std::string Path = QFile::encodeName(FileName).toStdString();
    const unsigned Size = GetFileVersionInfoSize(Path);
    // No block, or none readable, yields the single "No version information found" line.
    if (Size == 0)
        return false;
    // A failed read leaves the block zeroed, and every look-up below fails.
    std::string Block(Size, '\0');
    GetFileVersionInfo(Path, Size, Block.data());
    // Each key is looked up as this prefix plus its name, for example the prefix followed by
    // "CompanyName".
    const std::string Prefix = "StringFileInfo\\" + GetLanguageCode().toStdString() + "\\";
    for (int I = 0; I < ItemCount; ++I) {
        std::string Value;
        // A key missing from the block leaves that item's stored value as it was.
        if (VerQueryValue(Block.data(), Block.size(), Prefix + ItemKeys[I], Value))
            FItemValues[static_cast<std::size_t>(I)] = QString::fromUtf8(Value);
    }
    // True once a block exists, even when no key was found in it.
    return true;
}

QString TQelVersionDialog::GetItemCaption(TQelVersionInfo Item) const
{
    switch (Item) {
    case TQelVersionInfo::viCompanyName: return FCompanyNameCaption;
    case TQelVersionInfo::viFileDescription: return FFileDescriptionCaption;
    case TQelVersionInfo::viFileVersion: return FFileVersionCaption;
    case TQelVersionInfo::viInternalName: return FInternalNameCaption;
    case TQelVersionInfo::viLegalCopyright: return FLegalCopyrightCaption;
    case TQelVersionInfo::viLegalTradeMarks: return FLegalTradeMarksCaption;
    case TQelVersionInfo::viOriginalFileName: return FOriginalFileNameCaption;
    case TQelVersionInfo::viProductName: return FProductNameCaption;
    case TQelVersionInfo::viProductVersion: return FProductVersionCaption;
    case TQelVersionInfo::viComments: return FCommentsCaption;
    }
    // A value outside the ten items gets an empty caption.
    return {};
}

void TQelVersionDialog::BuildInfoLines()
{
    FInfoLines->Clear();
    if (!ReadVersionInfo()) {
        FInfoLines->Add(Text(Texts::SNoVersionInfo));
        return;
    }
    // Always in item order, whatever order the set was written in; captions as they are.
    for (int I = 0; I < ItemCount; ++I) {
        const auto Item = static_cast<TQelVersionInfo>(I);
        // With the default set this adds four lines, the first being "Company Name=" followed by
        // its value.
        if (FVersionInfo.testFlag(VersionInfoMember(Item)))
            FInfoLines->Add(GetItemCaption(Item) + QLatin1Char('=') +
                            FItemValues[static_cast<std::size_t>(I)]);
    }
}

void TQelVersionDialog::Execute()
{
    BuildInfoLines();
    // Destroyed on every way out, an exception included.
    const std::unique_ptr<TfAbout> Form(new TfAbout(this));
    Form->SetCaption(FAboutDlgCaption);
    Form->Font()->Assign(FDlgFont);
    Form->Image->SetPicture(PictureImage(*FPicture));
    // With the border on the picture is framed; with it off a spacer takes the frame's place.
    Form->Bevel2->SetShape(FPictureShowBorder ? TBevel::bsFrame : TBevel::bsSpacer);
    Form->tsVersionInfo->SetCaption(FDlgVersionPageCaption);
    Form->vlAppInfo->Strings()->Clear();
    // The lines built above are passed as one text to the value list.
    Form->vlAppInfo->Strings()->SetText(FInfoLines->Text());
    Form->SetWidth(FDialogWidth);
    Form->SetHeight(FDialogHeight);
    Form->FLink = FLink;
    // An empty display text shows the address itself; the same holds for the mail label below.
    Form->lLink->SetCaption(FLinkText.isEmpty() ? FLink : FLinkText);
    Form->lLinkCaption->SetCaption(FLinkCaption);
    Form->FLinkVisible = FLinkVisible;
    Form->FMail = FMail;
    Form->lMail->SetCaption(FMailText.isEmpty() ? FMail : FMailText);
    Form->lMailCaption->SetCaption(FMailCaption);
    if (BeforeShowFunc())
        BeforeShowFunc()(Form.get());
    Form->ShowModal();
}

void RegisterVersionDialogClasses()
{
    // A static initialised by a lambda runs once, even when several threads call this at once.
    static const bool Done = [] {
        RegisterClasses<TQelVersionDialog>();
        return true;
    }();
    (void)Done;
}

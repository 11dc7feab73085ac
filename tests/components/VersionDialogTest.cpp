// The version dialog component: its settings after construction, copies of its font and picture,
// and the rows it reads from version blocks, ours and small ones built here.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "TypInfo.h"
#include "platform/core/VersionInfoFixture.h"
#include "uTQelVersionDialog.h"

using namespace VersionFixture;

namespace {

using TStrings2 = std::vector<std::pair<std::string, std::string>>;

const TStrings2 AllTen = {
    {"CompanyName", "Acme"},         {"FileDescription", "Draws"}, {"FileVersion", "2.3.4.5"},
    {"InternalName", "acme"},        {"LegalCopyright", "(c) Acme"}, {"LegalTrademarks", "Acme TM"},
    {"OriginalFilename", "acme.exe"}, {"ProductName", "Acme Art"},  {"ProductVersion", "2.3"},
    {"Comments", "none"},
};

// Points the component at files written here instead of the running executable.
class VersionDialog : public ::testing::Test {
protected:
    // Resets the file callback after each test, so later tests, including those without this
    // fixture, read the running executable again.
    void TearDown() override { TQelVersionDialog::SetVersionFileFunc({}); }

    void UseFile(const std::string& Bytes)
    {
        // Counts across the whole program, so each file written gets a new name and no earlier
        // file is overwritten.
        static int Counter = 0;
        const QString Name = Dir.filePath(QStringLiteral("app%1").arg(++Counter));
        // A failed write ends only this helper, not the calling test, which then runs on with the
        // previous callback.
        ASSERT_TRUE(WriteFile(Name, Bytes));
        // The name is captured by value, so the callback stays valid after this helper returns.
        TQelVersionDialog::SetVersionFileFunc([Name] { return Name; });
    }
    void UseBlock(const TStrings2& Strings, const std::string& Table = "040904E4")
    {
        // The default table matches the dialog's default language code checked in the settings
        // test, so its keys are found.
        UseFile(MakeElf(MakeBlock(Strings, Table)));
    }

    QTemporaryDir Dir;
};

} // namespace

TEST(VersionDialogSettings, ConstructorValuesAndPublishedOrder)
{
    // No version file callback is set here and no reading happens, so every item value below stays
    // empty.
    TQelVersionDialog D(nullptr);
    const QStringList Expected = {
        "Name", "Tag", "VersionInfo", "CompanyNameCaption", "FileDescriptionCaption",
        "FileVersionCaption", "InternalNameCaption", "LegalCopyrightCaption",
        "LegalTradeMarksCaption", "OriginalFileNameCaption", "ProductNameCaption",
        "ProductVersionCaption", "CommentsCaption", "Language", "AboutDlgCaption",
        "DlgVersionPageCaption", "DlgFont", "Picture", "PictureShowBorder", "DialogWidth",
        "DialogHeight", "Link", "LinkText", "LinkCaption", "LinkVisible", "Mail", "MailText",
        "MailCaption"};
    QStringList Names;
    // The property list comes back in published order, which the expected list fixes.
    for (const TPropInfo& P : GetPropList(&D))
        Names << P.Name;
    EXPECT_EQ(Names, Expected);

    // Four of the ten items are on by default, named in item order.
    EXPECT_EQ(GetSetProp(&D, QStringLiteral("VersionInfo")),
              QStringLiteral("viCompanyName,viFileVersion,viProductName,viProductVersion"));
    const std::pair<const char*, const char*> Strings[] = {
        {"CompanyNameCaption", "Company Name"},     {"FileDescriptionCaption", "File Description"},
        {"FileVersionCaption", "File Version"},     {"InternalNameCaption", "Internal Name"},
        {"LegalCopyrightCaption", "Legal Copyright"}, {"LegalTradeMarksCaption", "Legal Trade Marks"},
        {"OriginalFileNameCaption", "Original File Name"}, {"ProductNameCaption", "Product Name"},
        {"ProductVersionCaption", "Product Version"}, {"CommentsCaption", "Comments"},
        {"AboutDlgCaption", "About"},               {"DlgVersionPageCaption", "Version Info"},
        {"Link", ""}, {"LinkText", ""}, {"LinkCaption", "Link"}, {"Mail", ""}, {"MailText", ""},
        {"MailCaption", "E-Mail"},
    };
    for (const auto& [Prop, Value] : Strings)
        EXPECT_EQ(GetStrProp(&D, QString::fromLatin1(Prop)), QString::fromUtf8(Value)) << Prop;
    EXPECT_EQ(D.Language(), vilEnglishUSA);
    EXPECT_TRUE(D.PictureShowBorder());
    EXPECT_FALSE(D.LinkVisible());
    EXPECT_EQ(D.DialogWidth(), 450);
    EXPECT_EQ(D.DialogHeight(), 270);
    EXPECT_EQ(D.Picture()->Graphic(), nullptr);
    TFont Fresh;
    EXPECT_EQ(D.DlgFont()->Name(), Fresh.Name());
    EXPECT_EQ(D.DlgFont()->Height(), Fresh.Height());
    EXPECT_EQ(D.GetLanguageCode(), QStringLiteral("040904E4"));
    for (int I = 0; I < TQelVersionDialog::ItemCount; ++I)
        EXPECT_TRUE(D.ItemValue(static_cast<TQelVersionInfo>(I)).isEmpty());

    // What a writer of form descriptions leaves out.
    const QMetaObject* M = D.metaObject();
    // Properties left at these defaults are the ones a writer skips; VersionInfo has no default
    // entry, so it is always written.
    EXPECT_STREQ(M->classInfo(M->indexOfClassInfo("Default.PictureShowBorder")).value(), "True");
    EXPECT_STREQ(M->classInfo(M->indexOfClassInfo("Default.LinkVisible")).value(), "False");
    EXPECT_EQ(M->indexOfClassInfo("Default.VersionInfo"), -1);
}

TEST(VersionDialogSettings, FontAndPictureAreCopiedOnAssignment)
{
    TQelVersionDialog D(nullptr);
    {
        // The font object is destroyed at the closing brace, and its name is changed after
        // assignment; the dialog must still report its own copy.
        auto Font = std::make_unique<TFont>();
        Font->SetName(QStringLiteral("Tahoma"));
        Font->SetHeight(-21);
        D.SetDlgFont(Font.get());
        Font->SetName(QStringLiteral("Courier New"));
    }
    EXPECT_EQ(D.DlgFont()->Name(), QStringLiteral("Tahoma"));
    EXPECT_EQ(D.DlgFont()->Height(), -21);

    // A GIF of our own making: 2 x 1, two colours.
    const QByteArray Bytes = QByteArray::fromHex(
        "47494638396102000100f00100000000ffffff21f90400000000002c0000000002000100000202440a003b");
    {
        auto Picture = std::make_unique<TPicture>();
        Picture->LoadFromBytes(QStringLiteral("TGIFImage"), Bytes);
        D.SetPicture(Picture.get());
        // Clearing the source after assignment must not clear the dialog's picture.
        Picture->Clear();
    }
    ASSERT_NE(D.Picture()->Graphic(), nullptr);
    EXPECT_EQ(D.Picture()->Width(), 2);
    EXPECT_EQ(D.Picture()->GraphicClassName(), QStringLiteral("TGIFImage"));
    // The stored form reads back into the same picture.
    TPicture Again;
    // Data() is the stored form; loading it into a new picture must give back the same GIF bytes.
    Again.SetData(D.Picture()->Data());
    EXPECT_EQ(Again.GraphicBytes(), Bytes);
    // A null picture empties the dialog's picture instead of keeping the old one.
    D.SetPicture(nullptr);
    EXPECT_EQ(D.Picture()->Graphic(), nullptr);
}

TEST_F(VersionDialog, RowsFollowItemOrderWithTheirCaptions)
{
    UseBlock(AllTen);
    TQelVersionDialog D(nullptr);
    // BuildInfoLines reads the block itself, with no earlier ReadVersionInfo call. Each line is
    // the caption, an equals sign, then the value.
    D.BuildInfoLines();
    EXPECT_EQ(D.InfoLines()->ToStringList(),
              (QStringList{"Company Name=Acme", "File Version=2.3.4.5", "Product Name=Acme Art",
                           "Product Version=2.3"}));

    // Named in the other order: the company still comes first.
    SetSetProp(&D, QStringLiteral("VersionInfo"), QStringLiteral("[viFileVersion, viCompanyName]"));
    // Captions are used as they stand, trailing spaces included; an empty caption leaves a line
    // that starts with the equals sign.
    D.SetCompanyNameCaption(QStringLiteral("Company Name: "));
    D.SetFileVersionCaption(QString());
    D.BuildInfoLines();
    EXPECT_EQ(D.InfoLines()->ToStringList(), (QStringList{"Company Name: =Acme", "=2.3.4.5"}));

    // The keys spelled with other capitals in the block still give their values.
    D.SetVersionInfo(TQelVersionDialog::viLegalTradeMarks | TQelVersionDialog::viOriginalFileName |
                     TQelVersionDialog::viComments);
    D.BuildInfoLines();
    EXPECT_EQ(D.InfoLines()->ToStringList(),
              (QStringList{"Legal Trade Marks=Acme TM", "Original File Name=acme.exe", "Comments=none"}));

    // An empty set with a block present gives no lines at all, unlike the single no-information
    // line when there is no block.
    D.SetVersionInfo({});
    D.BuildInfoLines();
    EXPECT_EQ(D.InfoLines()->Count(), 0);
}

TEST_F(VersionDialog, NoBlockGivesOneLineForAnySet)
{
    // The empty set is included, showing the no-information line does not depend on the chosen
    // items.
    for (const char* Set : {"", "viCompanyName", "viCompanyName,viComments"}) {
        SCOPED_TRACE(Set);
        TQelVersionDialog D(nullptr);
        SetSetProp(&D, QStringLiteral("VersionInfo"), QString::fromLatin1(Set));
        // A real executable with no version block and a file that does not exist both make
        // ReadVersionInfo return false.
        for (const QString& File : {QStringLiteral("/bin/sh"), Dir.filePath(QStringLiteral("missing"))}) {
            TQelVersionDialog::SetVersionFileFunc([File] { return File; });
            EXPECT_FALSE(D.ReadVersionInfo());
            D.BuildInfoLines();
            EXPECT_EQ(D.InfoLines()->ToStringList(), QStringList{"No version information found"});
        }
    }
}

TEST_F(VersionDialog, MissingTablesAndKeysGiveEmptyValues)
{
    TQelVersionDialog D(nullptr);
    // A table under another language code: the block is read, but no key is found under the
    // dialog's code, so every value is empty.
    UseBlock(AllTen, "040704B0");
    EXPECT_TRUE(D.ReadVersionInfo());
    D.BuildInfoLines();
    EXPECT_EQ(D.InfoLines()->ToStringList(),
              (QStringList{"Company Name=", "File Version=", "Product Name=", "Product Version="}));

    // BuildInfoLines reads the new file, which has only the company key; the other values were
    // empty before and stay so.
    UseBlock({{"CompanyName", "Solo"}});
    D.BuildInfoLines();
    EXPECT_EQ(D.InfoLines()->ToStringList(),
              (QStringList{"Company Name=Solo", "File Version=", "Product Name=", "Product Version="}));
}

TEST_F(VersionDialog, ValuesCarryOverUntilTheirKeyIsFoundAgain)
{
    TQelVersionDialog D(nullptr);
    UseBlock(AllTen);
    D.BuildInfoLines();
    const QStringList First = D.InfoLines()->ToStringList();
    D.BuildInfoLines();
    // Reading the same file twice gives identical lines, so values do not pile up.
    EXPECT_EQ(D.InfoLines()->ToStringList(), First) << "two readings give the same lines";

    // A block without the company keeps the value read before; a found key replaces its value.
    UseBlock({{"FileVersion", "9.9"}});
    D.BuildInfoLines();
    EXPECT_EQ(D.InfoLines()->ToStringList(),
              (QStringList{"Company Name=Acme", "File Version=9.9", "Product Name=Acme Art",
                           "Product Version=2.3"}));
    // No block at all changes nothing of what was read.
    UseFile("not an executable");
    D.BuildInfoLines();
    // The stored item value survives a failed reading, while the lines show only the
    // no-information message.
    EXPECT_EQ(D.ItemValue(TQelVersionInfo::viCompanyName), QStringLiteral("Acme"));
    EXPECT_EQ(D.InfoLines()->ToStringList(), QStringList{"No version information found"});
}

TEST_F(VersionDialog, DamagedBlocksNeverFailTheReading)
{
    std::string Block = MakeBlock(AllTen);
    // The string table's length runs past its parent: every look-up fails, each row stays.
    const std::size_t Table = Block.find(std::string("0\0004\0000\0009\0", 8)) - 6;
    // Writes 0xFFF0 over that length, far past the end of the enclosing block.
    Put(Block, Table, 0xFFF0, 2, false);
    UseFile(MakeElf(Block));
    TQelVersionDialog D(nullptr);
    D.BuildInfoLines();
    EXPECT_EQ(D.InfoLines()->ToStringList(),
              (QStringList{"Company Name=", "File Version=", "Product Name=", "Product Version="}));
}

TEST(VersionDialogOwnBlock, OurExecutablesCarryTheBuildsVersion)
{
    // This test program is one of ours and carries the block, as the application does.
    TQelVersionDialog D(nullptr);
    // 0x3FF sets the ten low bits, so all ten items are shown, in item order.
    D.SetVersionInfo(TQelVersionInfoSet(0x3FF));
    D.BuildInfoLines();
    EXPECT_EQ(D.InfoLines()->ToStringList(),
              (QStringList{"Company Name=Tarvex", "File Description=", "File Version=1.0.0.1",
                           "Internal Name=", "Legal Copyright=", "Legal Trade Marks=",
                           "Original File Name=", "Product Name=", "Product Version=1.0.0.0",
                           "Comments="}));

    // The converter carries the same block, and its --version agrees with it.
    const std::string Cli = SCRIBLON_CLI_PATH;
    // Reads the converter's block the same way: first the size needed, then the block into a
    // buffer of that size, then the FileVersion string of the table.
    const unsigned Size = GetFileVersionInfoSize(Cli);
    ASSERT_GT(Size, 0u);
    std::string Block(Size, '\0');
    ASSERT_TRUE(GetFileVersionInfo(Cli, Size, Block.data()));
    std::string Version;
    ASSERT_TRUE(VerQueryValue(Block.data(), Block.size(), "StringFileInfo\\040904E4\\FileVersion", Version));
    EXPECT_EQ(Version, SCRIBLON_VERSION);
    QProcess P;
    P.start(QString::fromStdString(Cli), {QStringLiteral("--version")});
    // Waits up to 30000 ms; the --version output only has to contain the block's version string.
    ASSERT_TRUE(P.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(P.readAllStandardOutput()).contains(QString::fromStdString(Version)));
}

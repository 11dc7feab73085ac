// The property storage: the layout of the INI file for every kind of property, the round trip
// back into the objects, the resolution of StoredProps lines, the events and the error paths.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QTemporaryDir>

#include <functional>

#include "FormReader.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "uTQelStorage.h"
#include "support/FileSupport.h"

// ---------------------------------------------------------------------------------------------
// Objects with a property of every kind.
class TLeaf : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    // A collection item with one string property, default leaf; it is the deepest level of the
    // nested collections.
    explicit TLeaf(TCollection* C) : TCollectionItem(C) {}
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& V) { FCaption = V; }

private:
    QString FCaption = QStringLiteral("leaf");
};

class TBranch : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(int Weight READ Weight WRITE SetWeight)
    Q_PROPERTY(TCollection* Leaves READ Leaves)
public:
    // Each branch holds a collection of TLeaf items; making the branch its Qt parent deletes that
    // collection together with the branch.
    explicit TBranch(TCollection* C)
        : TCollectionItem(C), FLeaves(new TCollection(TCollection::ItemFactory<TLeaf>()))
    {
        FLeaves->setParent(this);
    }
    int Weight() const { return FWeight; }
    void SetWeight(int V) { FWeight = V; }
    TCollection* Leaves() const { return FLeaves; }

private:
    // Default weight 1, which an item read from an absent section keeps.
    int FWeight = 1;
    TCollection* FLeaves;
};

// Has one property of each kind the storage meets: scalars, an enum, a set, a variant, owned
// objects (font, lines, collection), a reference to another TThing and a read-only value. It also
// has the kinds the tests show are never stored: QChar, qint64 and an event.
class TThing : public TComponent {
    Q_OBJECT
public:
    enum TKind { kOne, kTwo, kThree };
    Q_ENUM(TKind)
    enum TOption { opAlpha = 1, opBeta = 2, opGamma = 4 };
    Q_DECLARE_FLAGS(TOptions, TOption)
    Q_FLAG(TOptions)

private:
    Q_PROPERTY(int Number READ Number WRITE SetNumber)
    Q_PROPERTY(bool Flag READ Flag WRITE SetFlag)
    Q_PROPERTY(TKind Kind READ Kind WRITE SetKind)
    Q_PROPERTY(double Ratio READ Ratio WRITE SetRatio)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(TOptions Options READ Options WRITE SetOptions)
    Q_PROPERTY(QVariant Extra READ Extra WRITE SetExtra)
    Q_PROPERTY(TFont* Font READ Font WRITE SetFont)
    Q_PROPERTY(TStrings* Lines READ Lines WRITE SetLines)
    Q_PROPERTY(TCollection* Branches READ Branches)
    Q_PROPERTY(TThing* Partner READ Partner WRITE SetPartner)
    Q_PROPERTY(int Counted READ Counted)
    Q_PROPERTY(QChar Letter READ Letter WRITE SetLetter)
    Q_PROPERTY(qint64 Big READ Big WRITE SetBig)
    Q_PROPERTY(TNotifyEvent OnPing READ OnPing WRITE SetOnPing)

public:
    explicit TThing(TComponent* AOwner)
        : TComponent(AOwner), FFont(new TFont(this)), FLines(new TStringList(this)),
          FBranches(new TCollection(TCollection::ItemFactory<TBranch>()))
    {
        FBranches->setParent(this);
        // 96 pixels per inch fixes how font Height and Size relate: Height -16 is 16 * 72 / 96 =
        // 12 points.
        FFont->SetPixelsPerInch(96);
    }
    int Number() const { return FNumber; }
    // Sets counts every write of Number, so a test can tell a read that called the writer from one
    // that did not.
    void SetNumber(int V) { FNumber = V; ++Sets; }
    bool Flag() const { return FFlag; }
    void SetFlag(bool V) { FFlag = V; }
    TKind Kind() const { return FKind; }
    void SetKind(TKind V) { FKind = V; }
    double Ratio() const { return FRatio; }
    void SetRatio(double V) { FRatio = V; }
    QString Text() const { return FText; }
    void SetText(const QString& V) { FText = V; }
    TOptions Options() const { return FOptions; }
    void SetOptions(TOptions V) { FOptions = V; }
    QVariant Extra() const { return FExtra; }
    void SetExtra(const QVariant& V) { FExtra = V; }
    TFont* Font() const { return FFont; }
    // Font and Lines are assigned into the objects already held, so their pointers never change.
    void SetFont(TFont* V) { FFont->Assign(V); }
    TStrings* Lines() const { return FLines; }
    void SetLines(TStrings* V) { FLines->Assign(V); }
    TCollection* Branches() const { return FBranches; }
    TThing* Partner() const { return FPartner; }
    void SetPartner(TThing* V) { FPartner = V; }
    // Read-only and always 42; reading it from a file can change nothing.
    int Counted() const { return 42; }
    QChar Letter() const { return FLetter; }
    void SetLetter(QChar V) { FLetter = V; }
    qint64 Big() const { return FBig; }
    void SetBig(qint64 V) { FBig = V; }
    TNotifyEvent OnPing() const { return FOnPing; }
    void SetOnPing(const TNotifyEvent& V) { FOnPing = V; }

    int Sets = 0;

private:
    int FNumber = 0;
    bool FFlag = false;
    TKind FKind = kOne;
    double FRatio = 0;
    QString FText;
    TOptions FOptions;
    QVariant FExtra;
    TFont* FFont;
    TStringList* FLines;
    TCollection* FBranches;
    TThing* FPartner = nullptr;
    // Letter and Big start at values that Fill changes, so reading back shows whether these kinds
    // were written and read.
    QChar FLetter = QLatin1Char('a');
    qint64 FBig = 0;
    TNotifyEvent FOnPing;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TThing::TOptions)

// Its second property fails to be read while Armed: a failure part-way through its line.
class TFragile : public TComponent {
    Q_OBJECT
    Q_PROPERTY(int First READ First WRITE SetFirst)
    Q_PROPERTY(QString Second READ Second WRITE SetSecond)
    Q_PROPERTY(int Third READ Third WRITE SetThird)
public:
    explicit TFragile(TComponent* AOwner) : TComponent(AOwner) {}
    int First() const { return 1; }
    void SetFirst(int) {}
    // Throws while Armed, so writing this component stops after First.
    QString Second() const
    {
        if (Armed)
            throw Exception("the second property fails");
        return QStringLiteral("two");
    }
    void SetSecond(const QString&) {}
    int Third() const { return 3; }
    void SetThird(int) {}
    bool Armed = true;
};

// A form whose description names a storage with its events.
class TStorageForm : public TForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TStorageForm(TComponent* AOwner) : TForm(AOwner) {}
    // Q_INVOKABLE lets the form description's BeforeReadIni = StorageBeforeRead find it by name;
    // it records the sender's name and the file's name.
    Q_INVOKABLE void StorageBeforeRead(TObject* Sender, TIniFile* IniFile)
    {
        Calls << QStringLiteral("BeforeRead ") + qobject_cast<TComponent*>(Sender)->Name() + QLatin1Char(' ') + IniFile->FileName();
    }
    QStringList Calls;
};

namespace {
// A form "Form1" owning "Thing" and "Other", and a storage on a file in a temporary folder.
class Storage : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterControlClasses();
        // The C locale gives '.' as the decimal separator for written floats; tests that change
        // the default locale rely on TearDown to set it back.
        QLocale::setDefault(QLocale::c());
        // The form owns Thing, Other and the storage, so TearDown deletes only the form.
        Form = new TForm(nullptr);
        Form->SetName(QStringLiteral("Form1"));
        Thing = new TThing(Form);
        Thing->SetName(QStringLiteral("Thing"));
        Other = new TThing(Form);
        Other->SetName(QStringLiteral("Other"));
        Store = new TQelStorage(Form);
        Store->SetName(QStringLiteral("QelStorage1"));
        // The file sits in a fresh temporary folder for each test, so every test starts with no
        // file.
        Ini = Dir.filePath(QStringLiteral("store.ini"));
        Store->SetIniFile(Ini);
    }
    void TearDown() override
    {
        delete Form;
        QLocale::setDefault(QLocale::c());
    }
    void Stored(const QStringList& Lines)
    {
        // The store takes its own copy, so the local list can go out of scope.
        TStringList L(Lines);
        Store->SetStoredProps(&L);
    }
    // Gives every property a value other than its default, so a round trip can be told apart from
    // defaults.
    void Fill(TThing* T)
    {
        T->SetNumber(-5);
        T->SetFlag(true);
        T->SetKind(TThing::kThree);
        T->SetRatio(0.25);
        // Leading and trailing spaces and an equals sign test how values are quoted.
        T->SetText(QStringLiteral(" Ünïcödé = text "));
        T->SetOptions(TThing::opAlpha | TThing::opGamma);
        T->SetExtra(QVariant(12));
        T->Font()->SetName(QStringLiteral("Courier New"));
        T->Font()->SetHeight(-16);
        T->Font()->SetStyle(TFont::fsBold);
        // An empty line and leading spaces test how lines are written and read.
        T->Lines()->SetText(QStringLiteral("first\r\n\r\n  indented"));
        // Cleared first, so Fill also works on a TThing that already has branches.
        T->Branches()->Clear();
        for (int W : {10, 20}) {
            auto* B = static_cast<TBranch*>(T->Branches()->Add());
            B->SetWeight(W);
            static_cast<TLeaf*>(B->Leaves()->Add())->SetCaption(QStringLiteral("leaf of %1").arg(W));
        }
        T->SetLetter(QLatin1Char('z'));
        // 2 to the 40th does not fit in 32 bits.
        T->SetBig(1LL << 40);
    }

    QTemporaryDir Dir;
    QString Ini;
    TForm* Form = nullptr;
    TThing* Thing = nullptr;
    TThing* Other = nullptr;
    TQelStorage* Store = nullptr;
};
} // namespace

TEST_F(Storage, WritesEveryKindAsItsSectionsAndReadsItBack)
{
    Fill(Thing);
    // The line Thing. has an empty property part and stores every property of Thing; each object
    // property gets a section named after its path.
    Stored({"Thing."});
    Store->WriteIni();
    // Name and Tag come from TComponent. Kind is written as its ordinal (kThree is 2), Flag as 1
    // and Options by member names. Text is quoted because of its edge spaces, and Counted appears
    // even though it cannot be read back. Letter, Big, OnPing and the null Partner leave nothing,
    // and Size=12 follows from Height -16 at 96 ppi. Each collection section lists the section
    // names of its items.
    EXPECT_EQ(ReadAll(Ini), std::string("[Form1.Thing]\n"
                                       "Name=Thing\n"
                                       "Tag=0\n"
                                       "Number=-5\n"
                                       "Flag=1\n"
                                       "Kind=2\n"
                                       "Ratio=0.25\n"
                                       "Text=\" Ünïcödé = text \"\n"
                                       "Options=opAlpha,opGamma\n"
                                       "Extra=12\n"
                                       "Counted=42\n"
                                       "\n"
                                       "[Form1.Thing.Font]\n"
                                       "Charset=1\n"
                                       "Color=-2147483640\n"
                                       "Height=-16\n"
                                       "Name=Courier New\n"
                                       "Pitch=0\n"
                                       "Size=12\n"
                                       "Style=fsBold\n"
                                       "\n"
                                       "[Form1.Thing.Lines]\n"
                                       "String0=first\n"
                                       "String1=\n"
                                       "String2=\"  indented\"\n"
                                       "\n"
                                       "[Form1.Thing.Branches]\n"
                                       "Items0=Form1.Thing.Branches.Items0\n"
                                       "Items1=Form1.Thing.Branches.Items1\n"
                                       "\n"
                                       "[Form1.Thing.Branches.Items0]\n"
                                       "Weight=10\n"
                                       "\n"
                                       "[Form1.Thing.Branches.Items0.Leaves]\n"
                                       "Items0=Form1.Thing.Branches.Items0.Leaves.Items0\n"
                                       "\n"
                                       "[Form1.Thing.Branches.Items0.Leaves.Items0]\n"
                                       "Caption=leaf of 10\n"
                                       "\n"
                                       "[Form1.Thing.Branches.Items1]\n"
                                       "Weight=20\n"
                                       "\n"
                                       "[Form1.Thing.Branches.Items1.Leaves]\n"
                                       "Items0=Form1.Thing.Branches.Items1.Leaves.Items0\n"
                                       "\n"
                                       "[Form1.Thing.Branches.Items1.Leaves.Items0]\n"
                                       "Caption=leaf of 20\n"));

    // Into a fresh object: everything stored comes back, the rest keeps its own values.
    delete Thing;
    // The fresh object has only defaults, so every value that matches Fill came from the file.
    Thing = new TThing(Form);
    Thing->SetName(QStringLiteral("Thing"));
    Store->ReadIni();
    EXPECT_EQ(Thing->Number(), -5);
    EXPECT_TRUE(Thing->Flag());
    EXPECT_EQ(Thing->Kind(), TThing::kThree);
    EXPECT_EQ(Thing->Ratio(), 0.25);
    EXPECT_EQ(Thing->Text(), QStringLiteral(" Ünïcödé = text "));
    EXPECT_EQ(Thing->Options(), TThing::opAlpha | TThing::opGamma);
    EXPECT_EQ(Thing->Extra(), QVariant(QStringLiteral("12"))) << "a variant comes back as text";
    EXPECT_EQ(Thing->Font()->Name(), QStringLiteral("Courier New"));
    EXPECT_EQ(Thing->Font()->Height(), -16);
    EXPECT_EQ(Thing->Font()->Style(), TFont::fsBold);
    EXPECT_EQ(Thing->Lines()->ToStringList(), QStringList({"first", "", "  indented"}));
    ASSERT_EQ(Thing->Branches()->Count(), 2);
    auto* B1 = static_cast<TBranch*>(Thing->Branches()->Items(1));
    EXPECT_EQ(B1->Weight(), 20);
    ASSERT_EQ(B1->Leaves()->Count(), 1);
    EXPECT_EQ(static_cast<TLeaf*>(B1->Leaves()->Items(0))->Caption(), QStringLiteral("leaf of 20"));
    EXPECT_EQ(Thing->Letter(), QLatin1Char('a'));
    EXPECT_EQ(Thing->Big(), 0);
}

TEST_F(Storage, WritesTheWorkedExampleByteForByte)
{
    // The form's name is the first part of every section name.
    Form->SetName(QStringLiteral("fScriblon"));
    auto* Memo = new TMemo(Form);
    Memo->SetName(QStringLiteral("mText"));
    TFont* F = Memo->Font();
    // At 96 ppi Height -11 gives 11 * 72 / 96 = 8.25, written as Size=8; the empty style is
    // written as Style= with nothing after it.
    F->SetPixelsPerInch(96);
    F->SetName(QStringLiteral("Lucida Console"));
    F->SetHeight(-11);
    F->SetCharset(204);
    F->SetColor(clWindowText);
    F->SetStyle({});
    Stored({"mText.Font"});
    Store->WriteIni();
    EXPECT_EQ(ReadAll(Ini), std::string("[fScriblon.mText.Font]\n"
                                       "Charset=204\n"
                                       "Color=-2147483640\n"
                                       "Height=-11\n"
                                       "Name=Lucida Console\n"
                                       "Pitch=0\n"
                                       "Size=8\n"
                                       "Style=\n"));

    // Read back through the font's own properties: Size, after Height, sets the height anew.
    F->SetName(QStringLiteral("Other"));
    // Name, height and charset are changed so that the read must restore each of them.
    F->SetHeight(-30);
    F->SetCharset(0);
    Store->ReadIni();
    EXPECT_EQ(F->Name(), QStringLiteral("Lucida Console"));
    EXPECT_EQ(F->Height(), -11);
    EXPECT_EQ(F->Charset(), 204);
    // Only Height and Size are given: Size is applied after Height, so 12 points at 96 ppi makes
    // Height -16 and not the -11 in the file.
    WriteAll(Ini, "[fScriblon.mText.Font]\nHeight=-11\nSize=12\n");
    Store->ReadIni();
    EXPECT_EQ(F->Height(), -16) << "12 points at 96 pixels per inch";

    // The lines of the text box.
    Memo->Lines()->SetText(QStringLiteral("ab\r\ncd"));
    Stored({"mText.Lines"});
    // Removed first because WriteIni updates an existing file and would keep the font section.
    QFile::remove(Ini);
    Store->WriteIni();
    EXPECT_EQ(ReadAll(Ini), std::string("[fScriblon.mText.Lines]\nString0=ab\nString1=cd\n"));
}

TEST_F(Storage, ReadingWhatIsNotThereKeepsScalarsAndEmptiesListsAndCollections)
{
    Fill(Thing);
    Stored({"Thing."});
    // The fixture's temporary folder has no store.ini yet.
    Store->ReadIni(); // no file
    EXPECT_FALSE(QFileInfo::exists(Ini));
    EXPECT_EQ(Thing->Number(), -5);
    EXPECT_EQ(Thing->Sets, 2) << "the writer runs with the value the property already has";
    EXPECT_EQ(Thing->Kind(), TThing::kThree);
    EXPECT_EQ(Thing->Ratio(), 0.25);
    EXPECT_EQ(Thing->Text(), QStringLiteral(" Ünïcödé = text "));
    EXPECT_EQ(Thing->Options(), TThing::opAlpha | TThing::opGamma);
    EXPECT_EQ(Thing->Extra(), QVariant(QStringLiteral("12")));
    EXPECT_EQ(Thing->Font()->Height(), -16);
    // Where no section exists, the lines and the collection are emptied, unlike the scalars.
    EXPECT_EQ(Thing->Lines()->Count(), 0);
    EXPECT_EQ(Thing->Branches()->Count(), 0);
}

TEST_F(Storage, ReadsEachKindFromWhatAPersonMightWrite)
{
    // Each case writes one entry into Thing's section and checks the result. Before each case the
    // scalars are reset to 7, true, kTwo, 2.5, t and 1, so a refused value shows as its reset
    // value.
    struct TCase {
        const char* Entry;
        std::function<void(TThing*)> Check;
    };
    // $FF is read as hex 255. An enum is taken only as an ordinal, so kThree by name leaves kTwo,
    // and 0,5 is not a number in the C locale, so Ratio keeps 2.5. Set members may be bracketed,
    // spaced, in any letter case and in any order. An empty variant becomes null, and the
    // read-only Counted and the QChar Letter keep their values.
    const TCase Cases[] = {
        {"Number=$FF", [](TThing* T) { EXPECT_EQ(T->Number(), 255); }},
        {"Number=twelve", [](TThing* T) { EXPECT_EQ(T->Number(), 7); }},
        {"Flag=0", [](TThing* T) { EXPECT_FALSE(T->Flag()); }},
        {"Kind=kThree", [](TThing* T) { EXPECT_EQ(T->Kind(), TThing::kTwo); }},
        {"Kind=0", [](TThing* T) { EXPECT_EQ(T->Kind(), TThing::kOne); }},
        {"Ratio=1.5e2", [](TThing* T) { EXPECT_EQ(T->Ratio(), 150); }},
        {"Ratio=0,5", [](TThing* T) { EXPECT_EQ(T->Ratio(), 2.5); }},
        {"Options=[opAlpha, opGamma]", [](TThing* T) { EXPECT_EQ(T->Options(), TThing::opAlpha | TThing::opGamma); }},
        {"Options=opAlpha,opGamma", [](TThing* T) { EXPECT_EQ(T->Options(), TThing::opAlpha | TThing::opGamma); }},
        {"Options=opgamma opalpha", [](TThing* T) { EXPECT_EQ(T->Options(), TThing::opAlpha | TThing::opGamma); }},
        {"Options=", [](TThing* T) { EXPECT_EQ(T->Options(), TThing::TOptions()); }},
        {"Options=[]", [](TThing* T) { EXPECT_EQ(T->Options(), TThing::TOptions()); }},
        {"Extra=", [](TThing* T) { EXPECT_FALSE(T->Extra().isValid()); }},
        {"Extra=3.5", [](TThing* T) { EXPECT_EQ(T->Extra(), QVariant(QStringLiteral("3.5"))); }},
        {"Counted=7", [](TThing* T) { EXPECT_EQ(T->Counted(), 42); }},
        {"Letter=q", [](TThing* T) { EXPECT_EQ(T->Letter(), QLatin1Char('a')); }},
        {"Text=", [](TThing* T) { EXPECT_EQ(T->Text(), QString()); }},
    };
    Stored({"Thing."});
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Entry);
        Thing->SetNumber(7);
        Thing->SetFlag(true);
        Thing->SetKind(TThing::kTwo);
        Thing->SetRatio(2.5);
        Thing->SetText(QStringLiteral("t"));
        Thing->SetExtra(QVariant(1));
        WriteAll(Ini, QByteArray("[Form1.Thing]\n") + C.Entry + "\n");
        Store->ReadIni();
        C.Check(Thing);
    }
    // A colour is a 32-bit integer: a system colour survives its sign.
    Thing->Font()->SetColor(clWindowText);
    Store->WriteIni();
    // Changed to clRed so that the read must bring clWindowText back.
    Thing->Font()->SetColor(clRed);
    Store->ReadIni();
    EXPECT_EQ(Thing->Font()->Color(), clWindowText);
}

TEST_F(Storage, AnUnknownSetMemberEndsReadingWithAClearError)
{
    // Other.Number is a second line after Thing's, so the test shows whether later lines are
    // reached after an error.
    Stored({"Thing.", "Other.Number"});
    // Number comes before the bad Options entry and Extra after it, both in the file and among
    // Thing's properties.
    WriteAll(Ini, "[Form1.Thing]\nNumber=3\nOptions=opAlpha,opBogus\nExtra=after\n[Form1.Other]\nNumber=9\n");
    int After = 0;
    // AfterReadIni counts its calls; the error must skip it.
    Store->SetAfterReadIni([&](TObject*, TIniFile*) { ++After; });
    try {
        Store->ReadIni();
        ADD_FAILURE() << "no error";
    } catch (const EPropertyConvertError& E) {
        EXPECT_STREQ(E.what(), "Invalid property element: opBogus");
    }
    EXPECT_EQ(Thing->Number(), 3) << "read before the error";
    EXPECT_FALSE(Thing->Extra().isValid()) << "after the error";
    EXPECT_EQ(Other->Number(), 0) << "a later line";
    EXPECT_EQ(After, 0);
}

TEST_F(Storage, VariantsWriteNothingWhenNull)
{
    Stored({"Thing.Extra", "Other.Extra"});
    Thing->SetExtra(QVariant());
    Other->SetExtra(QVariant(QString()));
    // A null variant writes no key and here no section at all; an empty string writes an empty
    // value.
    Store->WriteIni();
    EXPECT_EQ(ReadAll(Ini), std::string("[Form1.Other]\nExtra=\n"));
    Store->ReadIni();
    EXPECT_FALSE(Other->Extra().isValid()) << "an empty value comes back as Null";
}

TEST_F(Storage, FloatsUnderAnotherDecimalSeparatorStayAsTheyAre)
{
    Stored({"Thing.Ratio"});
    // With a German default locale the value is written with a decimal comma.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Thing->SetRatio(1.75);
    Store->WriteIni();
    EXPECT_EQ(ReadAll(Ini), std::string("[Form1.Thing]\nRatio=1,75\n"));
    Thing->SetRatio(3);
    Store->ReadIni();
    EXPECT_EQ(Thing->Ratio(), 1.75);
    // Under a US locale 1,75 is not a number, so Ratio keeps 3.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Thing->SetRatio(3);
    Store->ReadIni();
    EXPECT_EQ(Thing->Ratio(), 3);
}

TEST_F(Storage, AShorterListReadsBackAsWritten)
{
    Stored({"Thing.Lines"});
    // Before is the file as it stands, Lines the list to write, and After the whole file expected
    // once the list is written.
    struct TCase {
        const char* What;
        QByteArray Before;
        QStringList Lines;
        QByteArray After;
    };
    // When the section's keys are exactly String0 onward in order, the section is rewritten in
    // place and the lines around it stay. A foreign key or keys out of order send the section to
    // the end of the file, after a blank line. With no lines only the header remains.
    const TCase Cases[] = {
        {"five lines, then three", "; mine\n[Form1.Thing.Lines]\nString0=a\nString1=b\nString2=c\nString3=d\nString4=e\n; end\n",
         {"x", "y", "z"}, "; mine\n[Form1.Thing.Lines]\nString0=x\nString1=y\nString2=z\n; end\n"},
        {"an entry a person added, and keys out of order",
         "[Form1.Thing.Lines]\nString1=b\nString0=a\nmine=c\n[Next]\nk=v\n", {"a", "b"},
         "[Next]\nk=v\n\n[Form1.Thing.Lines]\nString0=a\nString1=b\n"},
        {"no lines", "[Form1.Thing.Lines]\nString0=a\n", {}, "[Form1.Thing.Lines]\n"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        WriteAll(Ini, C.Before);
        Thing->Lines()->SetText(C.Lines.join(QStringLiteral("\r\n")));
        Store->WriteIni();
        EXPECT_EQ(ReadAll(Ini), C.After.toStdString());
        // junk is put in so that reading must replace it.
        Thing->Lines()->SetText(QStringLiteral("junk"));
        Store->ReadIni();
        EXPECT_EQ(Thing->Lines()->ToStringList(), C.Lines);
    }
    // Every entry is a line, in file order, whatever its key.
    WriteAll(Ini, "[Form1.Thing.Lines]\nString0=a\nString1=\nmine=c=d\n");
    Store->ReadIni();
    // Only the first = splits key from value, so mine=c=d gives the line c=d.
    EXPECT_EQ(Thing->Lines()->ToStringList(), QStringList({"a", "", "c=d"}));
}

TEST_F(Storage, AShrunkenCollectionLeavesNothingOfItsFormerItems)
{
    Stored({"Thing.Branches"});
    // Each branch gets its index as weight and one leaf, so every item has nested sections.
    auto SetBranches = [&](int Count) {
        Thing->Branches()->Clear();
        for (int I = 0; I < Count; ++I) {
            auto* B = static_cast<TBranch*>(Thing->Branches()->Add());
            B->SetWeight(I);
            B->Leaves()->Add();
        }
    };
    // With 15 items, stale sections such as Items10 begin with the name of the kept Items1, so
    // they must be removed without touching Items1's.
    for (const int Before : {5, 15}) {
        SCOPED_TRACE(Before);
        QFile::remove(Ini);
        SetBranches(Before);
        Store->WriteIni();
        SetBranches(3);
        // Writing 3 items over 5 or 15 must leave only the sections and keys of those three.
        Store->WriteIni();
        TIniFile F(Ini);
        TStringList Sections;
        F.ReadSections(&Sections);
        QStringList Expected{"Form1.Thing.Branches"};
        for (int I = 0; I < 3; ++I)
            Expected << QStringLiteral("Form1.Thing.Branches.Items%1").arg(I)
                     << QStringLiteral("Form1.Thing.Branches.Items%1.Leaves").arg(I)
                     << QStringLiteral("Form1.Thing.Branches.Items%1.Leaves.Items0").arg(I);
        EXPECT_EQ(Sections.ToStringList(), Expected);
        TStringList Keys;
        F.ReadSection("Form1.Thing.Branches", &Keys);
        EXPECT_EQ(Keys.ToStringList(), QStringList({"Items0", "Items1", "Items2"}));
        SetBranches(0);
        // Reading into an empty collection rebuilds all three items from the file.
        Store->ReadIni();
        ASSERT_EQ(Thing->Branches()->Count(), 3);
        EXPECT_EQ(static_cast<TBranch*>(Thing->Branches()->Items(2))->Weight(), 2);
    }

    // Each entry gives an item, whatever its key, read from the section its value names; an
    // absent section leaves the item's defaults.
    WriteAll(Ini, "[Form1.Thing.Branches]\nfirst=Somewhere\nItems7=Nowhere\n[Somewhere]\nWeight=77\n"
                  "[Somewhere.Leaves]\nx=Leaf\n[Leaf]\nCaption=deep\n");
    Store->ReadIni();
    ASSERT_EQ(Thing->Branches()->Count(), 2);
    auto* B0 = static_cast<TBranch*>(Thing->Branches()->Items(0));
    EXPECT_EQ(B0->Weight(), 77);
    ASSERT_EQ(B0->Leaves()->Count(), 1);
    EXPECT_EQ(static_cast<TLeaf*>(B0->Leaves()->Items(0))->Caption(), QStringLiteral("deep"));
    EXPECT_EQ(static_cast<TBranch*>(Thing->Branches()->Items(1))->Weight(), 1);
}

TEST_F(Storage, ChainsThatLeadBackEndThere)
{
    // Objects that refer to each other, and to themselves.
    Thing->SetPartner(Other);
    // Thing and Other refer to each other, so following references alone would never end.
    Other->SetPartner(Thing);
    Thing->SetNumber(1);
    Other->SetNumber(2);
    Stored({"Thing.Partner", "Other.Partner"});
    // Each chain stores the partner once, with its font, and stops where it would come back to an
    // object already on the chain; Form1.Thing.Partner holds Other's Number, 2.
    Store->WriteIni();
    TStringList Sections;
    TIniFile(Ini).ReadSections(&Sections);
    EXPECT_EQ(Sections.ToStringList(),
              QStringList({"Form1.Thing.Partner", "Form1.Thing.Partner.Font", "Form1.Other.Partner",
                           "Form1.Other.Partner.Font"}));
    EXPECT_EQ(TIniFile(Ini).ReadInteger("Form1.Thing.Partner", "Number", 0), 2);
    Store->ReadIni();
    EXPECT_EQ(Thing->Partner(), Other) << "the reference itself is never changed";

    // A reference to itself: for the line Thing. the Partner property writes no section, while the
    // font still does.
    Thing->SetPartner(Thing);
    Stored({"Thing."});
    QFile::remove(Ini);
    Store->WriteIni();
    Store->ReadIni();
    EXPECT_TRUE(TIniFile(Ini).SectionExists("Form1.Thing.Font"));
    EXPECT_FALSE(TIniFile(Ini).SectionExists("Form1.Thing.Partner"));

    // A collection whose entries name the collection's own section, or each other's.
    WriteAll(Ini, "[Form1.Thing.Branches]\nItems0=Form1.Thing.Branches\nItems1=Loop\n[Loop]\nWeight=5\n"
                  "[Loop.Leaves]\nItems0=Loop\n");
    // Items0 names the collection's own section and Loop's leaves name Loop again; reading still
    // ends with two items, the second with weight 5.
    Stored({"Thing.Branches"});
    Store->ReadIni();
    ASSERT_EQ(Thing->Branches()->Count(), 2);
    EXPECT_EQ(static_cast<TBranch*>(Thing->Branches()->Items(1))->Weight(), 5);
}

TEST_F(Storage, ResolvesEachLineByTheNamesOfTheMoment)
{
    Form->SetCaption(QStringLiteral("Caption of the form"));
    Thing->SetNumber(4);
    struct TCase {
        QStringList Lines;
        QByteArray Expected;
    };
    // The first part of each line is looked up by name: Form1 finds the form itself, FORM1 finds
    // nothing, and thing finds Thing. The section takes the line's spelling and the key takes the
    // property's own spelling, Number. Two lines for one property write it once. Lines without a
    // dot or a name, unknown components or properties, paths into sub-objects, events, qint64 and
    // a null reference write nothing.
    const TCase Cases[] = {
        {{"Form1.Caption"}, "[Form1.Form1]\nCaption=Caption of the form\n"},
        {{"FORM1.Caption"}, "<missing>"},
        {{"thing.NUMBER"}, "[Form1.thing]\nNumber=4\n"},
        {{"Thing.Number", "Thing.number"}, "[Form1.Thing]\nNumber=4\n"},
        {{"Thing"}, "<missing>"},
        {{".Number"}, "<missing>"},
        {{"Nobody.Number"}, "<missing>"},
        {{"Thing.NoSuch"}, "<missing>"},
        {{"Thing.Font.Name"}, "<missing>"},
        {{"Thing.OnPing"}, "<missing>"},
        {{"Thing.Big"}, "<missing>"},
        {{"Thing.Partner"}, "<missing>"},
        {{""}, "<missing>"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Lines.join(QLatin1Char('|')).toStdString());
        QFile::remove(Ini);
        Stored(C.Lines);
        // Neither writing nor reading may throw for any of these lines.
        EXPECT_NO_THROW(Store->WriteIni());
        EXPECT_EQ(ReadAll(Ini), C.Expected.toStdString());
        EXPECT_NO_THROW(Store->ReadIni());
    }
    // Two lines for one property read it twice.
    Stored({"Thing.Number", "Thing.Number"});
    WriteAll(Ini, "[Form1.Thing]\nNumber=6\n");
    // Reset so that the count covers only this read.
    Thing->Sets = 0;
    Store->ReadIni();
    EXPECT_EQ(Thing->Number(), 6);
    EXPECT_EQ(Thing->Sets, 2);
    // The name the component bears now decides.
    Thing->SetName(QStringLiteral("Renamed"));
    Store->ReadIni();
    // No component is named Thing any more, so the lines find nothing and Number is not written
    // again.
    EXPECT_EQ(Thing->Sets, 2);
}

TEST_F(Storage, CallsItsEventsAroundTheWorkWithTheFileObject)
{
    QStringList Calls;
    auto Record = [&](const char* What) {
        // What points to a string literal, so capturing it by value outlives Record. Each handler
        // checks that the store is the sender; BeforeWrite writes into the file object the store
        // uses, and AfterRead reads that value back.
        return TQelIniEvent([&Calls, What, this](TObject* Sender, TIniFile* F) {
            EXPECT_EQ(Sender, Store);
            Calls << QString::fromLatin1(What);
            if (QByteArray(What) == "BeforeWrite")
                F->WriteString("Mine", "Key", "written by a handler");
            if (QByteArray(What) == "AfterRead")
                Calls << F->ReadString("Mine", "Key", "");
        });
    };
    Store->SetBeforeReadIni(Record("BeforeRead"));
    Store->SetAfterReadIni(Record("AfterRead"));
    Store->SetBeforeWriteIni(Record("BeforeWrite"));
    Store->SetAfterWriteIni(Record("AfterWrite"));
    Stored({"Thing.Number"});
    Store->WriteIni();
    Store->ReadIni();
    // The write events come around the write and the read events around the read; the last entry
    // is the value the handler wrote itself.
    EXPECT_EQ(Calls, QStringList({"BeforeWrite", "AfterWrite", "BeforeRead", "AfterRead", "written by a handler"}));
    // The handler wrote its section before the stored one, so that section comes first in the
    // file.
    EXPECT_EQ(ReadAll(Ini), std::string("[Mine]\nKey=written by a handler\n\n[Form1.Thing]\nNumber=0\n"));

    // Without a file name nothing happens at all.
    Calls.clear();
    QFile::remove(Ini);
    // With an empty file name no event runs and no file is made.
    Store->SetIniFile(QString());
    Store->WriteIni();
    Store->ReadIni();
    EXPECT_TRUE(Calls.isEmpty());
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

    // A failing Before handler: nothing read, no After.
    Store->SetIniFile(Ini);
    WriteAll(Ini, "[Form1.Thing]\nNumber=8\n");
    QPointer<TIniFile> Seen;
    // Seen turns null once the file object is destroyed, which shows it is released even when the
    // handler throws.
    Store->SetBeforeReadIni([&Seen](TObject*, TIniFile* F) {
        Seen = F;
        throw Exception("refused by the handler");
    });
    try {
        Store->ReadIni();
        ADD_FAILURE() << "no error";
    } catch (const Exception& E) {
        EXPECT_STREQ(E.what(), "refused by the handler");
    }
    // The file holds Number=8, so 0 shows that nothing was read.
    EXPECT_EQ(Thing->Number(), 0);
    EXPECT_EQ(Calls, QStringList());
    EXPECT_TRUE(Seen.isNull()) << "the INI file object is released on every path";
}

TEST_F(Storage, ARefusedWriteEndsWritingThereAndNamesTheFile)
{
    // The folder named missing does not exist, so the file cannot be written.
    const QString Bad = Dir.filePath(QStringLiteral("missing/store.ini"));
    Store->SetIniFile(Bad);
    Stored({"Thing.Number", "Other.Number"});
    QStringList Calls;
    Store->SetBeforeWriteIni([&](TObject*, TIniFile*) { Calls << "Before"; });
    Store->SetAfterWriteIni([&](TObject*, TIniFile*) { Calls << "After"; });
    Other->Sets = 0;
    try {
        Store->WriteIni();
        ADD_FAILURE() << "no error";
    } catch (const EIniFileException& E) {
        EXPECT_EQ(QString::fromUtf8(E.what()), QStringLiteral("Unable to write to ") + Bad);
    }
    // The Before handler ran; the After handler did not.
    EXPECT_EQ(Calls, QStringList({"Before"}));
    // No folder and no file were created.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(Storage, AFailurePartWayThroughALineKeepsWhatWasWrittenBeforeIt)
{
    auto* Fragile = new TFragile(Form);
    Fragile->SetName(QStringLiteral("Fragile"));
    // Thing's line is written whole, Fragile's stops after Name, Tag and First, and Other's is
    // never reached.
    Stored({"Thing.Number", "Fragile.", "Other.Number"});
    QStringList Calls;
    Store->SetAfterWriteIni([&](TObject*, TIniFile*) { Calls << "After"; });
    try {
        Store->WriteIni();
        ADD_FAILURE() << "no error";
    } catch (const Exception& E) {
        EXPECT_STREQ(E.what(), "the second property fails");
    }
    // What was written before the failure is still saved to the file, though the write did not
    // finish.
    EXPECT_EQ(ReadAll(Ini), std::string("[Form1.Thing]\nNumber=0\n\n[Form1.Fragile]\nName=Fragile\nTag=0\nFirst=1\n"));
    EXPECT_TRUE(Calls.isEmpty());

    // Where the file cannot take even that, the first failure is still the one reported.
    Store->SetIniFile(Dir.filePath(QStringLiteral("missing/store.ini")));
    // Fragile's line alone, on a path that cannot be written.
    Stored({"Fragile."});
    try {
        Store->WriteIni();
        ADD_FAILURE() << "no error";
    } catch (const Exception& E) {
        EXPECT_STREQ(E.what(), "the second property fails");
    }
}

TEST_F(Storage, WantsAFormForItsOwner)
{
    TComponent Plain(nullptr);
    struct TCase {
        const char* What;
        TComponent* Owner;
    };
    // None of these is a form: no owner, a plain TComponent, and a TThing.
    for (const TCase C : {TCase{"no owner", nullptr}, TCase{"a plain component", &Plain},
                          TCase{"another component", Thing}}) {
        SCOPED_TRACE(C.What);
        // Counted before construction, so the check can show that the refused storage did not stay
        // among the owner's components.
        const int Before = C.Owner != nullptr ? C.Owner->ComponentCount() : 0;
        try {
            new TQelStorage(C.Owner);
            ADD_FAILURE() << "no error";
        } catch (const Exception& E) {
            EXPECT_EQ(QString::fromUtf8(E.what()),
                      QStringLiteral("Владельцем компонента должен быть наследник TCustomForm!"));
        }
        if (C.Owner != nullptr) {
            EXPECT_EQ(C.Owner->ComponentCount(), Before) << "no component remains";
        }
    }
    // A class derived from TForm is accepted as owner.
    TStorageForm Derived(nullptr);
    EXPECT_NO_THROW(new TQelStorage(&Derived));
}

TEST_F(Storage, KeepsItsOwnCopyOfTheStoredProperties)
{
    // IniSection starts empty.
    EXPECT_TRUE(Store->IniSection().isEmpty());
    TStringList Mine({"Thing.Number"});
    Store->SetStoredProps(&Mine);
    // Changing the caller's list afterwards does not reach the store.
    Mine.Add(QStringLiteral("Other.Number"));
    EXPECT_EQ(Store->StoredProps()->ToStringList(), QStringList({"Thing.Number"}));
    EXPECT_NE(Store->StoredProps(), &Mine);
    // Published in the order of the component, after Name and Tag.
    QStringList Names;
    for (const TPropInfo& P : GetPropList(Store))
        Names << P.Name;
    EXPECT_EQ(Names, QStringList({"Name", "Tag", "IniFile", "IniSection", "StoredProps", "BeforeReadIni",
                                  "BeforeWriteIni", "AfterReadIni", "AfterWriteIni"}));
}

TEST_F(Storage, IsReadFromAFormDescription)
{
    TStorageForm F(nullptr);
    // StoredProps is read as its Strings list, and BeforeReadIni as the name of a method of the
    // form.
    ReadFormText(&F, QStringLiteral("object Form2: TStorageForm\n"
                                    "  object QelStorage1: TQelStorage\n"
                                    "    IniSection = 'Kept'\n"
                                    "    StoredProps.Strings = (\n"
                                    "      'Form2.Caption'\n"
                                    "      'Memo1.Lines')\n"
                                    "    BeforeReadIni = StorageBeforeRead\n"
                                    "  end\n"
                                    "  object Memo1: TMemo\n"
                                    "  end\n"
                                    "end\n"));
    auto* S = qobject_cast<TQelStorage*>(F.FindComponent(QStringLiteral("QelStorage1")));
    ASSERT_NE(S, nullptr);
    EXPECT_EQ(S->IniSection(), QStringLiteral("Kept"));
    EXPECT_EQ(S->StoredProps()->ToStringList(), QStringList({"Form2.Caption", "Memo1.Lines"}));
    EXPECT_TRUE(S->BeforeReadIni().Assigned());
    EXPECT_FALSE(S->AfterReadIni().Assigned());
    EXPECT_FALSE(QFileInfo::exists(Ini)) << "loading touches no file";
    // Sections are named after the form, Form2, even though IniSection is Kept.
    WriteAll(Ini, "[Form2.Form2]\nCaption=from the file\n[Form2.Memo1.Lines]\nString0=one\n");
    // IniFile is set only now; the description gives none.
    S->SetIniFile(Ini);
    S->ReadIni();
    EXPECT_EQ(F.Caption(), QStringLiteral("from the file"));
    EXPECT_EQ(qobject_cast<TMemo*>(F.FindComponent(QStringLiteral("Memo1")))->Lines()->ToStringList(),
              QStringList({"one"}));
    // The bound handler received the storage as sender, along with the file's name.
    EXPECT_EQ(F.Calls, QStringList({"BeforeRead QelStorage1 " + Ini}));
}

TEST_F(Storage, AnEmptyPropertyPartStoresAWholeControl)
{
    Form->SetName(QStringLiteral("fScriblon"));
    auto* Memo = new TMemo(Form);
    Memo->SetName(QStringLiteral("mText"));
    Memo->SetBounds(3, 4, 150, 60);
    Memo->SetWordWrap(false);
    Memo->SetScrollBars(TMemo::ssBoth);
    Memo->SetHint(QStringLiteral("the text"));
    Memo->Lines()->SetText(QStringLiteral("ab\r\ncd"));
    Memo->Font()->SetName(QStringLiteral("Liberation Mono"));
    Memo->Constraints()->SetMaxWidth(500);
    // With the empty part after the dot the whole memo is stored, and its font, lines and
    // constraints each get a section of their own.
    Stored({"mText."});
    Store->WriteIni();
    TIniFile F(Ini);
    for (const char* S : {"fScriblon.mText", "fScriblon.mText.Font", "fScriblon.mText.Lines",
                          "fScriblon.mText.Constraints"})
        EXPECT_TRUE(F.SectionExists(S)) << S;
    EXPECT_EQ(F.ReadString("fScriblon.mText", "Name", ""), QStringLiteral("mText"));
    EXPECT_EQ(F.ReadString("fScriblon.mText", "Width", ""), QStringLiteral("150"));
    // Events such as OnClick are not written.
    EXPECT_FALSE(F.ValueExists("fScriblon.mText", "OnClick"));

    // Each setting is changed away from what was written, so the read must restore every one.
    Memo->SetBounds(0, 0, 10, 10);
    Memo->SetWordWrap(true);
    Memo->SetScrollBars(TMemo::ssNone);
    Memo->SetHint(QString());
    Memo->Lines()->Clear();
    Memo->Font()->SetName(QStringLiteral("Other"));
    Memo->Constraints()->SetMaxWidth(0);
    // Reading every property of a live control back must not throw.
    EXPECT_NO_THROW(Store->ReadIni());
    EXPECT_EQ(Memo->BoundsRect(), QRect(3, 4, 150, 60));
    EXPECT_FALSE(Memo->WordWrap());
    EXPECT_EQ(Memo->ScrollBars(), TMemo::ssBoth);
    EXPECT_EQ(Memo->Hint(), QStringLiteral("the text"));
    EXPECT_EQ(Memo->Lines()->ToStringList(), QStringList({"ab", "cd"}));
    EXPECT_EQ(Memo->Font()->Name(), QStringLiteral("Liberation Mono"));
    EXPECT_EQ(Memo->Constraints()->MaxWidth(), 500);
}

#include "StorageTest.moc"

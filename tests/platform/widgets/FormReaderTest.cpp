/*
 * Tests that ReadFormText fills a given root component from a textual form description and that
 * ReadFormResource does the same from a file. The reader creates children of registered classes
 * and sets values of many forms: quoted strings, numbers, identifiers, sets, dotted
 * sub-properties, string lists, collections, binary blocks, component references and handlers. The
 * fixture registers TFrThing and clears LoadedLog before each test. TFrThing's caption setter and
 * the Loaded overrides record whether they ran while csLoading was set, so the tests can check the
 * loading state and the order of Loaded calls. The error tests check each exact message, with its
 * line number, and that the root has left the loading state.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "FormReader.h"
#include "Graphics.h"
#include "TypInfo.h"

// Loaded is logged with the state it finds the component in.
static QStringList LoadedLog;

// Sub-component whose Loaded logs its name, so LoadedLog shows where sub-components come in the
// Loaded order; its Caption is reached from a description as Inner.Caption.
class TFrInner : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER FCaption)
public:
    using TComponent::TComponent;
    QString FCaption;
    void Loaded() override
    {
        LoadedLog << Name();
        TComponent::Loaded();
    }
};

// Item class of TFrThing's collection; item ... end blocks set its Text and Value.
class TFrItem : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Text MEMBER FText)
    Q_PROPERTY(int Value MEMBER FValue)
public:
    // The collection is given TFrItem::staticMetaObject, and a constructor is only reachable
    // through a meta-object when it is Q_INVOKABLE.
    Q_INVOKABLE explicit TFrItem(TCollection* Collection) : TCollectionItem(Collection) {}
    QString FText;
    int FValue = 0;
};

// Component with one property of each kind the reader must set, from plain values to object
// properties, references and events.
class TFrThing : public TComponent {
    Q_OBJECT
public:
    enum TAlign { alNone, alTop, alBottom, alClient };
    // Registered with Q_ENUM so the identifier alClient maps to its value.
    Q_ENUM(TAlign)
    enum TAnchorKind { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
    // Each anchor is its own bit, so [akLeft, akBottom] reads as akLeft | akBottom, which is 9.
    Q_DECLARE_FLAGS(TAnchors, TAnchorKind)
    Q_FLAG(TAnchors)

    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int Left MEMBER FLeft)
    Q_PROPERTY(int Color MEMBER FColor)
    Q_PROPERTY(bool Visible MEMBER FVisible)
    Q_PROPERTY(double Ratio MEMBER FRatio)
    Q_PROPERTY(TAlign Align MEMBER FAlign)
    Q_PROPERTY(TAnchors Anchors READ Anchors WRITE SetAnchors)
    Q_PROPERTY(TFont* Font READ Font WRITE SetFont)
    Q_PROPERTY(TStrings* Lines READ Lines WRITE SetLines)
    Q_PROPERTY(TCollection* Items READ Items)
    Q_PROPERTY(QByteArray Data MEMBER FData)
    Q_PROPERTY(QVariant Hint MEMBER FHint)
    Q_PROPERTY(TFrThing* Buddy MEMBER FBuddy)
    Q_PROPERTY(TFrInner* Inner READ Inner)
    Q_PROPERTY(TNotifyEvent OnClick MEMBER FOnClick)

public:
    // The constructor creates Font, Lines, Items and Inner, so a description only writes into
    // existing objects. Inner gets a fixed name and the sub-component flag, and the ownership test
    // counts it among the form's three components.
    explicit TFrThing(TComponent* AOwner)
        : TComponent(AOwner), FFont(new TFont(this)), FLines(new TStringList(this)),
          FItems(new TOwnedCollection(this, &TFrItem::staticMetaObject)), FInner(new TFrInner(this))
    {
        FInner->SetName("Inner");
        FInner->SetSubComponent(true);
    }
    ~TFrThing() override { delete FItems; }

    QString Caption() const { return FCaption; }
    // Records whether csLoading was set at the moment of writing; the good-description test
    // expects true for both the form and the panel.
    void SetCaption(const QString& Value)
    {
        FCaption = Value;
        CaptionSetWhileLoading = ComponentState().testFlag(csLoading);
    }
    TAnchors Anchors() const { return FAnchors; }
    void SetAnchors(TAnchors Value) { FAnchors = Value; }
    TFont* Font() const { return FFont; }
    // Assign copies into the owned font, so the pointer made in the constructor stays in place;
    // SetLines does the same for Lines.
    void SetFont(TFont* Value) { FFont->Assign(Value); }
    TStrings* Lines() const { return FLines; }
    void SetLines(TStrings* Value) { FLines->Assign(Value); }
    TCollection* Items() const { return FItems; }
    TFrInner* Inner() const { return FInner; }
    TFrItem* Item(int I) const { return static_cast<TFrItem*>(FItems->Items(I)); }

    // The reader sets the parent separately from the owner: Button1 ends up owned by the form but
    // parented to Panel1.
    TComponent* GetParentComponent() const override { return FParent; }
    void SetParentComponent(TComponent* Value) override { FParent = Value; }
    void Loaded() override
    {
        // The name gets " (state?)" unless the state is exactly csLoading with no other flag, so
        // any stray flag shows in the log.
        LoadedLog << Name() + (ComponentState() == TComponentState(csLoading) ? "" : " (state?)");
        TComponent::Loaded();
    }

    QString FCaption;
    bool CaptionSetWhileLoading = false;
    int FLeft = 0;
    int FColor = 0;
    bool FVisible = false;
    double FRatio = 0;
    TAlign FAlign = alNone;
    TAnchors FAnchors;
    TFont* FFont;
    TStringList* FLines;
    TCollection* FItems;
    QByteArray FData;
    QVariant FHint;
    TFrThing* FBuddy = nullptr;
    TFrInner* FInner;
    TNotifyEvent FOnClick;
    TComponent* FParent = nullptr;
};

// Root class of the descriptions; it is not registered, because the root is passed in ready-made.
class TFrForm : public TFrThing {
    Q_OBJECT
public:
    using TFrThing::TFrThing;
    QStringList Clicks;
    // Q_INVOKABLE makes the method findable by name, which OnClick = ThingClick needs; it records
    // the sender's object name.
    Q_INVOKABLE void ThingClick(QObject* Sender) { Clicks << Sender->objectName(); }
};

class FormReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Lets "object X: TFrThing" lines create components; "TNothing" then fails with "Class
        // TNothing not found".
        RegisterClasses<TFrThing>();
        // LoadedLog is static and outlives each test, so it is emptied before each one.
        LoadedLog.clear();
    }
    TFrForm Form{nullptr};
};

// Exercises a doubled quote, a negative number, a colour identifier, a '+' continuation, #13#10
// and #$263A character codes, a $FF hex number, a reference to a later component, an empty list
// entry and a two-line hex block in mixed case.
static const char* const GoodDescription = R"(object Form1: TFrForm
  Caption = 'It''s a form'
  Left = -12
  Color = clBtnFace
  Visible = True
  Ratio = 1.5
  Align = alClient
  Anchors = [akLeft, akBottom]
  Font.Name = 'Lucida Console'
  Font.Height = -11
  Font.Charset = RUSSIAN_CHARSET
  Font.Style = [fsBold]
  OnClick = ThingClick
  object Panel1: TFrThing
    Caption = 'Line one'#13#10'line two' +
      ' and more'#$263A
    Color = $FF
    Buddy = Button1
    Lines.Strings = (
      'first'
      ''
      'third')
    Items = <
      item
        Text = 'a'
        Value = 1
      end
      item
        Text = 'b'
      end>
    Data = {
      0A0bFF
      00}
    Hint = 'tip'
    Inner.Caption = 'inside'
    object Button1: TFrThing
      OnClick = ThingClick
      Ratio = 2
    end
  end
end
)";

TEST_F(FormReader, ReadsEveryValueFormIntoNewComponents)
{
    ReadFormText(&Form, GoodDescription);

    EXPECT_EQ(Form.Name(), "Form1");
    EXPECT_EQ(Form.FCaption, "It's a form");
    EXPECT_EQ(Form.FLeft, -12);
    EXPECT_EQ(Form.FColor, clBtnFace);
    EXPECT_TRUE(Form.FVisible);
    EXPECT_DOUBLE_EQ(Form.FRatio, 1.5);
    EXPECT_EQ(Form.FAlign, TFrThing::alClient);
    EXPECT_EQ(Form.FAnchors, TFrThing::TAnchors(TFrThing::akLeft | TFrThing::akBottom));
    EXPECT_EQ(Form.Font()->Name(), "Lucida Console");
    EXPECT_EQ(Form.Font()->Height(), -11);
    EXPECT_EQ(Form.Font()->Charset(), RUSSIAN_CHARSET);
    EXPECT_EQ(Form.Font()->Style(), TFont::TFontStyles(TFont::fsBold));

    // Button1 sits inside Panel1 in the text, yet all three components are owned by the form.
    ASSERT_EQ(Form.ComponentCount(), 3); // Inner, Panel1, Button1
    // Looked up as "panel1", so FindComponent matches names regardless of case.
    auto* Panel = qobject_cast<TFrThing*>(Form.FindComponent("panel1"));
    auto* Button = qobject_cast<TFrThing*>(Form.FindComponent("Button1"));
    ASSERT_TRUE(Panel != nullptr && Button != nullptr);
    EXPECT_EQ(Panel->Owner(), &Form);
    EXPECT_EQ(Button->Owner(), &Form);
    EXPECT_EQ(Panel->FParent, &Form);
    EXPECT_EQ(Button->FParent, Panel);

    // 'line two' + ' and more' are joined, #13#10 becomes CR LF and #$263A becomes U+263A.
    EXPECT_EQ(Panel->FCaption, QString("Line one\r\nline two and more") + QChar(0x263A));
    EXPECT_EQ(Panel->FColor, 255);
    EXPECT_EQ(Panel->FBuddy, Button); // named before it exists
    EXPECT_EQ(Panel->FLines->List(), (QStringList{"first", "", "third"}));
    ASSERT_EQ(Panel->FItems->Count(), 2);
    EXPECT_EQ(Panel->Item(0)->FText, "a");
    EXPECT_EQ(Panel->Item(0)->FValue, 1);
    EXPECT_EQ(Panel->Item(1)->FText, "b");
    // "0A0bFF" and "00" on two lines join into the four bytes 0A 0B FF 00.
    EXPECT_EQ(Panel->FData, QByteArray("\x0A\x0B\xFF\x00", 4));
    EXPECT_EQ(Panel->FHint, QVariant(QString("tip")));
    EXPECT_EQ(Panel->Inner()->FCaption, "inside");
    EXPECT_DOUBLE_EQ(Button->FRatio, 2.0);

    // Handlers are the root's methods.
    Form.FOnClick(&Form);
    // Button1's handler is still bound to the form, which holds ThingClick, so its click is logged
    // in Form.Clicks.
    Button->FOnClick(Button);
    EXPECT_EQ(Form.Clicks, (QStringList{"Form1", "Button1"}));

    // Loading: properties were set while loading, Loaded came once each in creation order.
    EXPECT_TRUE(Form.CaptionSetWhileLoading);
    EXPECT_TRUE(Panel->CaptionSetWhileLoading);
    // Loaded comes only after all reading ends, once per component; Inner appears once, between
    // Panel1 and Button1.
    EXPECT_EQ(LoadedLog, (QStringList{"Form1", "Panel1", "Inner", "Button1"}));
    // After reading, no component keeps csLoading or any other state flag.
    for (TComponent* C : {static_cast<TComponent*>(&Form), static_cast<TComponent*>(Panel),
                          static_cast<TComponent*>(Button), static_cast<TComponent*>(Panel->Inner())})
        EXPECT_EQ(C->ComponentState(), TComponentState()) << C->Name().toStdString();
}

TEST_F(FormReader, FailsNamingTheLine)
{
    const std::pair<const char*, const char*> Cases[] = {
        {"", "Line 1: 'object' expected"},
        {"inherited Form1: TFrForm\nend", "Line 1: Inherited and inline descriptions are not supported"},
        {"object Form1: TOther\nend", "Line 1: The description is of TOther, not of TFrForm"},
        {"object Form1: TFrForm\n  Caption = 'x'\n  Foo = 1\nend", "Line 3: Unknown property Foo of TFrForm"},
        {"object Form1: TFrForm\n  Font.Nothing = 1\nend", "Line 2: Unknown property Nothing of TFont"},
        {"object Form1: TFrForm\n  Caption.X = 1\nend", "Line 2: Unknown property Caption.X of TFrForm"},
        {"object Form1: TFrForm\n  object P: TNothing\n  end\nend", "Line 2: Class TNothing not found"},
        {"object Form1: TFrForm\n  Caption = 'open\nend", "Line 2: Unterminated string"},
        {"object Form1: TFrForm\n  Caption 'x'\nend", "Line 2: '=' expected"},
        {"object Form1: TFrForm\n  Caption = 'x'\n", "Line 3: 'end' expected"},
        {"object Form1: TFrForm\nend\nextra", "Line 3: End of description expected"},
        {"object Form1: TFrForm\n  Left @ 1\nend", "Line 2: Invalid character @"},
        {"object Form1: TFrForm\n  Left = 12abc\nend", "Line 2: Invalid number 12a"},
        {"object Form1: TFrForm\n  Data = {\n 0G }\nend", "Line 3: Invalid binary value"},
        {"object Form1: TFrForm\n  Caption = 'a' +\nend", "Line 3: String expected"},
        {"object Form1: TFrForm\n  Visible = 1\nend", "Line 2: Invalid value for property Visible of TFrForm"},
        {"object Form1: TFrForm\n  Color = clNoSuchColour\nend", "Line 2: Invalid value for property Color of TFrForm"},
        {"object Form1: TFrForm\n  Anchors = [akLeft, akNowhere]\nend", "Line 2: Invalid property element: akNowhere"},
        {"object Form1: TFrForm\n  object A: TFrThing\n  end\n  object a: TFrThing\n  end\nend",
         "Line 4: A component named a already exists"},
        {"object Form1: TFrForm\n  object 9: TFrThing\n  end\nend", "Line 2: Identifier expected"},
        {"object Form1: TFrForm\n  OnClick = NoHandler\nend", "Line 2: Method NoHandler not found in TFrForm"},
        {"object Form1: TFrForm\n\n  Buddy = Nobody\nend", "Line 3: Component Nobody not found"},
        {"object Form1: TFrForm\n  Items = <\n    item\n      Foo = 1\n    end>\nend",
         "Line 4: Unknown property Foo of TFrItem"},
        {"object Form1: TFrForm\n  Items = < item Text = 'a' >\nend", "Line 2: Property name expected"},
        {"object Form1: TFrForm\n  Lines.Strings = ( 'a' [x] )\nend", "Line 2: ')' expected"},
        {"object Form1: TFrForm\n  Lines.Strings = (\n 'a' ((((((((((((((\nend", "Line 3: ')' expected"},
    };
    for (const auto& [Text, Message] : Cases) {
        // A fresh root for each case, so a partly read description leaves nothing behind for the
        // next case.
        auto Root = std::make_unique<TFrForm>(nullptr);
        try {
            ReadFormText(Root.get(), QString::fromUtf8(Text));
            // ADD_FAILURE rather than FAIL, so one missing error does not stop the remaining
            // cases.
            ADD_FAILURE() << "no error for: " << Text;
        } catch (const EReadError& E) {
            EXPECT_EQ(E.Message(), Message) << Text;
        }
        // Even when reading throws, the root must leave the loading state.
        EXPECT_FALSE(Root->ComponentState().testFlag(csLoading)) << Text;
    }
}

TEST_F(FormReader, RefusesDescriptionsNestedTooDeeply)
{
    QString Text = "object Form1: TFrForm\n";
    for (int I = 0; I < 200; ++I)
        Text += QString("object P%1: TFrThing\n").arg(I);
    try {
        ReadFormText(&Form, Text);
        FAIL();
    } catch (const EReadError& E) {
        EXPECT_EQ(E.Message(), "Line 65: Objects nested too deeply");
    }
}

TEST_F(FormReader, ReadsCompiledInDescriptions)
{
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("ufTest.dfm");
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    // A UTF-8 byte order mark, CRLF line ends and é as two UTF-8 bytes; the caption must decode to
    // "Café".
    File.write("\xEF\xBB\xBFobject Form1: TFrForm\r\n  Caption = 'Caf\xC3\xA9'\r\nend\r\n");
    File.close();
    ReadFormResource(&Form, Path);
    EXPECT_EQ(Form.FCaption, QString::fromUtf8("Café"));

    try {
        // A resource path that does not exist; the message names the path as given.
        ReadFormResource(&Form, ":/nowhere.dfm");
        FAIL();
    } catch (const EReadError& E) {
        EXPECT_EQ(E.Message(), "Form description :/nowhere.dfm not found");
    }
}

#include "FormReaderTest.moc"

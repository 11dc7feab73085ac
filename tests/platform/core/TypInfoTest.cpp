/*
 * Tests a property-introspection layer built on Qt meta-object properties, using two test classes
 * as subjects. TTiBase publishes Size and Caption; TTiDerived adds one property of each supported
 * type and publishes Size again with its own writer. The tests cover the order of the property
 * list, the kind each C++ type maps to, and reading and writing by kind with conversion and
 * truncation. They also cover enum and set text in both directions and event properties bound to a
 * target object and a method name. Each test builds its own objects, so no state is shared between
 * them.
 */
#include <gtest/gtest.h>

#include "Graphics.h"
#include "TypInfo.h"

// The ancestor part of the property list: Size goes through accessors, while Caption is bound
// straight to FCaption.
class TTiBase : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(int Size READ Size WRITE SetSize)
    Q_PROPERTY(QString Caption MEMBER FCaption)
public:
    int Size() const { return FSize; }
    void SetSize(int Value) { FSize = Value; }
    QString FCaption;

protected:
    // Protected so that TTiDerived::SetDoubledSize can write it; both Size writers store into this
    // one field.
    int FSize = 0;
};

class TTiDerived : public TTiBase {
    Q_OBJECT
public:
    // Values run 0, 1, then jump to 7, so the tests can tell a name from a position:
    // GetEnumName(Shape, 7) must give "stCircle", not the third name.
    enum TShape : quint8 { stRectangle, stSquare, stCircle = 7 };
    Q_ENUM(TShape)
    enum TSide { sdLeft = 1, sdTop = 2, sdRight = 4, sdBottom = 8 };
    // The bits 1, 2, 4 and 8 form a set; sdLeft | sdBottom is 9, which GetOrdProp("Sides")
    // returns.
    Q_DECLARE_FLAGS(TSides, TSide)
    Q_FLAG(TSides)

    Q_PROPERTY(double Ratio MEMBER FRatio)
    // Published again with a writer of its own: keeps the ancestor's place.
    Q_PROPERTY(int Size READ Size WRITE SetDoubledSize)
    Q_PROPERTY(bool Visible MEMBER FVisible)
    Q_PROPERTY(TShape Shape MEMBER FShape)
    Q_PROPERTY(TSides Sides READ Sides WRITE SetSides)
    Q_PROPERTY(QVariant Hint MEMBER FHint)
    Q_PROPERTY(TFont* Font READ Font WRITE SetFont)
    Q_PROPERTY(TNotifyEvent OnClick MEMBER FOnClick)
    Q_PROPERTY(uchar Gap MEMBER FGap)
    Q_PROPERTY(qint64 Big MEMBER FBig)
    Q_PROPERTY(char Letter MEMBER FLetter)
    Q_PROPERTY(QByteArray Data MEMBER FData)
    Q_PROPERTY(float Scale MEMBER FScale)
    Q_PROPERTY(int Fixed READ Fixed)

public:
    // A single font object is made here and kept; SetFont copies into it through Assign, so Font()
    // keeps returning the same pointer, which GetObjectProp is checked against.
    TTiDerived() : FFont(new TFont(this)) {}
    // Stores twice the value, so writing 4 through the property list reads back as 8 only if this
    // writer, rather than the base SetSize, was used.
    void SetDoubledSize(int Value) { FSize = 2 * Value; }
    TFont* Font() const { return FFont; }
    void SetFont(TFont* Value) { FFont->Assign(Value); }
    // Has a reader and no writer; SetOrdProp on Fixed must throw "Property Fixed of TTiDerived
    // cannot be set".
    int Fixed() const { return 5; }
    TSides Sides() const { return FSides; }
    void SetSides(TSides Value) { FSides = Value; }

    // Invokable so that SetMethodProp can find it by name; it records its sender, which the event
    // test then checks.
    Q_INVOKABLE void Clicked(QObject* Sender) { LastSender = Sender; }
    // Its int parameter does not match the event's QObject* sender, so binding OnClick to it must
    // fail.
    Q_INVOKABLE void WrongParameters(int) {}

    double FRatio = 0;
    bool FVisible = false;
    TShape FShape = stRectangle;
    TSides FSides;
    QVariant FHint;
    TFont* FFont;
    TNotifyEvent FOnClick;
    // One byte wide: an ordinal 300 written here is kept as 300 mod 256 = 44.
    uchar FGap = 0;
    qint64 FBig = 0;
    char FLetter = 0;
    QByteArray FData;
    float FScale = 0;
    // Written only by Clicked; it shows which object fired the event.
    QObject* LastSender = nullptr;
};

TEST(TypInfo, PropertyListIsOrderedByClassThenDeclarationWithRepublishedInPlace)
{
    TTiDerived Object;
    const TPropList List = GetPropList(&Object);
    QStringList Names;
    for (const TPropInfo& P : List)
        Names << P.Name;
    // Base-class properties come first, and the republished Size keeps its first place instead of
    // moving among the derived ones. QObject's objectName is not listed, and the read-only Fixed
    // still is.
    EXPECT_EQ(Names.join(','), "Size,Caption,Ratio,Visible,Shape,Sides,Hint,Font,OnClick,Gap,Big,"
                               "Letter,Data,Scale,Fixed");
    // The re-published Size is reached through the descendant's writer.
    SetOrdProp(&Object, List[0], 4);
    // 4 doubled by SetDoubledSize; with the base writer this would read 4.
    EXPECT_EQ(Object.Size(), 8);

    TFont Font;
    Names.clear();
    for (const TPropInfo& P : GetPropList(&Font))
        Names << P.Name;
    // The expected order for TFont's own published properties.
    EXPECT_EQ(Names.join(','), "Charset,Color,Height,Name,Pitch,Size,Style");
}

TEST(TypInfo, KindsOfPropertyTypes)
{
    // Type-to-kind cases worth noting: bool is an enumeration, uchar an integer, qint64 tkInt64,
    // char tkChar, QByteArray tkDynArray, and float a float like double.
    const std::pair<const char*, TTypeKind> Cases[] = {
        {"Size", tkInteger}, {"Caption", tkString}, {"Ratio", tkFloat},
        {"Visible", tkEnumeration}, {"Shape", tkEnumeration}, {"Sides", tkSet},
        {"Hint", tkVariant}, {"Font", tkClass}, {"OnClick", tkMethod}, {"Gap", tkInteger},
        {"Big", tkInt64}, {"Letter", tkChar}, {"Data", tkDynArray}, {"Scale", tkFloat},
    };
    TTiDerived Object;
    for (const auto& [Name, Kind] : Cases) {
        // The name is lower-cased before the look-up, so a match here shows that look-up ignores
        // case; the returned Name still has the declared spelling.
        const auto P = GetPropInfo(&Object, QString::fromLatin1(Name).toLower());
        ASSERT_TRUE(P.has_value()) << Name;
        EXPECT_EQ(P->Name, Name);
        EXPECT_EQ(P->Kind, Kind) << Name;
    }
    // Properties inherited from QObject are not reachable through this layer.
    EXPECT_FALSE(GetPropInfo(&Object, "objectName").has_value());
    TFont Font;
    EXPECT_EQ(FindPropInfo(&Font, "Color").Kind, tkInteger);
    EXPECT_EQ(FindPropInfo(&Font, "Pitch").Kind, tkEnumeration);
    EXPECT_EQ(FindPropInfo(&Font, "Style").Kind, tkSet);
}

TEST(TypInfo, GetAndSetByKindGoThroughTheProperty)
{
    TTiDerived Object;
    SetOrdProp(&Object, "Visible", 1);
    SetOrdProp(&Object, "Shape", TTiDerived::stCircle);
    // 300 does not fit the uchar field; 300 - 256 = 44 is what is read back below.
    SetOrdProp(&Object, "Gap", 300); // truncated to the byte it is held in
    SetOrdProp(&Object, "Sides", TTiDerived::sdLeft | TTiDerived::sdBottom);
    SetFloatProp(&Object, "Ratio", 2.5);
    SetFloatProp(&Object, "Scale", 0.25);
    SetStrProp(&Object, "Caption", "Hello");
    SetVariantProp(&Object, "Hint", QVariant(42));
    EXPECT_TRUE(Object.FVisible);
    EXPECT_EQ(Object.FShape, TTiDerived::stCircle);
    EXPECT_EQ(Object.FGap, 44);
    EXPECT_EQ(Object.FSides, TTiDerived::TSides(TTiDerived::sdLeft | TTiDerived::sdBottom));
    EXPECT_EQ(GetOrdProp(&Object, "Visible"), 1);
    EXPECT_EQ(GetOrdProp(&Object, "Shape"), 7);
    EXPECT_EQ(GetOrdProp(&Object, "Gap"), 44);
    EXPECT_EQ(GetOrdProp(&Object, "Sides"), 9);
    EXPECT_DOUBLE_EQ(GetFloatProp(&Object, "Ratio"), 2.5);
    EXPECT_DOUBLE_EQ(GetFloatProp(&Object, "Scale"), 0.25);
    EXPECT_EQ(GetStrProp(&Object, "Caption"), "Hello");
    EXPECT_EQ(GetVariantProp(&Object, "Hint"), QVariant(42));

    const TPropInfo Shape = FindPropInfo(&Object, "Shape");
    // Enum names are looked up by value, and values by name regardless of case ("STSQUARE" gives
    // 1); an unknown name gives -1.
    EXPECT_EQ(GetEnumName(Shape, 7), "stCircle");
    EXPECT_EQ(GetEnumValue(Shape, "STSQUARE"), 1);
    EXPECT_EQ(GetEnumValue(Shape, "stNone"), -1);
    const TPropInfo Visible = FindPropInfo(&Object, "Visible");
    // bool is treated as an enumeration whose names are False and True.
    EXPECT_EQ(GetEnumName(Visible, 0), "False");
    EXPECT_EQ(GetEnumValue(Visible, "true"), 1);

    // Object properties: the writer copies, the reader hands out the held object.
    TFont Other;
    Other.SetName("Courier New");
    // The writer copies Other's state into the held font; the reader below returns the held font,
    // not &Other.
    SetObjectProp(&Object, "Font", &Other);
    EXPECT_EQ(GetObjectProp(&Object, "Font"), Object.Font());
    EXPECT_EQ(Object.Font()->Name(), "Courier New");
    TTiBase NotAFont;
    // An object that is not a TFont is refused with EPropertyError rather than copied.
    EXPECT_THROW(SetObjectProp(&Object, "Font", &NotAFont), EPropertyError);
    try {
        SetOrdProp(&Object, "Fixed", 1);
        FAIL();
    } catch (const EPropertyError& E) {
        EXPECT_STREQ(E.what(), "Property Fixed of TTiDerived cannot be set");
    }
    try {
        // Unknown names throw EPropertyError and name both the property and the class.
        GetOrdProp(&Object, "Nothing");
        FAIL();
    } catch (const EPropertyError& E) {
        EXPECT_STREQ(E.what(), "Unknown property Nothing of TTiDerived");
    }
}

TEST(TypInfo, SetTextAndParser)
{
    TFont Font;
    const TPropInfo Style = FindPropInfo(&Font, "Style");
    EXPECT_EQ(GetSetProp(&Font, Style), "");
    Font.SetStyle(TFont::fsItalic | TFont::fsBold | TFont::fsStrikeOut);
    // Elements come out in a fixed order, not in the order they were ORed together above.
    EXPECT_EQ(GetSetProp(&Font, Style), "fsBold,fsItalic,fsStrikeOut");

    // The parser accepts brackets or none, commas or spaces, any case and leading blanks; "[]" and
    // "" both give the empty set.
    const std::pair<const char*, int> Cases[] = {
        {"[fsBold, fsItalic]", TFont::fsBold | TFont::fsItalic},
        {"fsBold,fsItalic", TFont::fsBold | TFont::fsItalic},
        {"fsitalic fsbold", TFont::fsBold | TFont::fsItalic},
        {"  [fsUnderline]", TFont::fsUnderline},
        {"[]", 0},
        {"", 0},
    };
    for (const auto& [Text, Expected] : Cases) {
        // Starting each case from fsStrikeOut shows that the text replaces the whole set rather
        // than adding to it.
        Font.SetStyle(TFont::fsStrikeOut);
        SetSetProp(&Font, Style, Text);
        EXPECT_EQ(static_cast<int>(Font.Style()), Expected) << Text;
    }
    Font.SetStyle(TFont::fsBold);
    try {
        SetSetProp(&Font, Style, "fsItalic,fsHeavy");
        FAIL();
    } catch (const EPropertyConvertError& E) {
        EXPECT_STREQ(E.what(), "Invalid property element: fsHeavy");
    }
    // The valid fsItalic before the unknown element was not applied: a failed parse leaves the set
    // as it was.
    EXPECT_EQ(Font.Style(), TFont::TFontStyles(TFont::fsBold));
}

TEST(TypInfo, EventsAreBoundByNameAndCopiedLikeValues)
{
    TTiDerived Object, Target;
    const TPropInfo OnClick = FindPropInfo(&Object, "OnClick");
    // Binds the event to Target's method named "Clicked"; the getter gives back the same object
    // and name.
    SetMethodProp(&Object, OnClick, {&Target, "Clicked"});
    const TMethod M = GetMethodProp(&Object, OnClick);
    EXPECT_EQ(M.Data, &Target);
    EXPECT_EQ(M.Name, "Clicked");
    // Firing the event calls Target.Clicked with Object as the sender.
    Object.FOnClick(&Object);
    EXPECT_EQ(Target.LastSender, &Object);

    // Copying the property copies the handler.
    TTiDerived Copy;
    // Copying the raw QObject property value carries the handler along; firing the copy calls the
    // same Target with Copy as the sender.
    Copy.setProperty("OnClick", Object.property("OnClick"));
    Copy.FOnClick(&Copy);
    EXPECT_EQ(Target.LastSender, &Copy);

    // An empty TMethod clears the event, so it no longer counts as assigned.
    SetMethodProp(&Object, OnClick, TMethod());
    EXPECT_FALSE(Object.FOnClick.Assigned());

    const std::pair<const char*, const char*> Failures[] = {
        {"NoSuchMethod", "Method NoSuchMethod not found in TTiDerived"},
        {"WrongParameters", "Method WrongParameters of TTiDerived does not fit the event"},
    };
    // Each failed binding must throw EPropertyConvertError with its own message; ADD_FAILURE
    // catches a binding that succeeds.
    for (const auto& [Name, Message] : Failures) {
        try {
            SetMethodProp(&Object, OnClick, {&Target, Name});
            ADD_FAILURE() << Name;
        } catch (const EPropertyConvertError& E) {
            EXPECT_STREQ(E.what(), Message);
        }
    }
}

#include "TypInfoTest.moc"

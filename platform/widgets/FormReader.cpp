/*
 * Builds a component tree from a text form description by recursive descent over TFormLexer. The
 * root header must match the Root's class. Each nested object block is created through its
 * registered factory, owned by the root and attached to its parent component. Property values are
 * assigned through the TypInfo helpers. References to components by name wait as fixups until
 * every component exists. Once the fixups are resolved, csReading is cleared and Loaded is called
 * on each component. Failures are rethrown as line-numbered errors after the loading flags have
 * been reset.
 */
#include "FormReader.h"

#include <QFile>
#include <QPointer>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

#include "Consts.h"
#include "FormLexer.h"
#include "GraphicsGui.h"
#include "TypInfo.h"

namespace {
QByteArray Utf8(const QString& S) { return S.toUtf8(); }

// Nesting of objects, collection items and their properties; deeper descriptions are refused
// rather than allowed to exhaust the stack.
constexpr int MaxDepth = 64;

void RegisterStandardConsts()
{
    // A function-local static is initialised only once, so the table is registered on the first
    // Read and never again.
    static const bool Done = [] {
        const std::pair<const char*, int> Consts[] = {
            {"clBlack", clBlack}, {"clMaroon", clMaroon}, {"clGreen", clGreen},
            {"clOlive", clOlive}, {"clNavy", clNavy}, {"clPurple", clPurple},
            {"clTeal", clTeal}, {"clGray", clGray}, {"clSilver", clSilver},
            {"clRed", clRed}, {"clLime", clLime}, {"clYellow", clYellow},
            {"clBlue", clBlue}, {"clFuchsia", clFuchsia}, {"clAqua", clAqua},
            {"clWhite", clWhite}, {"clNone", clNone}, {"clDefault", clDefault},
            {"clWindow", clWindow}, {"clWindowText", clWindowText}, {"clBtnFace", clBtnFace},
            {"clBtnText", clBtnText}, {"clHighlight", clHighlight},
            {"clHighlightText", clHighlightText},
            {"ANSI_CHARSET", ANSI_CHARSET}, {"DEFAULT_CHARSET", DEFAULT_CHARSET},
            {"SYMBOL_CHARSET", SYMBOL_CHARSET}, {"MAC_CHARSET", MAC_CHARSET},
            {"SHIFTJIS_CHARSET", SHIFTJIS_CHARSET}, {"HANGEUL_CHARSET", HANGEUL_CHARSET},
            {"JOHAB_CHARSET", JOHAB_CHARSET}, {"GB2312_CHARSET", GB2312_CHARSET},
            {"CHINESEBIG5_CHARSET", CHINESEBIG5_CHARSET}, {"GREEK_CHARSET", GREEK_CHARSET},
            {"TURKISH_CHARSET", TURKISH_CHARSET}, {"VIETNAMESE_CHARSET", VIETNAMESE_CHARSET},
            {"HEBREW_CHARSET", HEBREW_CHARSET}, {"ARABIC_CHARSET", ARABIC_CHARSET},
            {"BALTIC_CHARSET", BALTIC_CHARSET}, {"RUSSIAN_CHARSET", RUSSIAN_CHARSET},
            {"THAI_CHARSET", THAI_CHARSET}, {"EASTEUROPE_CHARSET", EASTEUROPE_CHARSET},
            {"OEM_CHARSET", OEM_CHARSET},
        };
        for (const auto& [Name, Value] : Consts)
            RegisterIntegerConst(QString::fromLatin1(Name), Value);
        return true;
    }();
    (void)Done;
}

// One value as written in the description.
struct TValue {
    enum TKind { vInteger, vFloat, vString, vIdent, vSet, vList, vBinary } Kind = vInteger;
    int Line = 0;
    qint64 Integer = 0;
    double Float = 0;
    QString Text;        // string, identifier
    QStringList Members; // set
    QVariantList Items;  // list
    QByteArray Bytes;    // binary

    QVariant ToVariant() const
    {
        switch (Kind) {
        case vInteger:
            // A value that fits an int becomes an int variant; larger or smaller values stay
            // 64-bit.
            return Integer >= INT_MIN && Integer <= INT_MAX ? QVariant(static_cast<int>(Integer))
                                                            : QVariant(static_cast<qlonglong>(Integer));
        case vFloat: return QVariant(Float);
        case vString:
        case vIdent: return QVariant(Text);
        case vSet: return QVariant(Members);
        case vList: {
            // A list of only strings, such as ('a' 'b'), becomes a QStringList, and so does an
            // empty list. A list with any number in it stays a QVariantList.
            const bool AllText = std::all_of(Items.begin(), Items.end(), [](const QVariant& V) {
                return V.metaType().id() == QMetaType::QString;
            });
            if (!AllText)
                return QVariant(Items);
            QStringList Lines;
            for (const QVariant& V : Items)
                Lines << V.toString();
            return QVariant(Lines);
        }
        case vBinary: return QVariant(Bytes);
        }
        return {};
    }
};
} // namespace

// ---------------------------------------------------------------------------------------------
class TFormReader {
public:
    TFormReader(TComponent* Root, const QString& Text) : FRoot(Root), FLex(Text) {}

    void Read()
    {
        // The order matters: the whole tree is read, then names are resolved, then csReading is
        // cleared from every component, and only then is Loaded called. So each Loaded sees a
        // complete tree with its references set.
        RegisterStandardConsts();
        try {
            ReadRoot();
            ResolveFixups();
            for (const auto& C : FLoaded)
                if (!C.isNull())
                    C->FComponentState &= ~TComponentState(csReading);
            // Loaded may create or free components; the guarded pointers notice.
            const std::vector<QPointer<TComponent>> Loaded = std::move(FLoaded);
            // The vector is emptied explicitly, because a moved-from vector is left in an
            // unspecified state.
            FLoaded.clear();
            for (const auto& C : Loaded)
                if (!C.isNull())
                    C->Loaded();
        } catch (...) {
            // On failure, components still alive have both flags cleared. The components stay
            // owned by the root, and the exception is rethrown unchanged.
            for (const auto& C : FLoaded)
                if (!C.isNull())
                    C->FComponentState &= ~TComponentState(csLoading | csReading);
            throw;
        }
    }

private:
    // A component reference waiting for resolution. Instance is guarded, so an object destroyed
    // meanwhile is skipped.
    struct TFixup {
        QPointer<QObject> Instance;
        TPropInfo Prop;
        QString Name;
        int Line;
    };

    void BeginLoading(TComponent* C)
    {
        // Every component that gets these flags is recorded, so that the flags can be cleared
        // later and Loaded called.
        C->FComponentState |= csLoading | csReading;
        FLoaded.emplace_back(C);
    }

    // Runs Step and turns any failure into one that names Line.
    template <typename F>
    void AtLine(int Line, F&& Step)
    {
        // An ELineError passes through unchanged, keeping the more precise inner line. Any other
        // Exception becomes an ELineError at Line, and exceptions of other types are not caught.
        try {
            Step();
        } catch (const ELineError&) {
            throw;
        } catch (const Exception& E) {
            FLex.Error(E.Message(), Line);
        }
    }

    QString ExpectIdent(const char* What)
    {
        if (FLex.Token() != TToken::Ident)
            FLex.Expected(What);
        QString S = FLex.Text();
        FLex.Next();
        return S;
    }

    void ExpectSymbol(char C)
    {
        if (!FLex.IsSymbol(C)) {
            // This builds a quoted name such as "'='" for the Expected message.
            const char Quoted[] = {'\'', C, '\'', '\0'};
            FLex.Expected(Quoted);
        }
        FLex.Next();
    }

    void Enter(int Line)
    {
        // Each Enter is matched by a decrement when a body or collection closes. After a failure
        // the count is not restored, but the reader is abandoned anyway.
        if (++FDepth > MaxDepth)
            FLex.Error(Consts::SFormTooDeep, Line);
    }

    // "object Name: TClass" (or "object TClass"); returns the name and the class name.
    std::pair<QString, QString> ReadHeader()
    {
        // Descriptions that derive from another form are refused outright.
        if (FLex.IsKeyword("inherited") || FLex.IsKeyword("inline"))
            FLex.Error(Consts::SInheritedNotSupported);
        if (!FLex.IsKeyword("object"))
            FLex.Expected("'object'");
        FLex.Next();
        QString Name = ExpectIdent("Identifier");
        QString Class;
        if (FLex.IsSymbol(':')) {
            FLex.Next();
            Class = ExpectIdent("Class name");
        } else {
            // With no colon, the single identifier is the class and the name stays empty, so
            // "object TPanel" gives name "" and class "TPanel".
            std::swap(Name, Class);
        }
        // An optional "[n]" index is parsed and discarded.
        if (FLex.IsSymbol('[')) {
            FLex.Next();
            if (FLex.Token() != TToken::Integer)
                FLex.Expected("Integer");
            FLex.Next();
            ExpectSymbol(']');
        }
        return {Name, Class};
    }

    void ReadRoot()
    {
        const int Line = FLex.Line();
        // Named copies, not a structured binding: lambdas below capture them, which older
        // compilers refuse for bindings.
        const auto Header = ReadHeader();
        const QString Name = Header.first;
        const QString Class = Header.second;
        // The class name is compared case-insensitively with the existing root's own class,
        // because the root is filled in rather than created.
        if (Class.compare(QLatin1String(FRoot->ClassName()), Qt::CaseInsensitive) != 0)
            FLex.Error(Format(Consts::SRootClassMismatch, Utf8(Class).constData(), FRoot->ClassName()), Line);
        BeginLoading(FRoot);
        AtLine(Line, [&] { FRoot->SetName(Name); });
        ReadBody(FRoot, Line);
        // Nothing may follow the root's "end".
        if (FLex.Token() != TToken::End)
            FLex.Expected("End of description");
    }

    // Properties and nested objects up to the object's "end".
    void ReadBody(TComponent* Instance, int Line)
    {
        Enter(Line);
        for (;;) {
            // Reaching the end of the text before "end" is an error.
            if (FLex.Token() == TToken::End)
                FLex.Expected("'end'");
            if (FLex.IsKeyword("end")) {
                FLex.Next();
                break;
            }
            if (FLex.IsKeyword("object") || FLex.IsKeyword("inherited") || FLex.IsKeyword("inline"))
                ReadChild(Instance);
            else
                ReadProperty(Instance);
        }
        --FDepth;
    }

    void ReadChild(TComponent* Parent)
    {
        const int Line = FLex.Line();
        // Named copies, not a structured binding: lambdas below capture them, which older
        // compilers refuse for bindings.
        const auto Header = ReadHeader();
        const QString Name = Header.first;
        const QString Class = Header.second;
        // An unknown class fails before anything is created.
        const TComponentFactory* Factory = FindClass(Class);
        if (Factory == nullptr)
            FLex.Error(Format(Consts::SClassNotFound, Utf8(Class).constData()), Line);
        TComponent* Child = nullptr;
        AtLine(Line, [&] {
            // The root owns every child whatever its parent component. A child whose factory did
            // not give it that owner is inserted into the root, which FindComponent and fixups
            // rely on.
            Child = (*Factory)(FRoot);
            if (Child == nullptr)
                throw EClassNotFound(Format(Consts::SClassNotFound, Utf8(Class).constData()));
            if (Child->Owner() != FRoot)
                FRoot->InsertComponent(Child);
            // BeginLoading comes before SetName and SetParentComponent, so both already see
            // csLoading and csReading.
            BeginLoading(Child);
            Child->SetName(Name);
            Child->SetParentComponent(Parent);
        });
        ReadBody(Child, Line);
    }

    // "Path = value": walks the path's object properties to the object that holds the last one.
    void ReadProperty(QObject* Instance)
    {
        const int Line = FLex.Line();
        const QString Path = ExpectIdent("Property name");
        ExpectSymbol('=');
        const QStringList Parts = Path.split(QLatin1Char('.'));
        QObject* Target = Instance;
        // Each part but the last must be a class property holding a non-null object. For example,
        // "Font.Style" walks to the Font object and then sets Style on it.
        for (qsizetype I = 0; I + 1 < Parts.size(); ++I)
            AtLine(Line, [&] {
                const TPropInfo P = FindPropInfo(Target, Parts[I]);
                QObject* Next = P.Kind == tkClass ? GetObjectProp(Target, P) : nullptr;
                if (Next == nullptr)
                    throw EPropertyError(Format(Consts::SUnknownProperty, Utf8(Path).constData(),
                                                Instance->metaObject()->className()));
                // A sub-component reached this way is marked only once, so it also gets its
                // csReading cleared and its Loaded call.
                if (auto* Sub = qobject_cast<TComponent*>(Next);
                    Sub != nullptr && Sub->ComponentStyle().testFlag(csSubComponent) &&
                    !Sub->ComponentState().testFlag(csLoading))
                    BeginLoading(Sub);
                Target = Next;
            });
        const QString Name = Parts.last();
        const std::optional<TPropInfo> Prop = GetPropInfo(Target, Name);
        // A "<" after "=" marks a collection, which needs a known property.
        if (FLex.IsSymbol('<')) {
            if (!Prop)
                FLex.Error(Format(Consts::SUnknownProperty, Utf8(Name).constData(),
                                  Target->metaObject()->className()), Line);
            ReadCollection(Target, *Prop, Line);
            return;
        }
        // The value is read before the lambda, so syntax errors in it carry the lexer's own line.
        const TValue Value = ReadValue();
        AtLine(Line, [&] {
            if (!Prop) {
                // A name that is not a property goes to the target's ReadDefinedProperty. Only
                // when that returns false, or the target is not a TPersistent, is the name
                // unknown.
                if (auto* Persistent = qobject_cast<TPersistent*>(Target);
                    Persistent != nullptr && Persistent->ReadDefinedProperty(Name, Value.ToVariant()))
                    return;
                throw EPropertyError(Format(Consts::SUnknownProperty, Utf8(Name).constData(),
                                            Target->metaObject()->className()));
            }
            Apply(Target, *Prop, Value);
        });
    }

    TValue ReadValue()
    {
        TValue V;
        V.Line = FLex.Line();
        // A sign is accepted only directly before a number.
        if (FLex.IsSymbol('-') || FLex.IsSymbol('+')) {
            const bool Negative = FLex.IsSymbol('-');
            FLex.Next();
            if (FLex.Token() == TToken::Integer) {
                V.Kind = TValue::vInteger;
                // Negation goes through unsigned arithmetic, so it wraps instead of overflowing a
                // signed value.
                V.Integer = Negative ? static_cast<qint64>(0ULL - static_cast<quint64>(FLex.Integer()))
                                     : FLex.Integer();
            } else if (FLex.Token() == TToken::Float) {
                V.Kind = TValue::vFloat;
                V.Float = Negative ? -FLex.Float() : FLex.Float();
            } else {
                FLex.Expected("Number");
            }
            FLex.Next();
            return V;
        }
        switch (FLex.Token()) {
        case TToken::Integer:
            V.Kind = TValue::vInteger;
            V.Integer = FLex.Integer();
            FLex.Next();
            return V;
        case TToken::Float:
            V.Kind = TValue::vFloat;
            V.Float = FLex.Float();
            FLex.Next();
            return V;
        case TToken::String:
            V.Kind = TValue::vString;
            V.Text = ReadString();
            return V;
        case TToken::Ident:
            V.Kind = TValue::vIdent;
            V.Text = FLex.Text();
            FLex.Next();
            return V;
        case TToken::Binary:
            V.Kind = TValue::vBinary;
            V.Bytes = FLex.Bytes();
            FLex.Next();
            return V;
        default:
            break;
        }
        // The empty set "[]" is allowed. Otherwise members are identifiers separated by commas, as
        // in "[fsBold, fsItalic]".
        if (FLex.IsSymbol('[')) {
            V.Kind = TValue::vSet;
            FLex.Next();
            if (!FLex.IsSymbol(']')) {
                for (;;) {
                    V.Members << ExpectIdent("Identifier");
                    if (FLex.IsSymbol(']'))
                        break;
                    ExpectSymbol(',');
                }
            }
            FLex.Next();
            return V;
        }
        if (FLex.IsSymbol('(')) {
            V.Kind = TValue::vList;
            FLex.Next();
            // List items are separated by blanks, not commas; a comma is not a value and is
            // rejected.
            while (!FLex.IsSymbol(')')) {
                // Lists hold plain values only; nothing nests in them.
                if (FLex.Token() == TToken::End || FLex.IsSymbol('(') || FLex.IsSymbol('['))
                    FLex.Expected("')'");
                V.Items << ReadValue().ToVariant();
            }
            FLex.Next();
            return V;
        }
        // Expected never returns, so no value is returned here.
        FLex.Expected("Property value");
    }

    // 'a' 'b'#13 + 'c': pieces joined by "+" across lines.
    QString ReadString()
    {
        QString S = FLex.Text();
        FLex.Next();
        // For example, 'ab' + 'c' gives "abc". A "+" must be followed by another string.
        while (FLex.IsSymbol('+')) {
            FLex.Next();
            if (FLex.Token() != TToken::String)
                FLex.Expected("String");
            S += FLex.Text();
            FLex.Next();
        }
        return S;
    }

    // "< item Prop = v end item ... end >": the collection's items are replaced.
    void ReadCollection(QObject* Instance, const TPropInfo& Prop, int Line)
    {
        TCollection* Collection = nullptr;
        AtLine(Line, [&] {
            // The property must be a class property that currently holds a TCollection.
            Collection = Prop.Kind == tkClass ? qobject_cast<TCollection*>(GetObjectProp(Instance, Prop)) : nullptr;
            if (Collection == nullptr)
                throw EPropertyError(Format(Consts::SInvalidPropertyValue, Utf8(Prop.Name).constData(),
                                            Instance->metaObject()->className()));
        });
        // This consumes the '<'.
        FLex.Next();
        // The guard lets EndUpdate run only if the collection still exists, on both success and
        // failure.
        QPointer<TCollection> Guard(Collection);
        Collection->BeginUpdate();
        try {
            // Existing items are removed, so the description replaces them rather than adding to
            // them.
            Collection->Clear();
            Enter(Line);
            while (!FLex.IsSymbol('>')) {
                if (!FLex.IsKeyword("item"))
                    FLex.Expected("'item'");
                const int ItemLine = FLex.Line();
                FLex.Next();
                // An optional "[n]" after "item" is read and ignored.
                if (FLex.IsSymbol('[')) {
                    FLex.Next();
                    if (FLex.Token() != TToken::Integer)
                        FLex.Expected("Integer");
                    FLex.Next();
                    ExpectSymbol(']');
                }
                TCollectionItem* Item = nullptr;
                AtLine(ItemLine, [&] { Item = Collection->Add(); });
                QPointer<TCollectionItem> ItemGuard(Item);
                while (!FLex.IsKeyword("end")) {
                    if (FLex.Token() == TToken::End)
                        FLex.Expected("'end'");
                    // If an earlier property assignment destroyed the item, further properties of
                    // that item are refused.
                    if (ItemGuard.isNull())
                        FLex.Error(Format(Consts::SExpected, "'end'"));
                    ReadProperty(Item);
                }
                FLex.Next();
            }
            // The depth is dropped before the closing '>' is consumed.
            --FDepth;
            FLex.Next();
        } catch (...) {
            if (!Guard.isNull())
                Guard->EndUpdate();
            throw;
        }
        if (!Guard.isNull())
            Guard->EndUpdate();
    }

    [[noreturn]] static void Invalid(const QObject* Instance, const TPropInfo& Prop)
    {
        throw EPropertyError(Format(Consts::SInvalidPropertyValue, Utf8(Prop.Name).constData(),
                                    Instance->metaObject()->className()));
    }

    void Apply(QObject* Instance, const TPropInfo& Prop, const TValue& V)
    {
        // The identifier "nil" is recognised in any letter case.
        const bool IsNil = V.Kind == TValue::vIdent && V.Text.compare(QLatin1String("nil"), Qt::CaseInsensitive) == 0;
        switch (Prop.Kind) {
        case tkInteger: {
            int Value = 0;
            // An integer is narrowed to int. An identifier must resolve through IdentToInt, and
            // any other kind is invalid.
            if (V.Kind == TValue::vInteger)
                Value = static_cast<int>(V.Integer);
            else if (V.Kind != TValue::vIdent || !IdentToInt(V.Text, Value))
                Invalid(Instance, Prop);
            SetOrdProp(Instance, Prop, Value);
            return;
        }
        case tkInt64:
            if (V.Kind != TValue::vInteger)
                Invalid(Instance, Prop);
            SetInt64Prop(Instance, Prop, V.Integer);
            return;
        case tkChar:
        case tkWChar:
            // A one-character string gives its UTF-16 code unit; an integer is taken as the code
            // itself.
            if (V.Kind == TValue::vString && V.Text.size() == 1)
                SetOrdProp(Instance, Prop, V.Text.at(0).unicode());
            else if (V.Kind == TValue::vInteger)
                SetOrdProp(Instance, Prop, static_cast<int>(V.Integer));
            else
                Invalid(Instance, Prop);
            return;
        case tkEnumeration: {
            // Only identifiers are looked up; GetEnumValue's -1 means the name is unknown.
            const int Value = V.Kind == TValue::vIdent ? GetEnumValue(Prop, V.Text) : -1;
            if (Value == -1)
                Invalid(Instance, Prop);
            SetOrdProp(Instance, Prop, Value);
            return;
        }
        case tkFloat:
            if (V.Kind == TValue::vFloat)
                SetFloatProp(Instance, Prop, V.Float);
            else if (V.Kind == TValue::vInteger)
                SetFloatProp(Instance, Prop, static_cast<double>(V.Integer));
            else
                Invalid(Instance, Prop);
            return;
        case tkString:
            // Only string tokens are accepted; identifiers are rejected here.
            if (V.Kind != TValue::vString)
                Invalid(Instance, Prop);
            SetStrProp(Instance, Prop, V.Text);
            return;
        case tkSet:
            if (V.Kind != TValue::vSet)
                Invalid(Instance, Prop);
            // Members are joined with commas for SetSetProp, so [fsBold, fsItalic] becomes
            // "fsBold,fsItalic".
            SetSetProp(Instance, Prop, V.Members.join(QLatin1Char(',')));
            return;
        case tkVariant:
            // nil and Null clear the variant, True and False become booleans, and numbers and
            // strings are stored as read. Other identifiers are invalid.
            if (IsNil || (V.Kind == TValue::vIdent && V.Text.compare(QLatin1String("Null"), Qt::CaseInsensitive) == 0))
                SetVariantProp(Instance, Prop, QVariant());
            else if (V.Kind == TValue::vIdent && (V.Text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 ||
                                                 V.Text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0))
                SetVariantProp(Instance, Prop, QVariant(V.Text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0));
            else if (V.Kind == TValue::vInteger || V.Kind == TValue::vFloat || V.Kind == TValue::vString)
                SetVariantProp(Instance, Prop, V.ToVariant());
            else
                Invalid(Instance, Prop);
            return;
        case tkClass:
            if (IsNil) {
                SetObjectProp(Instance, Prop, nullptr);
            } else if (V.Kind == TValue::vIdent) {
                // A name is only recorded here. It is looked up after the whole tree exists, so a
                // reference may point forward to a component declared later.
                FFixups.push_back({Instance, Prop, V.Text, V.Line});
            } else if (V.Kind == TValue::vList) {
                auto* Lines = qobject_cast<TStrings*>(GetObjectProp(Instance, Prop));
                // A list fills a TStrings property through its "Strings" defined property.
                if (Lines == nullptr || !Lines->ReadDefinedProperty(QStringLiteral("Strings"), V.ToVariant()))
                    Invalid(Instance, Prop);
            } else {
                Invalid(Instance, Prop);
            }
            return;
        case tkMethod:
            if (V.Kind != TValue::vIdent)
                Invalid(Instance, Prop);
            // The handler is bound to the root by method name, taken as Latin-1; nil clears it.
            SetMethodProp(Instance, Prop, IsNil ? TMethod() : TMethod{FRoot, V.Text.toLatin1()});
            return;
        case tkDynArray:
            // Binary data goes only into QByteArray properties, and lists go only into other array
            // types. Each is then converted to the property's own meta type.
            if ((V.Kind == TValue::vBinary && Prop.Property.metaType().id() == QMetaType::QByteArray) ||
                (V.Kind == TValue::vList && Prop.Property.metaType().id() != QMetaType::QByteArray)) {
                QVariant Value = V.ToVariant();
                if (!Value.convert(Prop.Property.metaType()))
                    Invalid(Instance, Prop);
                SetVariantProp(Instance, Prop, Value);
                return;
            }
            Invalid(Instance, Prop);
        default:
            Invalid(Instance, Prop);
        }
    }

    // References to components by name, once every component exists.
    void ResolveFixups()
    {
        for (const TFixup& F : FFixups) {
            if (F.Instance.isNull())
                continue;
            AtLine(F.Line, [&] {
                // A name equal to the root's own name, in any case, resolves to the root itself.
                // Other names are looked up among the root's components.
                TComponent* Found = F.Name.compare(FRoot->Name(), Qt::CaseInsensitive) == 0
                                        ? FRoot
                                        : FRoot->FindComponent(F.Name);
                if (Found == nullptr)
                    throw EReadError(Format(Consts::SComponentNotFound, Utf8(F.Name).constData()));
                SetObjectProp(F.Instance.data(), F.Prop, Found);
            });
        }
        // The fixups are cleared once all of them have been resolved.
        FFixups.clear();
    }

    TComponent* FRoot;
    TFormLexer FLex;
    std::vector<QPointer<TComponent>> FLoaded;
    std::vector<TFixup> FFixups;
    int FDepth = 0;
};

// ---------------------------------------------------------------------------------------------
void ReadFormText(TComponent* Root, const QString& Text)
{
    // Each call uses a fresh reader, so no state carries over between descriptions.
    TFormReader(Root, Text).Read();
}

void ReadFormResource(TComponent* Root, const QString& ResourcePath)
{
    QFile File(ResourcePath);
    if (!File.open(QIODevice::ReadOnly))
        throw EReadError(Format(Consts::SFormResourceNotFound, Utf8(ResourcePath).constData()));
    // The file's bytes are decoded as UTF-8. A file that cannot be opened is reported by path
    // before any parsing starts.
    ReadFormText(Root, QString::fromUtf8(File.readAll()));
}

/*
 * Reads and writes an object's Qt meta-properties through a small set of kinds. It maps Qt
 * meta-types onto TTypeKind and converts plain numbers, text, sets, objects and event handlers to
 * and from QVariant. GetPropList walks a class's meta-object on each call, and every lookup by
 * name builds that list again, so a caller that keeps a TPropInfo skips the repeat. Every setter
 * ends in Write, which calls the property's writer and throws through CannotSet when there is no
 * writer or the write is refused. Ordinal values leave through OrdinalOf and come back through
 * OrdinalVariant, which rebuilds a QVariant of the property's own meta-type.
 */
#include "TypInfo.h"

#include <QHash>

#include <algorithm>
#include <cstring>

#include "Consts.h"

namespace {
// Gives Format a char pointer for a QString name. The temporary QByteArray lives until the end of
// the full expression that calls Format, so the pointer stays valid for that call.
QByteArray Utf8(const QString& S) { return S.toUtf8(); }

// Chooses the message by writability: a writable property whose writer refused the value gets the
// invalid-value message, and one without a writer gets the read-only message. Because it is
// noreturn, SetObjectProp and SetMethodProp can call it and then fall through to their write
// without an else.
[[noreturn]] void CannotSet(const QObject* Instance, const TPropInfo& PropInfo)
{
    const char* Fmt =
        PropInfo.Property.isWritable() ? Consts::SInvalidPropertyValue : Consts::SReadOnlyProperty;
    throw EPropertyError(
        Format(Fmt, Utf8(PropInfo.Name).constData(), Instance->metaObject()->className()));
}

void Write(QObject* Instance, const TPropInfo& PropInfo, const QVariant& Value)
{
    // Writability is tested first, so QMetaProperty::write is never tried on a property without a
    // writer. A false from write, e.g. a value Qt cannot convert to the property's type, also ends
    // in CannotSet.
    if (!PropInfo.Property.isWritable() || !PropInfo.Property.write(Instance, Value))
        CannotSet(Instance, PropInfo);
}

// Meta-type ids that fit in 32 bits. long counts here only where it is 4 bytes wide; where it is
// 8, IsInt64Id takes it instead, so the two functions never accept the same id.
bool IsIntegerId(int Id)
{
    switch (Id) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::SChar:
        return true;
    case QMetaType::Long:
    case QMetaType::ULong:
        return sizeof(long) == 4;
    default:
        return false;
    }
}

bool IsInt64Id(int Id)
{
    switch (Id) {
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    case QMetaType::Long:
    case QMetaType::ULong:
        return sizeof(long) == 8;
    default:
        return false;
    }
}

// Enumerations and flags are read and written as the bytes of their own size, so that an
// enumeration held in one byte keeps its size.
bool IsRawOrdinal(const QMetaType& T)
{
    // sizeOf is 0 for a type Qt cannot size, so such a type fails every size test.
    const qsizetype Size = T.sizeOf();
    return (T.flags() & QMetaType::IsEnumeration) && (Size == 1 || Size == 2 || Size == 4 || Size == 8);
}

// Widens any ordinal QVariant to qint64. A char is read from its byte as unsigned, so a char
// holding 0xE9 gives 233, not -23. For enumerations, and for any other type four bytes wide, the
// stored bytes are copied into a fixed-width integer of the same size. One-byte values are
// zero-extended and two-, four- and eight-byte values are sign-extended. Anything else falls back
// to QVariant's own conversion.
qint64 OrdinalOf(const QVariant& V)
{
    const QMetaType T = V.metaType();
    if (T.id() == QMetaType::Bool)
        return V.toBool() ? 1 : 0;
    if (T.id() == QMetaType::Char)
        return static_cast<unsigned char>(*static_cast<const char*>(V.constData()));
    if (T.id() == QMetaType::QChar)
        return V.value<QChar>().unicode();
    if (IsIntegerId(T.id()) || IsInt64Id(T.id()))
        return V.toLongLong();
    if (IsRawOrdinal(T) || T.sizeOf() == 4) {
        switch (T.sizeOf()) {
        // memcpy reads the variant's storage as an integer without depending on its alignment or
        // type.
        case 1: { std::uint8_t X; std::memcpy(&X, V.constData(), 1); return X; }
        case 2: { std::int16_t X; std::memcpy(&X, V.constData(), 2); return X; }
        case 4: { std::int32_t X; std::memcpy(&X, V.constData(), 4); return X; }
        case 8: { std::int64_t X; std::memcpy(&X, V.constData(), 8); return X; }
        default: break;
        }
    }
    return V.toLongLong();
}

// Inverse of OrdinalOf: builds a QVariant of exactly type T, so QMetaProperty::write receives the
// property's own type. Named integer ids are cast directly and truncate, e.g. 300 for UChar
// becomes 44. Other types, enumerations among them, are built from an unsigned integer of T's size
// through the QVariant(QMetaType, const void*) constructor. A type of any other size gets a plain
// int variant.
QVariant OrdinalVariant(const QMetaType& T, qint64 Value)
{
    switch (T.id()) {
    case QMetaType::Bool: return QVariant(Value != 0);
    case QMetaType::Char: return QVariant::fromValue(static_cast<char>(Value));
    case QMetaType::SChar: return QVariant::fromValue(static_cast<signed char>(Value));
    case QMetaType::UChar: return QVariant::fromValue(static_cast<uchar>(Value));
    case QMetaType::Short: return QVariant::fromValue(static_cast<short>(Value));
    case QMetaType::UShort: return QVariant::fromValue(static_cast<ushort>(Value));
    case QMetaType::Int: return QVariant(static_cast<int>(Value));
    case QMetaType::UInt: return QVariant(static_cast<uint>(Value));
    case QMetaType::Long: return QVariant::fromValue(static_cast<long>(Value));
    case QMetaType::ULong: return QVariant::fromValue(static_cast<unsigned long>(Value));
    case QMetaType::LongLong: return QVariant(static_cast<qlonglong>(Value));
    case QMetaType::ULongLong: return QVariant(static_cast<qulonglong>(Value));
    case QMetaType::QChar: return QVariant(QChar(static_cast<char16_t>(Value)));
    default: break;
    }
    switch (T.sizeOf()) {
    case 1: { const auto X = static_cast<std::uint8_t>(Value); return QVariant(T, &X); }
    case 2: { const auto X = static_cast<std::uint16_t>(Value); return QVariant(T, &X); }
    case 4: { const auto X = static_cast<std::uint32_t>(Value); return QVariant(T, &X); }
    case 8: { const auto X = static_cast<std::uint64_t>(Value); return QVariant(T, &X); }
    default: return QVariant(static_cast<int>(Value));
    }
}

// True for exactly one set bit: V & (V - 1) clears the lowest set bit, so 8 & 7 is 0 but 12 & 11
// is 8.
bool IsSingleBit(int V) { return V != 0 && (V & (V - 1)) == 0; }
} // namespace

// ---------------------------------------------------------------------------------------------
TTypeKind PropertyKind(const QMetaProperty& Property)
{
    // Flags are tested first, so a property Qt marks as a flag type is reported as a set before
    // the enumeration test can claim it.
    if (Property.isFlagType())
        return tkSet;
    if (Property.isEnumType())
        return tkEnumeration;
    const QMetaType T = Property.metaType();
    const int Id = T.id();
    // bool is treated as the enumeration False/True, matching the bool cases in GetEnumName and
    // GetEnumValue below.
    if (Id == QMetaType::Bool)
        return tkEnumeration;
    if (IsIntegerId(Id))
        return tkInteger;
    if (IsInt64Id(Id))
        return tkInt64;
    switch (Id) {
    case QMetaType::Char: return tkChar;
    case QMetaType::QChar: return tkWChar;
    case QMetaType::Double:
    case QMetaType::Float: return tkFloat;
    case QMetaType::QString: return tkString;
    case QMetaType::QVariant: return tkVariant;
    case QMetaType::QByteArray:
    case QMetaType::QStringList:
    case QMetaType::QVariantList: return tkDynArray;
    default: break;
    }
    // Any pointer to a QObject-derived class is an object property.
    if (T.flags() & QMetaType::PointerToQObject)
        return tkClass;
    // An event type is one with a registered binder, or one whose Qt type name starts with
    // "TEvent<". A TEvent type without a binder is still tkMethod, but GetMethodProp returns an
    // empty TMethod for it.
    if (ClassesPrivate::FindEventBinder(T) != nullptr ||
        (T.isValid() && qstrncmp(T.name(), "TEvent<", 7) == 0))
        return tkMethod;
    return tkUnknown;
}

TPropList GetPropList(const QMetaObject* Class)
{
    TPropList List;
    if (Class == nullptr)
        return List;
    // Maps each property name to its index in List. Qt numbers properties from the farthest
    // ancestor down, so the list comes out ancestor-first. A name declared again by a descendant
    // gets a higher index from Qt. Its entry keeps the earlier slot but takes the later
    // QMetaProperty and kind.
    QHash<QByteArray, size_t> Place;
    // Starting at QObject's own property count leaves QObject's properties, such as objectName,
    // out of the list.
    for (int I = QObject::staticMetaObject.propertyCount(); I < Class->propertyCount(); ++I) {
        const QMetaProperty P = Class->property(I);
        const QByteArray Name(P.name());
        const auto It = Place.constFind(Name);
        if (It != Place.constEnd()) {
            // Published again: the descendant's declaration in the ancestor's place.
            List[It.value()].Property = P;
            List[It.value()].Kind = PropertyKind(P);
            continue;
        }
        // The index recorded is List.size() before push_back, which is the new entry's position.
        Place.insert(Name, List.size());
        List.push_back({QString::fromLatin1(Name), PropertyKind(P), P});
    }
    return List;
}

TPropList GetPropList(const QObject* Instance)
{
    return Instance != nullptr ? GetPropList(Instance->metaObject()) : TPropList();
}

std::optional<TPropInfo> GetPropInfo(const QMetaObject* Class, const QString& Name)
{
    // Builds the whole list and scans it, so each lookup is linear in the number of properties.
    // Because the comparison ignores case, the first name in list order wins when names differ
    // only in case.
    for (TPropInfo& P : GetPropList(Class))
        if (P.Name.compare(Name, Qt::CaseInsensitive) == 0)
            return std::move(P);
    return std::nullopt;
}

std::optional<TPropInfo> GetPropInfo(const QObject* Instance, const QString& Name)
{
    if (Instance == nullptr)
        return std::nullopt;
    return GetPropInfo(Instance->metaObject(), Name);
}

bool IsPublishedProp(const QObject* Instance, const QString& Name)
{
    return GetPropInfo(Instance, Name).has_value();
}

bool IsStoredProp(const QObject* Instance, const TPropInfo& PropInfo)
{
    // Only Qt's STORED attribute and a non-null Instance decide; the property's current value is
    // not read.
    return PropInfo.Property.isStored() && Instance != nullptr;
}

TPropInfo FindPropInfo(const QObject* Instance, const QString& PropName)
{
    if (auto P = GetPropInfo(Instance, PropName))
        return *P;
    // FindPropInfo throws instead of returning empty. A null Instance is named "nil" in the
    // message.
    throw EPropertyError(Format(Consts::SUnknownProperty, Utf8(PropName).constData(),
                                Instance != nullptr ? Instance->metaObject()->className() : "nil"));
}

// ---------------------------------------------------------------------------------------------
int GetOrdProp(const QObject* Instance, const TPropInfo& PropInfo)
{
    // The qint64 from OrdinalOf is narrowed to int, so the high half of a 64-bit value is lost
    // here.
    return static_cast<int>(OrdinalOf(PropInfo.Property.read(Instance)));
}

void SetOrdProp(QObject* Instance, const TPropInfo& PropInfo, int Value)
{
    Write(Instance, PropInfo, OrdinalVariant(PropInfo.Property.metaType(), Value));
}

qint64 GetInt64Prop(const QObject* Instance, const TPropInfo& PropInfo)
{
    return OrdinalOf(PropInfo.Property.read(Instance));
}

void SetInt64Prop(QObject* Instance, const TPropInfo& PropInfo, qint64 Value)
{
    Write(Instance, PropInfo, OrdinalVariant(PropInfo.Property.metaType(), Value));
}

double GetFloatProp(const QObject* Instance, const TPropInfo& PropInfo)
{
    return PropInfo.Property.read(Instance).toDouble();
}

void SetFloatProp(QObject* Instance, const TPropInfo& PropInfo, double Value)
{
    // A float property gets a float variant so the write sees its own type; the double is rounded
    // to the nearest float.
    if (PropInfo.Property.metaType().id() == QMetaType::Float)
        Write(Instance, PropInfo, QVariant(static_cast<float>(Value)));
    else
        Write(Instance, PropInfo, QVariant(Value));
}

QString GetStrProp(const QObject* Instance, const TPropInfo& PropInfo)
{
    return PropInfo.Property.read(Instance).toString();
}

void SetStrProp(QObject* Instance, const TPropInfo& PropInfo, const QString& Value)
{
    Write(Instance, PropInfo, QVariant(Value));
}

// Only single-bit keys are printed, so a combined key covering several bits never appears. When
// two keys share a bit, only the first in declaration order is used. Members are sorted by bit as
// unsigned, so the sign bit sorts last. Bits of Value that no single-bit key covers are dropped.
// Example: keys A=1, B=2, AB=3, C=4 and Value 5 give "A,C", or "[A,C]" with Brackets.
QString SetToString(const QMetaEnum& Flags, int Value, bool Brackets)
{
    struct TMember { int Bit; const char* Key; };
    std::vector<TMember> Members;
    for (int I = 0; I < Flags.keyCount(); ++I) {
        const int V = Flags.value(I);
        if (IsSingleBit(V) && (Value & V) &&
            std::none_of(Members.begin(), Members.end(), [V](const TMember& M) { return M.Bit == V; }))
            Members.push_back({V, Flags.key(I)});
    }
    std::sort(Members.begin(), Members.end(), [](const TMember& A, const TMember& B) {
        return static_cast<unsigned>(A.Bit) < static_cast<unsigned>(B.Bit);
    });
    QString Result;
    for (const TMember& M : Members) {
        if (!Result.isEmpty())
            Result += QLatin1Char(',');
        Result += QString::fromLatin1(M.Key);
    }
    return Brackets ? QLatin1Char('[') + Result + QLatin1Char(']') : Result;
}

// Example with keys A=1 and C=4: "[A, C]" skips "[", reads "A", skips ", ", reads "C", skips "]"
// and yields 5. Any run of separators counts as one. Any key is accepted, including combined ones,
// so "AB" with AB=3 gives 3. An empty name stops the scan with the bits gathered so far; for "[]"
// this gives 0.
int StringToSet(const QMetaEnum& Flags, const QString& Value)
{
    const auto IsSeparator = [](QChar C) {
        return C == QLatin1Char(',') || C == QLatin1Char(' ') || C == QLatin1Char(']');
    };
    qsizetype P = 0;
    const qsizetype N = Value.size();
    while (P < N && (Value.at(P) == QLatin1Char('[') || Value.at(P) == QLatin1Char(' ')))
        ++P;
    int Result = 0;
    while (P < N) {
        const qsizetype Start = P;
        while (P < N && !IsSeparator(Value.at(P)))
            ++P;
        const QString Name = Value.mid(Start, P - Start);
        while (P < N && IsSeparator(Value.at(P)))
            ++P;
        if (Name.isEmpty())
            break;
        const int Member = GetEnumValue(Flags, Name);
        if (Member == -1)
            throw EPropertyConvertError(Format(Consts::SInvalidPropertyElement, Utf8(Name).constData()));
        Result |= Member;
    }
    return Result;
}

QString GetSetProp(const QObject* Instance, const TPropInfo& PropInfo)
{
    // Brackets keeps its default, so the text has none. The value passes through GetOrdProp and is
    // therefore limited to int.
    return SetToString(PropInfo.Property.enumerator(), GetOrdProp(Instance, PropInfo));
}

void SetSetProp(QObject* Instance, const TPropInfo& PropInfo, const QString& Value)
{
    SetOrdProp(Instance, PropInfo, StringToSet(PropInfo.Property.enumerator(), Value));
}

QVariant GetVariantProp(const QObject* Instance, const TPropInfo& PropInfo)
{
    return PropInfo.Property.read(Instance);
}

void SetVariantProp(QObject* Instance, const TPropInfo& PropInfo, const QVariant& Value)
{
    Write(Instance, PropInfo, Value);
}

// Returns null instead of throwing when the value read is not a QObject pointer, e.g. an invalid
// variant from a failed read. The variant's storage holds the pointer itself, hence the read
// through QObject* const*.
QObject* GetObjectProp(const QObject* Instance, const TPropInfo& PropInfo)
{
    const QVariant V = PropInfo.Property.read(Instance);
    if (!(V.metaType().flags() & QMetaType::PointerToQObject))
        return nullptr;
    return *static_cast<QObject* const*>(V.constData());
}

void SetObjectProp(QObject* Instance, const TPropInfo& PropInfo, QObject* Value)
{
    const QMetaType T = PropInfo.Property.metaType();
    // Refuses properties that are not object pointers, and any non-null object that does not
    // inherit the property's class. If the meta-type has no meta-object, any object passes. The
    // variant is built from the address of Value, so its storage holds the pointer.
    if (!(T.flags() & QMetaType::PointerToQObject) ||
        (Value != nullptr && T.metaObject() != nullptr && !Value->metaObject()->inherits(T.metaObject())))
        CannotSet(Instance, PropInfo);
    // Q_OBJECT classes have QObject as their first base, so the addresses agree.
    Write(Instance, PropInfo, QVariant(T, &Value));
}

TMethod GetMethodProp(const QObject* Instance, const TPropInfo& PropInfo)
{
    // The binder turns the variant the property returns into object and method name. Without a
    // registered binder the result is an empty TMethod.
    const auto* Binder = ClassesPrivate::FindEventBinder(PropInfo.Property.metaType());
    return Binder != nullptr ? Binder->Get(PropInfo.Property.read(Instance)) : TMethod();
}

void SetMethodProp(QObject* Instance, const TPropInfo& PropInfo, const TMethod& Value)
{
    const QMetaType T = PropInfo.Property.metaType();
    // An unassigned Value writes a default-constructed variant of the property's type, which
    // clears the handler without needing a binder.
    if (!Value.Assigned()) {
        Write(Instance, PropInfo, QVariant(T));
        return;
    }
    const auto* Binder = ClassesPrivate::FindEventBinder(T);
    // With no binder for the type, CannotSet throws before anything is written.
    if (Binder == nullptr)
        CannotSet(Instance, PropInfo);
    Write(Instance, PropInfo, Binder->Make(Value));
}

// ---------------------------------------------------------------------------------------------
int GetOrdProp(const QObject* Instance, const QString& PropName)
{
    // Each overload by name resolves the name through FindPropInfo, so an unknown name throws
    // EPropertyError before any read or write. It then defers to the overload that takes a
    // TPropInfo.
    return GetOrdProp(Instance, FindPropInfo(Instance, PropName));
}
void SetOrdProp(QObject* Instance, const QString& PropName, int Value)
{
    SetOrdProp(Instance, FindPropInfo(Instance, PropName), Value);
}
double GetFloatProp(const QObject* Instance, const QString& PropName)
{
    return GetFloatProp(Instance, FindPropInfo(Instance, PropName));
}
void SetFloatProp(QObject* Instance, const QString& PropName, double Value)
{
    SetFloatProp(Instance, FindPropInfo(Instance, PropName), Value);
}
QString GetStrProp(const QObject* Instance, const QString& PropName)
{
    return GetStrProp(Instance, FindPropInfo(Instance, PropName));
}
void SetStrProp(QObject* Instance, const QString& PropName, const QString& Value)
{
    SetStrProp(Instance, FindPropInfo(Instance, PropName), Value);
}
QString GetSetProp(const QObject* Instance, const QString& PropName)
{
    return GetSetProp(Instance, FindPropInfo(Instance, PropName));
}
void SetSetProp(QObject* Instance, const QString& PropName, const QString& Value)
{
    SetSetProp(Instance, FindPropInfo(Instance, PropName), Value);
}
QVariant GetVariantProp(const QObject* Instance, const QString& PropName)
{
    return GetVariantProp(Instance, FindPropInfo(Instance, PropName));
}
void SetVariantProp(QObject* Instance, const QString& PropName, const QVariant& Value)
{
    SetVariantProp(Instance, FindPropInfo(Instance, PropName), Value);
}
QObject* GetObjectProp(const QObject* Instance, const QString& PropName)
{
    return GetObjectProp(Instance, FindPropInfo(Instance, PropName));
}
void SetObjectProp(QObject* Instance, const QString& PropName, QObject* Value)
{
    SetObjectProp(Instance, FindPropInfo(Instance, PropName), Value);
}
TMethod GetMethodProp(const QObject* Instance, const QString& PropName)
{
    return GetMethodProp(Instance, FindPropInfo(Instance, PropName));
}
void SetMethodProp(QObject* Instance, const QString& PropName, const TMethod& Value)
{
    SetMethodProp(Instance, FindPropInfo(Instance, PropName), Value);
}

// ---------------------------------------------------------------------------------------------
QString GetEnumName(const QMetaEnum& Enum, int Value)
{
    // valueToKey gives null for a value with no key; that null, like an invalid enum, becomes an
    // empty string.
    const char* Key = Enum.isValid() ? Enum.valueToKey(Value) : nullptr;
    return Key != nullptr ? QString::fromLatin1(Key) : QString();
}

int GetEnumValue(const QMetaEnum& Enum, const QString& Name)
{
    if (!Enum.isValid())
        return -1;
    // Scans the keys in declaration order, ignoring case, and returns the value of the first
    // match.
    for (int I = 0; I < Enum.keyCount(); ++I)
        if (Name.compare(QLatin1String(Enum.key(I)), Qt::CaseInsensitive) == 0)
            return Enum.value(I);
    return -1;
}

QString GetEnumName(const TPropInfo& PropInfo, int Value)
{
    // bool properties have no enumerator, so their two names are fixed here; any nonzero value is
    // True.
    if (PropInfo.Property.metaType().id() == QMetaType::Bool)
        return Value != 0 ? QStringLiteral("True") : QStringLiteral("False");
    return GetEnumName(PropInfo.Property.enumerator(), Value);
}

int GetEnumValue(const TPropInfo& PropInfo, const QString& Name)
{
    // Ignores case; any name other than False or True gives -1, the same "not found" as for
    // enumerations.
    if (PropInfo.Property.metaType().id() == QMetaType::Bool) {
        if (Name.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return 0;
        if (Name.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return 1;
        return -1;
    }
    return GetEnumValue(PropInfo.Property.enumerator(), Name);
}

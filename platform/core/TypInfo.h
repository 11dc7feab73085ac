#pragma once
// Run-time information about published properties, read from Qt's meta-objects: which
// properties an object publishes, in which order, of which kind, and how to get and set each
// kind through the property's own reader and writer.

#include <QMetaEnum>
#include <QMetaProperty>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

#include "Classes.h"

enum TTypeKind {
    tkUnknown,
    tkInteger,     // int, unsigned, short, Byte (uchar), TColor
    tkChar,        // char
    tkEnumeration, // Q_ENUM types and bool
    tkFloat,       // double, float
    tkString,      // QString
    tkSet,         // Q_FLAG types
    tkClass,       // pointer to a QObject (a TPersistent for everything that is stored)
    tkMethod,      // event types
    tkWChar,       // QChar
    tkVariant,     // QVariant
    tkInt64,       // 64-bit integers
    tkDynArray,    // QByteArray and other lists of values
};

struct TPropInfo {
    QString Name;
    TTypeKind Kind = tkUnknown;
    QMetaProperty Property;
    // The property's type name as Qt knows it.
    QString TypeName() const { return QString::fromLatin1(Property.typeName()); }
};
using TPropList = std::vector<TPropInfo>;

// The kind of a property's type.
TTypeKind PropertyKind(const QMetaProperty& Property);

// The published properties of Instance's class: the farthest ancestor's first, each class's in
// declared order; a property that a descendant publishes again keeps its ancestor's place (and
// is reached through the descendant's declaration). QObject's own properties are not among them.
TPropList GetPropList(const QObject* Instance);
TPropList GetPropList(const QMetaObject* Class);
// The published property Name, compared without regard to case.
std::optional<TPropInfo> GetPropInfo(const QObject* Instance, const QString& Name);
std::optional<TPropInfo> GetPropInfo(const QMetaObject* Class, const QString& Name);
bool IsPublishedProp(const QObject* Instance, const QString& Name);
bool IsStoredProp(const QObject* Instance, const TPropInfo& PropInfo);
// The property PropName or "Unknown property %s of %s".
TPropInfo FindPropInfo(const QObject* Instance, const QString& PropName);

// Getting and setting by kind. Setting goes through the property's writer, so its side effects
// happen; a property without a writer fails with "Property %s of %s cannot be set". Values
// are handed over without a range check and truncated to what the property's type holds.

// Integers, enumerations (the value's position, bool 0 and 1), sets (the members' bits),
// characters.
int GetOrdProp(const QObject* Instance, const TPropInfo& PropInfo);
void SetOrdProp(QObject* Instance, const TPropInfo& PropInfo, int Value);
qint64 GetInt64Prop(const QObject* Instance, const TPropInfo& PropInfo);
void SetInt64Prop(QObject* Instance, const TPropInfo& PropInfo, qint64 Value);
double GetFloatProp(const QObject* Instance, const TPropInfo& PropInfo);
void SetFloatProp(QObject* Instance, const TPropInfo& PropInfo, double Value);
QString GetStrProp(const QObject* Instance, const TPropInfo& PropInfo);
void SetStrProp(QObject* Instance, const TPropInfo& PropInfo, const QString& Value);
// A set as text: the member names in ascending order of position joined by ",", no blanks and
// no brackets; "" for the empty set.
QString GetSetProp(const QObject* Instance, const TPropInfo& PropInfo);
// Sets a set from text: a leading "[" and blanks are skipped, names are separated by ",",
// blanks or "]" and looked up without regard to case; "" gives the empty set. A name the set's
// type lacks fails with "Invalid property element: %s".
void SetSetProp(QObject* Instance, const TPropInfo& PropInfo, const QString& Value);
QVariant GetVariantProp(const QObject* Instance, const TPropInfo& PropInfo);
void SetVariantProp(QObject* Instance, const TPropInfo& PropInfo, const QVariant& Value);
QObject* GetObjectProp(const QObject* Instance, const TPropInfo& PropInfo);
// Value must be of the property's class or a descendant, or null.
void SetObjectProp(QObject* Instance, const TPropInfo& PropInfo, QObject* Value);
// The object and method name of a handler bound by name; empty for none or other handlers.
TMethod GetMethodProp(const QObject* Instance, const TPropInfo& PropInfo);
// Binds the event to Value.Data's method Value.Name; an unassigned Value clears the event.
// Fails when the method is missing or its parameters do not fit the event.
void SetMethodProp(QObject* Instance, const TPropInfo& PropInfo, const TMethod& Value);

// The same, by property name.
int GetOrdProp(const QObject* Instance, const QString& PropName);
void SetOrdProp(QObject* Instance, const QString& PropName, int Value);
double GetFloatProp(const QObject* Instance, const QString& PropName);
void SetFloatProp(QObject* Instance, const QString& PropName, double Value);
QString GetStrProp(const QObject* Instance, const QString& PropName);
void SetStrProp(QObject* Instance, const QString& PropName, const QString& Value);
QString GetSetProp(const QObject* Instance, const QString& PropName);
void SetSetProp(QObject* Instance, const QString& PropName, const QString& Value);
QVariant GetVariantProp(const QObject* Instance, const QString& PropName);
void SetVariantProp(QObject* Instance, const QString& PropName, const QVariant& Value);
QObject* GetObjectProp(const QObject* Instance, const QString& PropName);
void SetObjectProp(QObject* Instance, const QString& PropName, QObject* Value);
TMethod GetMethodProp(const QObject* Instance, const QString& PropName);
void SetMethodProp(QObject* Instance, const QString& PropName, const TMethod& Value);

// Enumerations: the name of a value ("False"/"True" for bool; empty when Value has no name)
// and the value of a name compared without regard to case (-1 when there is none).
QString GetEnumName(const TPropInfo& PropInfo, int Value);
int GetEnumValue(const TPropInfo& PropInfo, const QString& Name);
QString GetEnumName(const QMetaEnum& Enum, int Value);
int GetEnumValue(const QMetaEnum& Enum, const QString& Name);

// Sets by their members' bits: the text of a set value and the value of a set's text.
QString SetToString(const QMetaEnum& Flags, int Value, bool Brackets = false);
int StringToSet(const QMetaEnum& Flags, const QString& Value);

#pragma once
// TQelStorage: a non-visual component owned by a form that saves named published properties of
// the form and of its components to an INI file, and sets them back from it. Each line of
// StoredProps names one property as "Component.Property" (an empty property part stands for all
// of them); a property that holds an object is stored with everything below it, in sections
// whose names grow by "." and the property's name.

#include <QString>

#include "Classes.h"
#include "IniFiles.h"
#include "TypInfo.h"

// The storage's events: the storage component and the INI file object of the running operation.
using TQelIniEvent = TEvent<TObject*, TIniFile*>;

namespace StorageTexts {
inline constexpr const char* SOwnerNotForm = "Владельцем компонента должен быть наследник TCustomForm!";
} // namespace StorageTexts

class TQelStorage : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString IniFile READ IniFile WRITE SetIniFile)
    Q_PROPERTY(QString IniSection READ IniSection WRITE SetIniSection)
    Q_PROPERTY(TStringList* StoredProps READ StoredProps WRITE SetStoredProps)
    Q_PROPERTY(TQelIniEvent BeforeReadIni READ BeforeReadIni WRITE SetBeforeReadIni)
    Q_PROPERTY(TQelIniEvent BeforeWriteIni READ BeforeWriteIni WRITE SetBeforeWriteIni)
    Q_PROPERTY(TQelIniEvent AfterReadIni READ AfterReadIni WRITE SetAfterReadIni)
    Q_PROPERTY(TQelIniEvent AfterWriteIni READ AfterWriteIni WRITE SetAfterWriteIni)

public:
    // The owner must be a form (TCustomForm or a descendant); otherwise construction fails with
    // SOwnerNotForm and no component remains.
    Q_INVOKABLE explicit TQelStorage(TComponent* AOwner);
    ~TQelStorage() override;

    // Path of the INI file; while it is empty ReadIni and WriteIni do nothing at all.
    QString IniFile() const { return FIniFile; }
    void SetIniFile(const QString& Value) { FIniFile = Value; }
    // Held and stored with the component, and nothing more: every section name begins with the
    // owner's name.
    QString IniSection() const { return FIniSection; }
    void SetIniSection(const QString& Value) { FIniSection = Value; }
    // The stored properties, one line each. Setting copies the lines; the caller keeps its list.
    TStringList* StoredProps() const { return FStoredProps; }
    void SetStoredProps(TStrings* Value);

    TQelIniEvent BeforeReadIni() const { return FBeforeReadIni; }
    void SetBeforeReadIni(const TQelIniEvent& Value) { FBeforeReadIni = Value; }
    TQelIniEvent BeforeWriteIni() const { return FBeforeWriteIni; }
    void SetBeforeWriteIni(const TQelIniEvent& Value) { FBeforeWriteIni = Value; }
    TQelIniEvent AfterReadIni() const { return FAfterReadIni; }
    void SetAfterReadIni(const TQelIniEvent& Value) { FAfterReadIni = Value; }
    TQelIniEvent AfterWriteIni() const { return FAfterWriteIni; }
    void SetAfterWriteIni(const TQelIniEvent& Value) { FAfterWriteIni = Value; }

    // Sets every property that StoredProps names from the file.
    void ReadIni();
    // Writes every property that StoredProps names to the file. A write that the file system
    // refuses ends it there: later lines are not written and AfterWriteIni is not called.
    void WriteIni();

    // The transfer of one object's published properties, by kind. They use no state of the
    // component. A chain of object references that leads back to an object (or a section)
    // already being written or read ends there, and so does nesting deeper than MaxDepth.
    static void WriteProperties(TObject* Instance, const QString& Section, const QString& PropName,
                                TIniFile* IniFile);
    static void ReadProperties(TObject* Instance, const QString& Section, const QString& PropName,
                               TIniFile* IniFile);
    // One entry per line, String0, String1, ...; entries of an earlier, longer list go.
    static void WriteStrings(TStrings* Strings, TIniFile* IniFile, const QString& Section);
    // The lines become the values of the section's entries, in file order, whatever their keys.
    static void ReadStrings(TIniFile* IniFile, const QString& Section, TStrings* Strings);
    // One entry per item naming the item's section; entries and sections of an earlier, larger
    // collection go.
    static void WriteCollection(TCollection* Collection, TIniFile* IniFile, const QString& Section);
    // One new item per entry of the section, read from the section that the entry names.
    static void ReadCollection(TCollection* Collection, TIniFile* IniFile, const QString& Section);

    static constexpr int MaxDepth = 64;

private:
    // The component that a line's component part names, or null; Section receives its section.
    TComponent* ResolveLine(const QString& Line, QString& Section, QString& PropName) const;

    QString FIniFile;
    QString FIniSection;
    TStringList* FStoredProps = nullptr;
    TQelIniEvent FBeforeReadIni;
    TQelIniEvent FBeforeWriteIni;
    TQelIniEvent FAfterReadIni;
    TQelIniEvent FAfterWriteIni;
};

// Makes TQelStorage known to form descriptions. Safe to call more than once.
void RegisterStorageClasses();

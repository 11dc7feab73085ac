#include "uTQelStorage.h"

#include <QMetaEnum>

#include <algorithm>
#include <memory>
#include <vector>

#include "Forms.h"

namespace {
// What is being written or read at the moment, outermost first: the objects and the sections.
struct TChain {
    std::vector<const QObject*> Objects;
    QStringList Sections; // folded
};
thread_local TChain GChain;

// Enters Object and Section for the lifetime of the guard, unless they are already being
// handled further out (a cycle) or the nesting is too deep; Entered() says which.
class TInProgress {
public:
    TInProgress(const QObject* Object, const QString& Section)
    {
        const QString Folded = Section.toCaseFolded();
        if (static_cast<int>(GChain.Objects.size()) >= TQelStorage::MaxDepth ||
            std::find(GChain.Objects.begin(), GChain.Objects.end(), Object) != GChain.Objects.end() ||
            GChain.Sections.contains(Folded))
            return;
        GChain.Objects.push_back(Object);
        GChain.Sections.push_back(Folded);
        FEntered = true;
    }
    ~TInProgress()
    {
        if (FEntered) {
            GChain.Objects.pop_back();
            GChain.Sections.pop_back();
        }
    }
    TInProgress(const TInProgress&) = delete;
    TInProgress& operator=(const TInProgress&) = delete;
    bool Entered() const { return FEntered; }

private:
    bool FEntered = false;
};

// Enumerations are stored by the position of their value in the type.
int EnumPosition(const TPropInfo& P, int Value)
{
    const QMetaEnum E = P.Property.enumerator();
    if (E.isValid())
        for (int I = 0; I < E.keyCount(); ++I)
            if (E.value(I) == Value)
                return I;
    return Value;
}

int EnumValue(const TPropInfo& P, int Position)
{
    const QMetaEnum E = P.Property.enumerator();
    if (E.isValid() && Position >= 0 && Position < E.keyCount())
        return E.value(Position);
    return Position;
}

bool Selected(const TPropInfo& P, const QString& PropName)
{
    return PropName.isEmpty() || P.Name.toUpper() == PropName.toUpper();
}

QString ValueAfterEquals(const QString& Line)
{
    const qsizetype Eq = Line.indexOf(QLatin1Char('='));
    return Eq < 0 ? QString() : Line.mid(Eq + 1);
}

// Section is Base + ".Items" + digits, alone or with more below it.
bool IsItemSection(const QString& Name, const QString& Base)
{
    const QString Prefix = Base + QStringLiteral(".Items");
    if (!Name.startsWith(Prefix, Qt::CaseInsensitive))
        return false;
    qsizetype I = Prefix.size();
    const qsizetype Digits = I;
    while (I < Name.size() && Name.at(I).isDigit())
        ++I;
    return I > Digits && (I == Name.size() || Name.at(I) == QLatin1Char('.'));
}

void WriteObject(QObject* Instance, const TPropInfo& P, const QString& Section, TIniFile* IniFile)
{
    auto* Object = qobject_cast<TPersistent*>(GetObjectProp(Instance, P));
    const QString T = Section + QLatin1Char('.') + P.Name;
    if (auto* Strings = qobject_cast<TStrings*>(Object))
        TQelStorage::WriteStrings(Strings, IniFile, T);
    else if (auto* Collection = qobject_cast<TCollection*>(Object))
        TQelStorage::WriteCollection(Collection, IniFile, T);
    else
        TQelStorage::WriteProperties(Object, T, QString(), IniFile);
}

void ReadObject(QObject* Instance, const TPropInfo& P, const QString& Section, TIniFile* IniFile)
{
    auto* Object = qobject_cast<TPersistent*>(GetObjectProp(Instance, P));
    const QString T = Section + QLatin1Char('.') + P.Name;
    if (auto* Strings = qobject_cast<TStrings*>(Object)) {
        TStringList Temp;
        TQelStorage::ReadStrings(IniFile, T, &Temp);
        // Every line at once, as one assignment of the whole text.
        Strings->SetText(Temp.Text());
    } else if (auto* Collection = qobject_cast<TCollection*>(Object)) {
        TQelStorage::ReadCollection(Collection, IniFile, T);
    } else {
        TQelStorage::ReadProperties(Object, T, QString(), IniFile);
    }
}

void WriteProperty(QObject* Instance, const TPropInfo& P, const QString& Section, TIniFile* IniFile)
{
    switch (P.Kind) {
    case tkInteger:
        IniFile->WriteInteger(Section, P.Name, GetOrdProp(Instance, P));
        break;
    case tkEnumeration:
        IniFile->WriteInteger(Section, P.Name, EnumPosition(P, GetOrdProp(Instance, P)));
        break;
    case tkFloat:
        IniFile->WriteFloat(Section, P.Name, GetFloatProp(Instance, P));
        break;
    case tkString:
        IniFile->WriteString(Section, P.Name, GetStrProp(Instance, P));
        break;
    case tkSet:
        IniFile->WriteString(Section, P.Name, GetSetProp(Instance, P));
        break;
    case tkVariant: {
        const QVariant V = GetVariantProp(Instance, P);
        if (!V.isNull())
            IniFile->WriteString(Section, P.Name, V.toString());
        break;
    }
    case tkClass:
        WriteObject(Instance, P, Section, IniFile);
        break;
    default:
        // Characters, 64-bit integers, events and the rest are not stored.
        break;
    }
}

void ReadProperty(QObject* Instance, const TPropInfo& P, const QString& Section, TIniFile* IniFile)
{
    if (P.Kind == tkClass) {
        // The object is read into; the property itself is never set.
        ReadObject(Instance, P, Section, IniFile);
        return;
    }
    // A property that cannot be set is left alone.
    if (!P.Property.isWritable())
        return;
    switch (P.Kind) {
    case tkInteger:
        SetOrdProp(Instance, P, IniFile->ReadInteger(Section, P.Name, GetOrdProp(Instance, P)));
        break;
    case tkEnumeration: {
        const int Position = IniFile->ReadInteger(Section, P.Name, EnumPosition(P, GetOrdProp(Instance, P)));
        SetOrdProp(Instance, P, EnumValue(P, Position));
        break;
    }
    case tkFloat:
        SetFloatProp(Instance, P, IniFile->ReadFloat(Section, P.Name, GetFloatProp(Instance, P)));
        break;
    case tkString:
        SetStrProp(Instance, P, IniFile->ReadString(Section, P.Name, GetStrProp(Instance, P)));
        break;
    case tkSet:
        SetSetProp(Instance, P, IniFile->ReadString(Section, P.Name, GetSetProp(Instance, P)));
        break;
    case tkVariant: {
        const QVariant Current = GetVariantProp(Instance, P);
        const QString Text = IniFile->ReadString(Section, P.Name, Current.isNull() ? QString() : Current.toString());
        SetVariantProp(Instance, P, Text.isEmpty() ? QVariant() : QVariant(Text));
        break;
    }
    default:
        break;
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------
TQelStorage::TQelStorage(TComponent* AOwner) : TComponent(AOwner), FStoredProps(new TStringList(this))
{
    // When this fails, TComponent's destructor takes the component out of its owner again.
    if (qobject_cast<TCustomForm*>(AOwner) == nullptr)
        throw EComponentError(StorageTexts::SOwnerNotForm);
}

TQelStorage::~TQelStorage()
{
    delete FStoredProps;
    FStoredProps = nullptr;
}

void TQelStorage::SetStoredProps(TStrings* Value)
{
    if (Value == nullptr)
        FStoredProps->Clear();
    else
        FStoredProps->Assign(Value);
}

TComponent* TQelStorage::ResolveLine(const QString& Line, QString& Section, QString& PropName) const
{
    const qsizetype Dot = Line.indexOf(QLatin1Char('.'));
    const QString Part = Dot < 0 ? QString() : Line.left(Dot);
    PropName = Dot < 0 ? Line : Line.mid(Dot + 1);
    TComponent* AOwner = Owner();
    if (Part.isEmpty() || AOwner == nullptr)
        return nullptr;
    TComponent* Target = Part == AOwner->Name() ? AOwner : AOwner->FindComponent(Part);
    if (Target != nullptr)
        Section = AOwner->Name() + QLatin1Char('.') + Part;
    return Target;
}

void TQelStorage::WriteIni()
{
    if (FIniFile.isEmpty())
        return;
    const auto Ini = std::make_unique<::TIniFile>(FIniFile);
    FBeforeWriteIni(this, Ini.get());
    // A copy: a handler or a setter may change the list while it is walked.
    const QStringList Lines = FStoredProps->ToStringList();
    for (const QString& Line : Lines) {
        QString Section, PropName;
        TComponent* Target = ResolveLine(Line, Section, PropName);
        if (Target == nullptr)
            continue;
        // One line reaches the disk in one replacement of the file. When the line fails part-way,
        // what it wrote before the failure is put into the file before the error passes on.
        Ini->BeginUpdate();
        try {
            WriteProperties(Target, Section, PropName, Ini.get());
        } catch (...) {
            try {
                Ini->EndUpdate();
            } catch (const EIniFileException&) {
                // The first failure is the one reported.
            }
            throw;
        }
        Ini->EndUpdate();
    }
    FAfterWriteIni(this, Ini.get());
}

void TQelStorage::ReadIni()
{
    if (FIniFile.isEmpty())
        return;
    const auto Ini = std::make_unique<::TIniFile>(FIniFile);
    FBeforeReadIni(this, Ini.get());
    const QStringList Lines = FStoredProps->ToStringList();
    for (const QString& Line : Lines) {
        QString Section, PropName;
        TComponent* Target = ResolveLine(Line, Section, PropName);
        if (Target == nullptr)
            continue;
        ReadProperties(Target, Section, PropName, Ini.get());
    }
    FAfterReadIni(this, Ini.get());
}

// ---------------------------------------------------------------------------------------------
void TQelStorage::WriteProperties(TObject* Instance, const QString& Section, const QString& PropName,
                                  TIniFile* IniFile)
{
    if (Instance == nullptr)
        return;
    const TPropList Props = GetPropList(Instance);
    if (Props.empty())
        return;
    TInProgress Guard(Instance, Section);
    if (!Guard.Entered())
        return;
    for (const TPropInfo& P : Props)
        if (Selected(P, PropName))
            WriteProperty(Instance, P, Section, IniFile);
}

void TQelStorage::ReadProperties(TObject* Instance, const QString& Section, const QString& PropName,
                                 TIniFile* IniFile)
{
    if (Instance == nullptr)
        return;
    const TPropList Props = GetPropList(Instance);
    if (Props.empty())
        return;
    TInProgress Guard(Instance, Section);
    if (!Guard.Entered())
        return;
    for (const TPropInfo& P : Props) {
        if (!Selected(P, PropName))
            continue;
        ReadProperty(Instance, P, Section, IniFile);
        if (!PropName.isEmpty())
            break;
    }
}

void TQelStorage::WriteStrings(TStrings* Strings, TIniFile* IniFile, const QString& Section)
{
    const int N = Strings->Count();
    auto Key = [](int I) { return QStringLiteral("String") + QString::number(I); };
    TIniUpdate Update(IniFile);
    // Every entry of the section is a line when it is read, in file order: the section must
    // hold String0, String1, ... in that order and nothing else. When it does, the lines are
    // replaced where they stand and the surplus goes; otherwise it is written anew.
    TStringList Keys;
    IniFile->ReadSection(Section, &Keys);
    bool InOrder = true;
    for (int I = 0; I < Keys.Count() && InOrder; ++I)
        InOrder = Keys.Strings(I).compare(Key(I), Qt::CaseInsensitive) == 0;
    if (!InOrder)
        IniFile->EraseSection(Section);
    for (int I = 0; I < N; ++I)
        IniFile->WriteString(Section, Key(I), Strings->Strings(I));
    if (InOrder)
        for (int I = N; I < Keys.Count(); ++I)
            IniFile->DeleteKey(Section, Keys.Strings(I));
    Update.Commit();
}

void TQelStorage::ReadStrings(TIniFile* IniFile, const QString& Section, TStrings* Strings)
{
    Strings->Clear();
    TStringList Temp;
    IniFile->ReadSectionValues(Section, &Temp);
    Strings->BeginUpdate();
    for (int I = 0; I < Temp.Count(); ++I)
        Strings->Add(ValueAfterEquals(Temp.Strings(I)));
    Strings->EndUpdate();
}

void TQelStorage::WriteCollection(TCollection* Collection, TIniFile* IniFile, const QString& Section)
{
    TInProgress Guard(Collection, Section);
    if (!Guard.Entered())
        return;
    TIniUpdate Update(IniFile);
    // Every entry of the section becomes an item when it is read: all of them go, and so do the
    // sections of every earlier item with whatever was stored below them.
    TStringList Old;
    IniFile->ReadSection(Section, &Old);
    for (int I = 0; I < Old.Count(); ++I)
        IniFile->DeleteKey(Section, Old.Strings(I));
    IniFile->ReadSections(&Old);
    for (int I = 0; I < Old.Count(); ++I)
        if (IsItemSection(Old.Strings(I), Section))
            IniFile->EraseSection(Old.Strings(I));
    for (int I = 0; I < Collection->Count(); ++I) {
        const QString T = Section + QStringLiteral(".Items") + QString::number(I);
        IniFile->WriteString(Section, QStringLiteral("Items") + QString::number(I), T);
        WriteProperties(Collection->Items(I), T, QString(), IniFile);
    }
    Update.Commit();
}

void TQelStorage::ReadCollection(TCollection* Collection, TIniFile* IniFile, const QString& Section)
{
    TInProgress Guard(Collection, Section);
    if (!Guard.Entered())
        return;
    TStringList Temp;
    IniFile->ReadSectionValues(Section, &Temp);
    Collection->BeginUpdate();
    struct TEnd {
        TCollection* C;
        ~TEnd() { C->EndUpdate(); }
    } End{Collection};
    Collection->Clear();
    for (int I = 0; I < Temp.Count(); ++I) {
        TCollectionItem* Item = Collection->Add();
        ReadProperties(Item, ValueAfterEquals(Temp.Strings(I)), QString(), IniFile);
    }
}

// ---------------------------------------------------------------------------------------------
void RegisterStorageClasses()
{
    static const bool Done = [] {
        RegisterClass<TQelStorage>();
        return true;
    }();
    (void)Done;
}

namespace {
// Known to form descriptions as soon as the unit is part of the program.
const bool GRegistered = (RegisterStorageClasses(), true);
} // namespace

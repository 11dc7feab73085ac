/*
 * Implements the object model declared alongside: copying between persistent objects, finding
 * methods that bound event handlers call, component ownership and free notifications, collections
 * and their items, and the registries of classes and integer constants. A component keeps a list
 * of the components it owns and a free-notification list that is always linked both ways, so
 * whichever side is destroyed first can unlink the other. Collection items join and leave only
 * through SetCollection, which calls the collection's InsertItem and RemoveItem; those hand out
 * IDs and report through Changed and Update unless an update is open. The registries are
 * function-local statics keyed by upper-cased names, so lookups ignore case.
 */
#include "Classes.h"

#include <QHash>

#include <algorithm>
#include <map>

#include "Consts.h"

namespace {
// The returned QByteArray lives until the end of the full expression, so its constData stays valid
// while Format reads it.
QByteArray Utf8(const QString& S) { return S.toUtf8(); }
} // namespace

// ---------------------------------------------------------------------------------------------
void TPersistent::Assign(const TPersistent* Source)
{
    // Only Source is asked to copy itself; a null Source, or one whose AssignTo returns false,
    // ends in EConvertError naming both classes, with "nil" for a null Source.
    if (Source != nullptr && Source->AssignTo(this))
        return;
    throw EConvertError(Format(Consts::SAssignError,
                               Source != nullptr ? Source->ClassName() : "nil", ClassName()));
}

bool TPersistent::AssignTo(TPersistent* /*Dest*/) const
{
    // The default knows no destination, so the base Assign throws unless a descendant overrides
    // AssignTo.
    return false;
}

QString TPersistent::GetNamePath() const
{
    return {};
}

bool TPersistent::ReadDefinedProperty(const QString& /*Name*/, const QVariant& /*Value*/)
{
    return false;
}

// ---------------------------------------------------------------------------------------------
namespace ClassesPrivate {
namespace {
std::map<int, TEventBinder>& EventBinders()
{
    // A function-local static is built on first use, so a TEvent constructor that registers during
    // static initialisation still finds the map ready.
    static std::map<int, TEventBinder> Binders;
    return Binders;
}
} // namespace

void RegisterEventType(QMetaType Type, TEventBinder Binder)
{
    // Registering the same meta type again replaces its binder.
    EventBinders()[Type.id()] = std::move(Binder);
}

const TEventBinder* FindEventBinder(QMetaType Type)
{
    if (!Type.isValid())
        return nullptr;
    const auto It = EventBinders().find(Type.id());
    return It != EventBinders().end() ? &It->second : nullptr;
}

int FindHandler(const QObject* Object, const QByteArray& Name, const std::vector<QMetaType>& Types)
{
    const QMetaObject* Meta = Object->metaObject();
    bool Found = false;
    // Qt numbers a base class's methods before those of its descendants, so walking down from the
    // highest index finds the most derived method with this name and signature first. Signals are
    // skipped because a handler must be a slot or an invokable method.
    for (int I = Meta->methodCount() - 1; I >= 0; --I) {
        const QMetaMethod M = Meta->method(I);
        if (M.name() != Name || M.methodType() == QMetaMethod::Signal)
            continue;
        // Remembers that the name exists, so the error can tell a wrong signature apart from a
        // missing method.
        Found = true;
        if (M.parameterCount() != static_cast<int>(Types.size()))
            continue;
        bool Fits = true;
        for (int P = 0; P < M.parameterCount() && Fits; ++P) {
            const QMetaType T = M.parameterMetaType(P);
            Fits = T == Types[P] ||
                   (T.isValid() && Types[P].isValid() && qstrcmp(T.name(), Types[P].name()) == 0);
            // Qt gives reference parameters (an event's "bool& CanSelect") no meta type, only
            // their spelling; the call passes a pointer to the value either way.
            if (!Fits && !T.isValid() && Types[P].isValid())
                Fits = M.parameterTypeName(P) == QByteArray(Types[P].name()) + '&';
        }
        if (Fits)
            return I;
    }
    // For example, a method with the right name but two parameters, bound to a one-parameter
    // event, gives SMethodMismatch rather than SMethodNotFound.
    throw EPropertyConvertError(Format(Found ? Consts::SMethodMismatch : Consts::SMethodNotFound,
                                       Name.constData(), Meta->className()));
}
} // namespace ClassesPrivate

// ---------------------------------------------------------------------------------------------
bool IsValidIdent(const QString& Ident)
{
    if (Ident.isEmpty())
        return false;
    for (qsizetype I = 0; I < Ident.size(); ++I) {
        const char16_t C = Ident.at(I).unicode();
        const bool Letter = (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_';
        const bool Digit = C >= '0' && C <= '9';
        // Only ASCII letters and "_" may start a name, and digits count only from the second
        // character: "_a1" passes, while "1abc" and any name with a non-ASCII letter fail.
        if (!(Letter || (I > 0 && Digit)))
            return false;
    }
    return true;
}

// The QObject parent stays null, so Qt's parent-child deletion plays no part; ownership lives
// entirely in the owner's FComponents.
TComponent::TComponent(TComponent* AOwner) : TPersistent(nullptr)
{
    if (AOwner != nullptr)
        AOwner->InsertComponent(this);
}

TComponent::~TComponent()
{
    // Marks this component and all it owns as csDestroying before any notification goes out.
    Destroying();
    // Everyone that asked to be told about this component forgets it.
    while (!FFreeNotifies.empty()) {
        // Each pass removes one entry from both lists, so the loop ends. The owner is skipped here
        // because RemoveComponent below notifies it.
        TComponent* Other = FFreeNotifies.back();
        FFreeNotifies.pop_back();
        Other->FFreeNotifies.erase(
            std::remove(Other->FFreeNotifies.begin(), Other->FFreeNotifies.end(), this),
            Other->FFreeNotifies.end());
        if (Other != FOwner)
            Other->Notification(this, opRemove);
    }
    // The owned components are freed while this one still has its owner, and before it leaves the
    // owner's list.
    DestroyComponents();
    if (FOwner != nullptr)
        FOwner->RemoveComponent(this);
}

TComponent* TComponent::Components(int Index) const
{
    if (Index < 0 || Index >= ComponentCount())
        throw EListError(Format(Consts::SListIndexError, Index));
    return FComponents[static_cast<size_t>(Index)];
}

int TComponent::ComponentIndex() const
{
    if (FOwner == nullptr)
        return -1;
    const auto& List = FOwner->FComponents;
    const auto It = std::find(List.begin(), List.end(), this);
    return It != List.end() ? static_cast<int>(It - List.begin()) : -1;
}

TComponent* TComponent::FindComponent(const QString& AName) const
{
    // An empty name never matches, so any number of unnamed components can share an owner.
    if (AName.isEmpty())
        return nullptr;
    for (TComponent* C : FComponents)
        if (C->FName.compare(AName, Qt::CaseInsensitive) == 0)
            return C;
    return nullptr;
}

void TComponent::ValidateRename(TComponent* AComponent, const QString& CurName,
                                const QString& NewName) const
{
    // An empty name, or a change of case only ("button1" to "Button1"), needs no check.
    if (NewName.isEmpty() || CurName.compare(NewName, Qt::CaseInsensitive) == 0)
        return;
    TComponent* Other = FindComponent(NewName);
    // Finding the component itself under the new name is allowed.
    if (Other != nullptr && Other != AComponent)
        throw EComponentError(Format(Consts::SDuplicateName, Utf8(NewName).constData()));
}

void TComponent::SetName(const QString& Value)
{
    // The comparison is exact, so a change of case only still goes through the checks and is
    // stored.
    if (Value == FName)
        return;
    if (!Value.isEmpty() && !IsValidIdent(Value))
        throw EComponentError(Format(Consts::SInvalidName, Utf8(Value).constData()));
    if (FOwner != nullptr)
        FOwner->ValidateRename(this, FName, Value);
    FName = Value;
    // The Qt object name is kept equal to Name.
    setObjectName(Value);
}

void TComponent::InsertComponent(TComponent* AComponent)
{
    if (AComponent == nullptr || AComponent->FOwner == this)
        return;
    if (AComponent->FOwner != nullptr)
        AComponent->FOwner->RemoveComponent(AComponent);
    // CurName is empty, so any non-empty name is checked against the new owner's components before
    // the component joins.
    ValidateRename(AComponent, QString(), AComponent->FName);
    Insert(AComponent);
    if (FComponentState.testFlag(csDesigning))
        AComponent->SetDesigning(true);
    // The new component already sits in the list, but Notification skips AComponent itself, so
    // only its siblings and the owner hear of it.
    Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent)
{
    if (AComponent == nullptr || AComponent->FOwner != this)
        return;
    // The siblings are told while AComponent is still in the list; Notification skips AComponent
    // itself.
    Notification(AComponent, opRemove);
    Remove(AComponent);
}

void TComponent::Insert(TComponent* AComponent)
{
    // A bare list change with no notification or name check; the callers, and the form reader as a
    // friend, do those steps.
    FComponents.push_back(AComponent);
    AComponent->FOwner = this;
}

void TComponent::Remove(TComponent* AComponent)
{
    FComponents.erase(std::remove(FComponents.begin(), FComponents.end(), AComponent),
                      FComponents.end());
    AComponent->FOwner = nullptr;
}

void TComponent::DestroyComponents()
{
    while (!FComponents.empty()) {
        TComponent* Last = FComponents.back();
        // Leaving the list first keeps the component from reaching back into this owner while it
        // is destroyed; the siblings that remain still hear of it.
        Remove(Last);
        // Last has already left the list, so it does not hear of its own removal.
        Notification(Last, opRemove);
        // Last's destructor finds FOwner null and so does not call back into RemoveComponent.
        delete Last;
    }
}

void TComponent::Destroying()
{
    // The flag stops a second call from walking the tree again; the recursion marks every owned
    // component at any depth.
    if (FComponentState.testFlag(csDestroying))
        return;
    FComponentState |= csDestroying;
    for (TComponent* C : FComponents)
        C->Destroying();
}

void TComponent::SetSubComponent(bool Value)
{
    FComponentStyle.setFlag(csSubComponent, Value);
}

void TComponent::SetDesigning(bool Value, bool SetChildren)
{
    FComponentState.setFlag(csDesigning, Value);
    if (SetChildren)
        for (TComponent* C : FComponents)
            C->SetDesigning(Value);
}

void TComponent::FreeNotification(TComponent* AComponent)
{
    if (AComponent == nullptr || AComponent == this)
        return;
    // Links both directions without duplicates, so either component's destructor can unlink the
    // other.
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end())
        FFreeNotifies.push_back(AComponent);
    auto& Theirs = AComponent->FFreeNotifies;
    if (std::find(Theirs.begin(), Theirs.end(), this) == Theirs.end())
        Theirs.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent)
{
    if (AComponent == nullptr)
        return;
    FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent),
                        FFreeNotifies.end());
    auto& Theirs = AComponent->FFreeNotifies;
    Theirs.erase(std::remove(Theirs.begin(), Theirs.end(), this), Theirs.end());
}

void TComponent::SetParentComponent(TComponent* /*Value*/) {}

void TComponent::Loaded()
{
    // Only csLoading is cleared; the other state flags stay as they were.
    FComponentState &= ~TComponentState(csLoading);
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation)
{
    // Drops the link to a component that is going away, so no pointer to it stays behind.
    if (Operation == opRemove && AComponent != nullptr)
        RemoveFreeNotification(AComponent);
    // A copy: a notified component may free others of this owner.
    const std::vector<TComponent*> Owned = FComponents;
    for (TComponent* C : Owned)
        if (C != AComponent &&
            std::find(FComponents.begin(), FComponents.end(), C) != FComponents.end())
            C->Notification(AComponent, Operation);
}

// ---------------------------------------------------------------------------------------------
TCollectionItem::TCollectionItem(TCollection* Collection) : TPersistent(nullptr)
{
    SetCollection(Collection);
}

TCollectionItem::~TCollectionItem()
{
    SetCollection(nullptr);
}

void TCollectionItem::SetCollection(TCollection* Value)
{
    if (Value == FCollection)
        return;
    // Leaving the old collection first reports cnExtracting there; InsertItem then sets
    // FCollection and hands out a new ID.
    if (FCollection != nullptr)
        FCollection->RemoveItem(this);
    if (Value != nullptr)
        Value->InsertItem(this);
}

int TCollectionItem::Index() const
{
    if (FCollection == nullptr)
        return -1;
    const auto& Items = FCollection->FItems;
    const auto It = std::find(Items.begin(), Items.end(), this);
    return It != Items.end() ? static_cast<int>(It - Items.begin()) : -1;
}

void TCollectionItem::SetIndex(int Value)
{
    const int Current = Index();
    if (Current < 0 || Value == Current)
        return;
    auto& Items = FCollection->FItems;
    // The place is clamped to the existing positions: with three items SetIndex(10) moves the item
    // to index 2. After the erase, index 2 is the end of the list, so the insert appends it.
    Value = std::clamp(Value, 0, static_cast<int>(Items.size()) - 1);
    Items.erase(Items.begin() + Current);
    Items.insert(Items.begin() + Value, this);
    // A move changes other items' indices, so the whole collection is reported.
    Changed(true);
}

QString TCollectionItem::DisplayName() const
{
    return QString::fromLatin1(ClassName());
}

void TCollectionItem::SetDisplayName(const QString& /*Value*/)
{
    // The value itself is not kept; only a change of this item is reported.
    Changed(false);
}

TPersistent* TCollectionItem::GetOwner() const
{
    return FCollection;
}

QString TCollectionItem::GetNamePath() const
{
    if (FCollection == nullptr)
        return QString::fromLatin1(ClassName());
    // For example, "Grid1.Columns[2]" for the third item of the collection that Grid1's Columns
    // property holds.
    return QStringLiteral("%1[%2]").arg(FCollection->GetNamePath()).arg(Index());
}

void TCollectionItem::Changed(bool AllItems)
{
    if (FCollection != nullptr && FCollection->FUpdateCount == 0)
        FCollection->Update(AllItems ? nullptr : this);
}

TCollection::TCollection(const QMetaObject* ItemClass) : TPersistent(nullptr), FItemClass(ItemClass)
{
}

TCollection::TCollection(TCollectionItemFactory Factory)
    : TPersistent(nullptr), FFactory(std::move(Factory))
{
}

TCollection::~TCollection()
{
    // Nothing is reported while the collection goes away.
    ++FUpdateCount;
    while (!FItems.empty())
        delete FItems.back();
}

TCollectionItem* TCollection::CreateItem()
{
    // A factory takes precedence over ItemClass; with neither, a plain TCollectionItem is created.
    if (FFactory)
        return FFactory(this);
    if (FItemClass != nullptr) {
        // newInstance returns null when ItemClass has no invokable constructor taking a
        // TCollection*, and qobject_cast then gives null as well.
        QObject* Created = FItemClass->newInstance(Q_ARG(TCollection*, this));
        if (auto* Item = qobject_cast<TCollectionItem*>(Created))
            return Item;
        delete Created;
        throw EConvertError(Format(Consts::SCannotCreateItem, FItemClass->className()));
    }
    return new TCollectionItem(this);
}

TCollectionItem* TCollection::Add()
{
    TCollectionItem* Item = CreateItem();
    // An item class may construct itself without a collection; it still belongs here.
    if (Item->FCollection != this)
        Item->SetCollection(this);
    return Item;
}

TCollectionItem* TCollection::Insert(int Index)
{
    TCollectionItem* Item = Add();
    // Add appends the item at the end first; SetIndex then clamps, so Insert(-1) places the item
    // first.
    Item->SetIndex(Index);
    return Item;
}

void TCollection::Delete(int Index)
{
    // Items throws EListError for an index out of range, so nothing is deleted then.
    delete Items(Index);
}

void TCollection::Clear()
{
    if (FItems.empty())
        return;
    // The removals are held back and reported once, by the matching EndUpdate.
    BeginUpdate();
    while (!FItems.empty())
        delete FItems.back();
    EndUpdate();
}

TCollectionItem* TCollection::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError(Format(Consts::SListIndexError, Index));
    return FItems[static_cast<size_t>(Index)];
}

TCollectionItem* TCollection::FindItemID(int ID) const
{
    // IDs come from a counter that only grows, so within one collection no two items share an ID
    // and IDs are never reused.
    for (TCollectionItem* Item : FItems)
        if (Item->FID == ID)
            return Item;
    return nullptr;
}

void TCollection::BeginUpdate()
{
    ++FUpdateCount;
}

void TCollection::EndUpdate()
{
    // An EndUpdate with no update open is ignored, so the count never goes below zero.
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        Changed();
}

void TCollection::Assign(const TPersistent* Source)
{
    const auto* Other = qobject_cast<const TCollection*>(Source);
    if (Other == nullptr) {
        TPersistent::Assign(Source);
        return;
    }
    if (Other == this)
        return;
    // Clear's own BeginUpdate and EndUpdate nest inside this one, so the whole copy reports once.
    // On an exception the update is closed anyway and the exception goes on.
    BeginUpdate();
    try {
        Clear();
        for (TCollectionItem* Item : Other->FItems)
            Add()->Assign(Item);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

QString TCollection::GetNamePath() const
{
    const TPersistent* Owner = GetOwner();
    if (Owner == nullptr)
        return QString::fromLatin1(ClassName());
    const QString Path = Owner->GetNamePath();
    if (Path.isEmpty())
        return QString::fromLatin1(ClassName());
    // The owner's property that holds this collection names it.
    const QMetaObject* Meta = Owner->metaObject();
    for (int I = 0; I < Meta->propertyCount(); ++I) {
        const QMetaProperty P = Meta->property(I);
        // Looks for the owner's QObject-pointer property that currently holds this collection: an
        // owner "Grid1" with a property "Columns" gives "Grid1.Columns".
        if ((P.metaType().flags() & QMetaType::PointerToQObject) &&
            P.read(Owner).value<QObject*>() == this)
            return Path + QLatin1Char('.') + QString::fromLatin1(P.name());
    }
    // When no property holds this collection, the owner's path alone names it.
    return Path;
}

void TCollection::Update(TCollectionItem* /*Item*/) {}

void TCollection::Notify(TCollectionItem* /*Item*/, TCollectionNotification /*Action*/) {}

void TCollection::Changed()
{
    if (FUpdateCount == 0)
        Update(nullptr);
}

void TCollection::InsertItem(TCollectionItem* Item)
{
    FItems.push_back(Item);
    Item->FCollection = this;
    // An item moved to another collection receives a new ID there.
    Item->FID = FNextID++;
    Notify(Item, cnAdded);
    Changed();
}

void TCollection::RemoveItem(TCollectionItem* Item)
{
    // Notify runs while the item is still in the list.
    Notify(Item, cnExtracting);
    FItems.erase(std::remove(FItems.begin(), FItems.end(), Item), FItems.end());
    Item->FCollection = nullptr;
    Changed();
}

TOwnedCollection::TOwnedCollection(TPersistent* AOwner, const QMetaObject* ItemClass)
    : TCollection(ItemClass), FOwner(AOwner)
{
}

TOwnedCollection::TOwnedCollection(TPersistent* AOwner, TCollectionItemFactory Factory)
    : TCollection(std::move(Factory)), FOwner(AOwner)
{
}

// ---------------------------------------------------------------------------------------------
namespace {
QHash<QString, TComponentFactory>& ClassRegistry()
{
    static QHash<QString, TComponentFactory> Registry;
    return Registry;
}

QHash<QString, int>& IntegerConsts()
{
    static QHash<QString, int> Consts;
    return Consts;
}
} // namespace

void RegisterClass(const QString& ClassName, TComponentFactory Factory)
{
    // Registering a name again, in any case, replaces its factory.
    ClassRegistry().insert(ClassName.toUpper(), std::move(Factory));
}

void UnRegisterClass(const QString& ClassName)
{
    ClassRegistry().remove(ClassName.toUpper());
}

const TComponentFactory* FindClass(const QString& ClassName)
{
    const auto& Registry = ClassRegistry();
    const auto It = Registry.constFind(ClassName.toUpper());
    // The pointer points into the hash, so a later RegisterClass or UnRegisterClass may leave it
    // dangling.
    return It != Registry.constEnd() ? &It.value() : nullptr;
}

void RegisterIntegerConst(const QString& Ident, int Value)
{
    IntegerConsts().insert(Ident.toUpper(), Value);
}

bool IdentToInt(const QString& Ident, int& Value)
{
    const auto& Map = IntegerConsts();
    const auto It = Map.constFind(Ident.toUpper());
    // When the name is unknown, Value is left as the caller passed it.
    if (It == Map.constEnd())
        return false;
    Value = It.value();
    return true;
}

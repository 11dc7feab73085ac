#pragma once
// The toolkit's object model on top of QObject: persistent objects that can copy themselves
// from one another, components with owners and names, collections, string lists, events that
// are published like any other property, and the registry of classes that form descriptions
// create their components through.

#include <QFlags>
#include <QMetaMethod>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "SysUtils.h"

class EConvertError : public Exception { using Exception::Exception; };
// Bad component names and clashes between them.
class EComponentError : public Exception { using Exception::Exception; };
// An index beyond the end of a list or a collection.
class EListError : public Exception { using Exception::Exception; };
// A stored value that does not fit its property (an unknown set member, a handler that is
// missing or does not fit its event).
class EPropertyConvertError : public Exception { using Exception::Exception; };
class EPropertyError : public Exception { using Exception::Exception; };
class EClassNotFound : public Exception { using Exception::Exception; };

// The root of the toolkit's objects as handlers see it: the sender of an event.
using TObject = QObject;

// ---------------------------------------------------------------------------------------------
class TPersistent : public QObject {
    Q_OBJECT
public:
    explicit TPersistent(QObject* Parent = nullptr) : QObject(Parent) {}
    ~TPersistent() override = default;

    // Copies Source's contents into this object. The default asks Source to do it and fails when
    // neither side knows the other: "Cannot assign a %s to a %s".
    virtual void Assign(const TPersistent* Source);

    // The object that owns this one for storage and naming purposes, if any.
    virtual TPersistent* GetOwner() const { return nullptr; }

    // The dotted path that names this object below its owners ("fAbout.Label1.Font"); empty
    // for an object that has no name of its own and no owner.
    virtual QString GetNamePath() const;

    const char* ClassName() const { return metaObject()->className(); }

    // A value from a form description that is not a published property of this object (the
    // lines of a string list, the bytes of a picture). Returns false when the object does not
    // know Name, which the reader reports as an unknown property.
    virtual bool ReadDefinedProperty(const QString& Name, const QVariant& Value);

protected:
    // Copies this object's contents into Dest; returns false when it does not know Dest's class.
    virtual bool AssignTo(TPersistent* Dest) const;
};

// ---------------------------------------------------------------------------------------------
// Events. A handler is a callable; one bound by name to a method of an object (a form's
// handler named in its description) remembers the object and the method's name, so that a
// copied event still names what it calls. Event types are published as Q_PROPERTYs and are
// of the method kind in TypInfo. Handlers bound by name are methods that Qt's meta-object
// system knows: slots or Q_INVOKABLE methods, with exactly the event's parameter types.

// The type-independent view of a handler: the object it is bound to and the method's name.
struct TMethod {
    QObject* Data = nullptr;
    QByteArray Name;
    bool Assigned() const { return Data != nullptr && !Name.isEmpty(); }
};

namespace ClassesPrivate {
// Creating an event value from a bound method, and the reverse, for one event type.
struct TEventBinder {
    std::function<QVariant(const TMethod&)> Make;
    std::function<TMethod(const QVariant&)> Get;
};
void RegisterEventType(QMetaType Type, TEventBinder Binder);
const TEventBinder* FindEventBinder(QMetaType Type);
// The index of Object's method Name whose parameters are exactly Types; fails with
// EPropertyConvertError naming the method when there is none.
int FindHandler(const QObject* Object, const QByteArray& Name, const std::vector<QMetaType>& Types);
} // namespace ClassesPrivate

template <typename... Args>
class TEvent {
public:
    using TCode = std::function<void(Args...)>;

    TEvent() { Register(); }
    TEvent(std::nullptr_t) { Register(); }
    // Any callable, for handlers assigned in code.
    template <typename F,
              typename = std::enable_if_t<std::is_invocable_v<F&, Args...> &&
                                          !std::is_same_v<std::decay_t<F>, TEvent>>>
    TEvent(F&& Code) : FCode(std::forward<F>(Code)) { Register(); }
    // A method of an object, held by the object's address.
    template <typename C>
    TEvent(C* Object, void (C::*Method)(Args...))
        : FCode([Object, Method](Args... A) { (Object->*Method)(std::forward<Args>(A)...); })
    {
        Register();
    }

    // Binds to Object's method Name (a slot or Q_INVOKABLE method with the event's parameters).
    // Fails when Object has no such method. A bound event calls nothing once Object is gone.
    static TEvent Bind(QObject* Object, const QByteArray& Name)
    {
        TEvent Result;
        if (Object == nullptr || Name.isEmpty())
            return Result;
        const int Index = ClassesPrivate::FindHandler(
            Object, Name, {QMetaType::fromType<std::remove_cvref_t<Args>>()...});
        QPointer<QObject> Target(Object);
        Result.FCode = [Target, Index](Args... A) {
            if (Target.isNull())
                return;
            void* Argv[] = {nullptr,
                            const_cast<void*>(static_cast<const void*>(std::addressof(A)))...};
            QMetaObject::metacall(Target.data(), QMetaObject::InvokeMetaMethod, Index, Argv);
        };
        Result.FData = Object;
        Result.FName = Name;
        return Result;
    }

    bool Assigned() const { return static_cast<bool>(FCode); }
    explicit operator bool() const { return Assigned(); }
    // Calls the handler if there is one.
    void operator()(Args... A) const
    {
        if (FCode)
            FCode(std::forward<Args>(A)...);
    }

    // The object and method name of a handler bound by name; empty for other handlers.
    TMethod Method() const { return {FData.data(), FName}; }

    bool operator==(const TEvent& Other) const
    {
        return Assigned() == Other.Assigned() && FData == Other.FData && FName == Other.FName;
    }

private:
    static void Register()
    {
        static const bool Registered = [] {
            ClassesPrivate::RegisterEventType(
                QMetaType::fromType<TEvent>(),
                {[](const TMethod& M) { return QVariant::fromValue(TEvent::Bind(M.Data, M.Name)); },
                 [](const QVariant& V) { return V.value<TEvent>().Method(); }});
            return true;
        }();
        (void)Registered;
    }

    TCode FCode;
    QPointer<QObject> FData;
    QByteArray FName;
};

// The plain event: "something happened to Sender".
using TNotifyEvent = TEvent<TObject*>;

// ---------------------------------------------------------------------------------------------
enum TComponentStateItem : unsigned {
    csLoading = 0x0001,    // the component's properties are being read from a form description
    csReading = 0x0002,
    csWriting = 0x0004,
    csDestroying = 0x0008, // the component is being destroyed
    csDesigning = 0x0010,
    csUpdating = 0x0020,
};
using TComponentState = QFlags<TComponentStateItem>;
Q_DECLARE_OPERATORS_FOR_FLAGS(TComponentState)

enum TComponentStyleItem : unsigned {
    csInheritable = 0x0001,
    csCheckPropAvail = 0x0002,
    csSubComponent = 0x0004, // stored as part of the object whose published property holds it
    csTransient = 0x0008,
};
using TComponentStyle = QFlags<TComponentStyleItem>;
Q_DECLARE_OPERATORS_FOR_FLAGS(TComponentStyle)

enum TOperation { opInsert, opRemove };

// Whether Ident is a valid component name: a letter or "_", then letters, digits or "_".
bool IsValidIdent(const QString& Ident);

class TFormReader;

class TComponent : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)

public:
    // Joins AOwner's list of components (which then frees this one) unless AOwner is null.
    explicit TComponent(TComponent* AOwner);
    // Frees the owned components, newest first, and leaves the owner's list; the owner and the
    // components that asked for it are told through Notification.
    ~TComponent() override;

    TComponent* Owner() const { return FOwner; }

    QString Name() const { return FName; }
    // Renames the component: Value must be empty or a valid identifier ("'%s' is not a valid
    // component name") and unique, compared without regard to case, among the owner's
    // components ("A component named %s already exists").
    virtual void SetName(const QString& Value);
    int Tag() const { return FTag; }
    void SetTag(int Value) { FTag = Value; }

    // The components this one owns, in the order they joined.
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int Index) const;
    // This component's position in its owner's list; -1 without an owner.
    int ComponentIndex() const;
    // The owned component with the given name, compared without regard to case; null if none.
    TComponent* FindComponent(const QString& AName) const;
    void InsertComponent(TComponent* AComponent);
    void RemoveComponent(TComponent* AComponent);
    // Frees the owned components, newest first. Descendants whose components depend on the
    // descendant's own resources call it first in their destructors.
    void DestroyComponents();
    // Marks the component and its owned components as being destroyed.
    void Destroying();

    TComponentState ComponentState() const { return FComponentState; }
    TComponentStyle ComponentStyle() const { return FComponentStyle; }
    // Marks a component that belongs to another one's published property: a form description
    // sets its properties through that property (Button.Caption), as part of the holder.
    void SetSubComponent(bool Value);
    void SetDesigning(bool Value, bool SetChildren = true);

    // Asks to be told (through Notification with opRemove) when AComponent is freed, for a
    // component that refers to one it does not own.
    void FreeNotification(TComponent* AComponent);
    void RemoveFreeNotification(TComponent* AComponent);

    // The component this one sits in as a child (a control's parent), if any. The form reader
    // calls SetParentComponent with the enclosing object of a nested description before it sets
    // the component's properties; controls put themselves into a windowed control there.
    virtual TComponent* GetParentComponent() const { return nullptr; }
    virtual bool HasParent() const { return false; }
    virtual void SetParentComponent(TComponent* Value);

    TPersistent* GetOwner() const override { return FOwner; }
    QString GetNamePath() const override { return FName; }

    // Called once every component of a form description has its properties; clears csLoading.
    virtual void Loaded();

protected:
    // AComponent joins (opInsert) or leaves (opRemove) the owner's family, or a component this one
    // asked to be told about is being freed. The default passes the news on to the owned
    // components, so references between siblings can be cleared. During opRemove AComponent is
    // being destroyed: compare its address, do not call it.
    virtual void Notification(TComponent* AComponent, TOperation Operation);
    // Checks that a component of this owner may take NewName.
    virtual void ValidateRename(TComponent* AComponent, const QString& CurName,
                                const QString& NewName) const;
    void SetComponentState(TComponentState Value) { FComponentState = Value; }

private:
    friend class TFormReader;
    void Insert(TComponent* AComponent);
    void Remove(TComponent* AComponent);

    TComponent* FOwner = nullptr;
    QString FName;
    int FTag = 0;
    std::vector<TComponent*> FComponents;
    std::vector<TComponent*> FFreeNotifies;
    TComponentState FComponentState;
    TComponentStyle FComponentStyle;
};

// ---------------------------------------------------------------------------------------------
class TCollection;

class TCollectionItem : public TPersistent {
    Q_OBJECT
public:
    // Appends the item to Collection (when given).
    Q_INVOKABLE explicit TCollectionItem(TCollection* Collection);
    // Leaves the collection.
    ~TCollectionItem() override;

    TCollection* Collection() const { return FCollection; }
    // Moves the item into another collection (or out of any with null).
    void SetCollection(TCollection* Value);
    int ID() const { return FID; }
    int Index() const;
    // Moves the item to another place in its collection.
    virtual void SetIndex(int Value);
    // The item's name in lists and designers; the class name unless a descendant knows better.
    virtual QString DisplayName() const;
    virtual void SetDisplayName(const QString& Value);

    TPersistent* GetOwner() const override;
    QString GetNamePath() const override;

protected:
    // Tells the collection that this item (AllItems false) or the whole collection changed.
    void Changed(bool AllItems);

private:
    friend class TCollection;
    TCollection* FCollection = nullptr;
    int FID = 0;
};

using TCollectionItemFactory = std::function<TCollectionItem*(TCollection*)>;

class TCollection : public TPersistent {
    Q_OBJECT
public:
    enum TCollectionNotification { cnAdded, cnExtracting, cnDeleting };

    // Items of ItemClass, created through its Q_INVOKABLE constructor taking the collection.
    explicit TCollection(const QMetaObject* ItemClass);
    // Items created by Factory, which constructs the item on the collection it is given.
    explicit TCollection(TCollectionItemFactory Factory);
    template <typename T>
    static TCollectionItemFactory ItemFactory()
    {
        return [](TCollection* C) -> TCollectionItem* { return new T(C); };
    }
    // Destroys the items.
    ~TCollection() override;

    // A new item with its class's defaults, at the end.
    TCollectionItem* Add();
    // A new item placed at Index.
    TCollectionItem* Insert(int Index);
    // Destroys item Index.
    void Delete(int Index);
    // Destroys every item.
    void Clear();
    int Count() const { return static_cast<int>(FItems.size()); }
    // Item Index; "List index out of bounds (%d)" beyond the ends.
    TCollectionItem* Items(int Index) const;
    TCollectionItem* FindItemID(int ID) const;
    const QMetaObject* ItemClass() const { return FItemClass; }

    // Changes between BeginUpdate and the matching EndUpdate are reported once, at the end.
    virtual void BeginUpdate();
    virtual void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

    // Copies Source's items when it is a collection: the items are replaced by new ones, each
    // assigned from its counterpart.
    void Assign(const TPersistent* Source) override;
    QString GetNamePath() const override;

protected:
    // Item (or the whole collection when null) changed; called when no update is open.
    virtual void Update(TCollectionItem* Item);
    virtual void Notify(TCollectionItem* Item, TCollectionNotification Action);
    // Reports a change through Update unless an update is open.
    void Changed();

private:
    friend class TCollectionItem;
    void InsertItem(TCollectionItem* Item);
    void RemoveItem(TCollectionItem* Item);
    TCollectionItem* CreateItem();

    const QMetaObject* FItemClass = nullptr;
    TCollectionItemFactory FFactory;
    std::vector<TCollectionItem*> FItems;
    int FUpdateCount = 0;
    int FNextID = 0;
};

// A collection that names its owner for storage and naming purposes.
class TOwnedCollection : public TCollection {
    Q_OBJECT
public:
    TOwnedCollection(TPersistent* AOwner, const QMetaObject* ItemClass);
    TOwnedCollection(TPersistent* AOwner, TCollectionItemFactory Factory);
    TPersistent* GetOwner() const override { return FOwner; }

private:
    TPersistent* FOwner;
};

// ---------------------------------------------------------------------------------------------
// Lists of lines. The whole text is every line followed by CR LF; setting it splits at CR LF,
// LF or CR, and a text that ends in a line break gives no empty last line.
class TStrings : public TPersistent {
    Q_OBJECT
public:
    explicit TStrings(QObject* Parent = nullptr) : TPersistent(Parent) {}

    virtual int Count() const = 0;
    virtual QString Strings(int Index) const = 0;
    virtual void Put(int Index, const QString& S);
    virtual void Insert(int Index, const QString& S) = 0;
    virtual void Delete(int Index) = 0;
    virtual void Clear() = 0;
    // Appends S; returns its index.
    virtual int Add(const QString& S);
    void AddStrings(const TStrings* Strings);
    void AddStrings(const QStringList& Strings);
    // The first line equal to S without regard to case, -1 if none.
    virtual int IndexOf(const QString& S) const;

    virtual QString Text() const;
    virtual void SetText(const QString& Value);
    QStringList ToStringList() const;

    // Lines of the form "name=value": the part before the first "=" and the part after it.
    QString Names(int Index) const;
    QString ValueFromIndex(int Index) const;
    // The value of the first line whose name is Name without regard to case; empty if none.
    QString Values(const QString& Name) const;
    int IndexOfName(const QString& Name) const;

    // Holds change reports back until the matching EndUpdate.
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

    bool Equals(const TStrings* Strings) const;
    // Copies the lines of another string list.
    void Assign(const TPersistent* Source) override;
    // The lines of a string list as a form description gives them: Strings = ( 'a' 'b' ).
    bool ReadDefinedProperty(const QString& Name, const QVariant& Value) override;

protected:
    // Called with true when the first BeginUpdate opens and false when the last one closes.
    virtual void SetUpdateState(bool Updating) { (void)Updating; }
    bool AssignTo(TPersistent* Dest) const override;

private:
    // Replaces every line at once, as one update.
    void SetLines(const QStringList& Lines);

    int FUpdateCount = 0;
};

class TStringList : public TStrings {
    Q_OBJECT
public:
    explicit TStringList(QObject* Parent = nullptr) : TStrings(Parent) {}
    explicit TStringList(const QStringList& Lines, QObject* Parent = nullptr);

    int Count() const override { return static_cast<int>(FList.size()); }
    QString Strings(int Index) const override;
    void Put(int Index, const QString& S) override;
    void Insert(int Index, const QString& S) override;
    void Delete(int Index) override;
    void Clear() override;
    void SetText(const QString& Value) override;
    // The lines as Qt's list.
    const QStringList& List() const { return FList; }

signals:
    // Before and after every change of the lines; held back during an update, which reports
    // once at its end.
    void OnChanging(TObject* Sender);
    void OnChange(TObject* Sender);

protected:
    void SetUpdateState(bool Updating) override;
    void Changing();
    void Changed();

private:
    void CheckIndex(int Index, int Limit) const;
    QStringList FList;
};

// ---------------------------------------------------------------------------------------------
// The classes that form descriptions may create, by class name compared without regard to case.
using TComponentFactory = std::function<TComponent*(TComponent* AOwner)>;

void RegisterClass(const QString& ClassName, TComponentFactory Factory);
template <typename T>
void RegisterClass()
{
    RegisterClass(QString::fromLatin1(T::staticMetaObject.className()),
                  [](TComponent* AOwner) -> TComponent* { return new T(AOwner); });
}
template <typename... T>
void RegisterClasses()
{
    (RegisterClass<T>(), ...);
}
void UnRegisterClass(const QString& ClassName);
// The factory registered under ClassName; null if none.
const TComponentFactory* FindClass(const QString& ClassName);

// Names that stand for integers in form descriptions (colours such as clBtnFace, character
// sets such as RUSSIAN_CHARSET, cursors), compared without regard to case.
void RegisterIntegerConst(const QString& Ident, int Value);
bool IdentToInt(const QString& Ident, int& Value);

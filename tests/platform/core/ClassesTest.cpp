/*
 * Exercises the component, collection, string list and event classes from Classes.h. Each test
 * builds its objects, drives them and compares what comes out. TClsWatcher logs its own
 * destruction into a shared QStringList and clears its Buddy pointer when it hears that buddy is
 * being removed, so the ownership test can see both the order of frees and the notifications.
 * TClsItem and TClsCollection give a collection an item class with one integer property and record
 * every Update call, so the collection test can count how changes are reported. ErrorOf turns a
 * thrown Exception into its message, so expected error texts can be compared as strings.
 */
#include <gtest/gtest.h>

#include "Classes.h"

// Records what it hears and when it goes away.
class TClsWatcher : public TComponent {
    Q_OBJECT
public:
    // Log may be null; the destructor then writes nothing, which lets the ownerless Outsider
    // watcher skip logging.
    TClsWatcher(TComponent* AOwner, QStringList* Log) : TComponent(AOwner), FLog(Log) {}
    ~TClsWatcher() override
    {
        // " (alive)" is added only when csDestroying is not set at destruction; the ownership test
        // expects plain "free <Name>" for components freed by their owner.
        if (FLog != nullptr)
            *FLog << QStringLiteral("free %1%2").arg(Name(),
                ComponentState().testFlag(csDestroying) ? QString() : QStringLiteral(" (alive)"));
    }
    // Not owned: it is only read and reset, never freed here.
    TComponent* Buddy = nullptr;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override
    {
        // The base handling runs first, so whatever TComponent does on a notification still
        // happens.
        TComponent::Notification(AComponent, Operation);
        // Only the removal of the very component held in Buddy clears it; removals of other
        // components leave Buddy as it was.
        if (Operation == opRemove && AComponent == Buddy)
            Buddy = nullptr;
    }

private:
    // Borrowed; a null log turns logging off.
    QStringList* FLog;
};

// Returns the message of an Exception thrown by Step, or "no error" when Step returns normally;
// exceptions of other types pass on to the test.
template <typename F>
static std::string ErrorOf(F&& Step)
{
    try {
        Step();
    } catch (const Exception& E) {
        return E.Message();
    }
    return "no error";
}

// The valid names start with a letter or underscore and go on with letters, digits or underscores;
// the invalid ones start with a digit or hold a space, a dot or letters outside ASCII. A clash
// with another name under the same owner counts even when only the case differs.
TEST(Classes, ComponentNamesAreIdentifiersUniqueWithoutRegardToCase)
{
    TComponent Owner(nullptr);
    auto* A = new TComponent(&Owner);
    auto* B = new TComponent(&Owner);
    // The empty name is accepted, so a component may stay unnamed.
    for (const char* Valid : {"Button1", "_x", "a_1", ""})
        EXPECT_NO_THROW(A->SetName(Valid)) << Valid;
    // "Füße" is refused, so letters outside ASCII do not count as name characters.
    const std::pair<const char*, const char*> Invalid[] = {
        {"1a", "'1a' is not a valid component name"},
        {"a b", "'a b' is not a valid component name"},
        {"a.b", "'a.b' is not a valid component name"},
        {"Füße", "'Füße' is not a valid component name"},
    };
    // The error text quotes the refused name exactly as it was given.
    for (const auto& [Name, Message] : Invalid)
        EXPECT_EQ(ErrorOf([&] { A->SetName(QString::fromUtf8(Name)); }), Message);

    A->SetName("Button1");
    // "BUTTON1" differs from A's "Button1" only in case, and that is enough to clash.
    EXPECT_EQ(ErrorOf([&] { B->SetName("BUTTON1"); }), "A component named BUTTON1 already exists");
    EXPECT_EQ(B->Name(), "");
    A->SetName("BUTTON1"); // its own name in other letters
    // A component's own current name is left out of the clash check, so only its letter case
    // changes.
    EXPECT_EQ(A->Name(), "BUTTON1");
    // A component that joins an owner brings its name under the same rule.
    TComponent Stray(nullptr);
    Stray.SetName("button1");
    // Joining an owner checks Stray's name against the owner's components, and the same message as
    // SetName comes back.
    EXPECT_EQ(ErrorOf([&] { Owner.InsertComponent(&Stray); }),
              "A component named button1 already exists");
    // The refused insertion leaves Stray without an owner, so it is still freed only as the stack
    // object it is.
    EXPECT_EQ(Stray.Owner(), nullptr);
}

// Owned components keep the order in which they were created. Name lookup ignores case. Freeing
// one removes it from the list and tells the others. Freeing the owner frees its components from
// the end of the list.
TEST(Classes, OwnerKeepsOrderFindsByNameAndFreesNewestFirst)
{
    QStringList Log;
    // Heap-allocated so the test can delete it and watch its components go with it.
    auto* Owner = new TComponent(nullptr);
    QList<TClsWatcher*> Owned;
    for (const char* Name : {"First", "Second", "Third"}) {
        // Constructing with Owner appends each watcher to Owner's list, which gives First, Second
        // and Third the indices 0, 1 and 2.
        Owned << new TClsWatcher(Owner, &Log);
        Owned.last()->SetName(Name);
    }
    ASSERT_EQ(Owner->ComponentCount(), 3);
    for (int I = 0; I < 3; ++I) {
        EXPECT_EQ(Owner->Components(I), Owned[I]);
        EXPECT_EQ(Owned[I]->ComponentIndex(), I);
        EXPECT_EQ(Owned[I]->Owner(), Owner);
    }
    // "sECOND" finds "Second": lookup ignores case.
    EXPECT_EQ(Owner->FindComponent("sECOND"), Owned[1]);
    EXPECT_EQ(Owner->FindComponent("Fourth"), nullptr);
    // Index 3 is one past the end; it throws instead of returning null.
    EXPECT_THROW(Owner->Components(3), EListError);

    // Freed by someone else: it leaves the list, and a sibling that refers to it hears of it.
    Owned[0]->Buddy = Owned[1];
    // Deleting an owned component directly takes it off Owner's list (3 to 2). It also sends
    // opRemove to its siblings, which is how Owned[0]->Buddy gets cleared.
    delete Owned[1];
    EXPECT_EQ(Owner->ComponentCount(), 2);
    EXPECT_EQ(Owner->FindComponent("Second"), nullptr);
    EXPECT_EQ(Owned[0]->Buddy, nullptr);

    // A component elsewhere asks to be told.
    TClsWatcher Outsider(nullptr, nullptr);
    // Outsider has no owner and is no sibling, so it would hear nothing of Owned[2] without the
    // FreeNotification call below.
    Outsider.Buddy = Owned[2];
    Owned[2]->FreeNotification(&Outsider);

    // Only the entries made while Owner is freed are kept.
    Log.clear();
    delete Owner;
    // Second is already gone. Of the two left, Third (now index 1) goes before First (index 0), so
    // owned components are freed from the end of the list.
    EXPECT_EQ(Log.join('|'), "free Third|free First");
    // Owned[2]'s destruction reached Outsider because it had registered through FreeNotification.
    EXPECT_EQ(Outsider.Buddy, nullptr);
}

// Collection item holding one integer; setting it reports the change to its collection.
class TClsItem : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(int Value READ Value WRITE SetValue)
public:
    // The constructor takes the collection and is Q_INVOKABLE, so a collection given
    // TClsItem::staticMetaObject can create items of this class.
    Q_INVOKABLE explicit TClsItem(TCollection* Collection) : TCollectionItem(Collection) {}
    int Value() const { return FValue; }
    void SetValue(int V)
    {
        FValue = V;
        Changed(false);
    }
    void Assign(const TPersistent* Source) override
    {
        // Only another TClsItem gives its Value; any other source is left to the base Assign.
        if (const auto* Other = qobject_cast<const TClsItem*>(Source))
            SetValue(Other->Value());
        else
            TCollectionItem::Assign(Source);
    }

private:
    int FValue = 0;
};

// Owned collection whose items are made from TClsItem's meta object; it records every Update
// argument instead of passing it on.
class TClsCollection : public TOwnedCollection {
    Q_OBJECT
public:
    explicit TClsCollection(TPersistent* Owner)
        : TOwnedCollection(Owner, &TClsItem::staticMetaObject) {}
    // The downcast relies on every item here being made from TClsItem's meta object, as the
    // constructor arranges.
    TClsItem* Item(int I) const { return static_cast<TClsItem*>(Items(I)); }
    QList<TCollectionItem*> Updates;

protected:
    // A null entry stands for a change to the whole collection, as at the end of an update.
    void Update(TCollectionItem* Item) override { Updates << Item; }
};

// The same checks run on two collections: one gets its item class from a meta object, the other
// from an ItemFactory.
TEST(Classes, CollectionsAddDeleteClearAndReportUpdates)
{
    TComponent Owner(nullptr);
    TClsCollection ByClass(&Owner);
    TOwnedCollection ByFactory(&Owner, TCollection::ItemFactory<TClsItem>());
    for (TCollection* C : std::initializer_list<TCollection*>{&ByClass, &ByFactory}) {
        for (int I = 0; I < 3; ++I)
            static_cast<TClsItem*>(C->Add())->SetValue(I * 10);
        ASSERT_EQ(C->Count(), 3);
        EXPECT_STREQ(C->Items(2)->metaObject()->className(), "TClsItem");
        EXPECT_EQ(C->Items(1)->Index(), 1);
        EXPECT_EQ(C->Items(1)->Collection(), C);
        EXPECT_EQ(C->Items(1)->GetOwner(), C);
        EXPECT_EQ(C->GetOwner(), &Owner);
        // Deleting index 0 moves the others down, so index 0 now holds the item with 10.
        C->Delete(0);
        ASSERT_EQ(C->Count(), 2);
        EXPECT_EQ(static_cast<TClsItem*>(C->Items(0))->Value(), 10);
        delete C->Items(1); // an item freed directly leaves its collection
        EXPECT_EQ(C->Count(), 1);
        // After the direct delete only index 0 is left, and the message names the index asked for.
        EXPECT_EQ(ErrorOf([&] { C->Items(1); }), "List index out of bounds (1)");
        C->Clear();
        EXPECT_EQ(C->Count(), 0);
    }

    // Changes inside an update are reported once, for the whole collection, at its end.
    ByClass.Updates.clear();
    // While an update is open, items report no changes.
    ByClass.BeginUpdate();
    ByClass.Add();
    ByClass.Add();
    ByClass.Item(0)->SetValue(5);
    EXPECT_TRUE(ByClass.Updates.isEmpty());
    ByClass.EndUpdate();
    // Two Adds and one SetValue together give a single Update(nullptr), for the whole collection.
    EXPECT_EQ(ByClass.Updates, QList<TCollectionItem*>{nullptr});
    ByClass.Updates.clear();
    ByClass.Item(1)->SetValue(7);
    EXPECT_EQ(ByClass.Updates, QList<TCollectionItem*>{ByClass.Item(1)});

    // Moving item 1 to index 0 swaps the two items, so the one holding 7 now comes first.
    ByClass.Item(1)->SetIndex(0);
    EXPECT_EQ(ByClass.Item(0)->Value(), 7);
    TClsCollection Copy(&Owner);
    // Copy starts with one item, so the count of 2 after Assign shows that Assign replaces the
    // items instead of appending. TClsItem::Assign carries the values 7 and 5 across in order.
    Copy.Add();
    Copy.Assign(&ByClass);
    ASSERT_EQ(Copy.Count(), 2);
    EXPECT_EQ(Copy.Item(0)->Value(), 7);
    EXPECT_EQ(Copy.Item(1)->Value(), 5);
}

// Text puts CR LF after every line, the last one included; SetText splits at CR LF, at LF or at a
// lone CR.
TEST(Classes, StringListTextJoinsWithCrLfAndSplitsAtAnyLineBreak)
{
    TStringList List;
    List.Add("ab");
    List.Add("");
    List.Add("cd");
    // Three lines: "ab", an empty line that adds CR LF alone, and "cd".
    EXPECT_EQ(List.Text(), "ab\r\n\r\ncd\r\n");

    // A line break at the end adds no empty line, "\r\n" alone is one empty line, and "" gives no
    // lines at all.
    const std::pair<const char*, QStringList> Cases[] = {
        {"a\r\nb", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\rb\r\n", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"\r\n", {""}},
        {"", {}},
    };
    for (const auto& [Text, Lines] : Cases) {
        List.SetText(Text);
        EXPECT_EQ(List.List(), Lines) << Text;
    }
    // The text of a list gives the same lines back.
    TStringList Copy;
    List.SetText("x\n\ny");
    // "x\n\ny" gives three lines. Its Text is "x\r\n\r\ny\r\n", which splits back into the same
    // three.
    Copy.SetText(List.Text());
    EXPECT_TRUE(Copy.Equals(&List));

    // Name and value split at the first '=', so "Name=Value=2" has the name "Name" and the value
    // "Value=2".
    List.SetText("Name=Value=2\nPlain");
    EXPECT_EQ(List.Names(0), "Name");
    EXPECT_EQ(List.ValueFromIndex(0), "Value=2");
    // Lookup by name ignores case.
    EXPECT_EQ(List.Values("NAME"), "Value=2");
    // A line without '=' has an empty name, and IndexOf finds it by its whole text, again ignoring
    // case.
    EXPECT_EQ(List.Names(1), "");
    EXPECT_EQ(List.IndexOf("plain"), 1);
    // Index 2 is past the two lines.
    EXPECT_THROW(List.Strings(2), EListError);
}

// Each change outside an update fires OnChange once. Inside BeginUpdate and EndUpdate, all changes
// fire once, at the end, with the list as sender.
TEST(Classes, StringListReportsChangesOncePerUpdate)
{
    TStringList List;
    QList<QObject*> Changes;
    QObject::connect(&List, &TStringList::OnChange, [&](TObject* Sender) { Changes << Sender; });
    List.Add("a");
    EXPECT_EQ(Changes.count(), 1);
    // SetText replaces three lines at once and still counts as a single change.
    List.SetText("x\ny\nz");
    EXPECT_EQ(Changes.count(), 2);
    List.BeginUpdate();
    List.Delete(0);
    List.Add("w");
    EXPECT_EQ(Changes.count(), 2);
    // The Delete and the Add made during the update give one notice.
    List.EndUpdate();
    EXPECT_EQ(Changes.count(), 3);
    EXPECT_EQ(Changes.last(), &List);
}

// Clicked is Q_INVOKABLE so that it can be called by name, which is what TNotifyEvent::Bind is
// given.
class TClsHandlers : public QObject {
    Q_OBJECT
public:
    QStringList Calls;
    Q_INVOKABLE void Clicked(TObject* Sender) { Calls << Sender->objectName(); }
};

// An event may be empty, hold a lambda, or be bound to an object's method by name or by member
// pointer. A copy of a bound event stops calling anything once its object is deleted.
TEST(Classes, EventsCallCodeOrBoundMethods)
{
    TNotifyEvent Empty;
    EXPECT_FALSE(Empty.Assigned());
    Empty(nullptr); // calls nothing

    QObject Sender;
    Sender.setObjectName("sender");
    QStringList Calls;
    // A lambda is called directly and has no object or method name behind it.
    TNotifyEvent Code = [&](TObject* S) { Calls << S->objectName(); };
    Code(&Sender);
    EXPECT_EQ(Calls, QStringList{"sender"});
    EXPECT_FALSE(Code.Method().Assigned());

    auto* Handlers = new TClsHandlers;
    const TNotifyEvent Bound = TNotifyEvent::Bind(Handlers, "Clicked");
    const TNotifyEvent Copy = Bound;
    Copy(&Sender);
    EXPECT_EQ(Handlers->Calls, QStringList{"sender"});
    EXPECT_EQ(Copy.Method().Data, Handlers);
    EXPECT_EQ(Copy.Method().Name, "Clicked");
    // The member-pointer form reaches the same handler, so a second "sender" is logged.
    const TNotifyEvent Direct(Handlers, &TClsHandlers::Clicked);
    Direct(&Sender);
    EXPECT_EQ(Handlers->Calls, (QStringList{"sender", "sender"}));
    // The copy still counts as assigned after this, but calling it no longer reaches the deleted
    // object.
    delete Handlers;
    EXPECT_TRUE(Copy.Assigned());
    Copy(&Sender); // its object is gone: nothing is called
    // The object pointer in the binding reads null once its object has been deleted.
    EXPECT_EQ(Copy.Method().Data, nullptr);
}

#include "ClassesTest.moc"

// The Classes unit's string lists: TStrings and TStringList.
#include "Classes.h"

#include <algorithm>

#include "Consts.h"

void TStrings::Put(int Index, const QString& S)
{
    // Replaces the string by deleting and then inserting inside one update bracket, so listeners
    // get one change report rather than two. TStringList overrides this with an in-place
    // assignment.
    BeginUpdate();
    Delete(Index);
    Insert(Index, S);
    EndUpdate();
}

int TStrings::Add(const QString& S)
{
    // Count() is the one index past the last that Insert accepts, so this appends and returns
    // where the string landed.
    const int Index = Count();
    Insert(Index, S);
    return Index;
}

void TStrings::AddStrings(const TStrings* Strings)
{
    // A null source adds nothing and sends no change report.
    if (Strings == nullptr)
        return;
    BeginUpdate();
    const int N = Strings->Count();
    for (int I = 0; I < N; ++I)
        Add(Strings->Strings(I));
    EndUpdate();
}

void TStrings::AddStrings(const QStringList& Strings)
{
    BeginUpdate();
    for (const QString& S : Strings)
        Add(S);
    EndUpdate();
}

int TStrings::IndexOf(const QString& S) const
{
    // Matching ignores case, so if both "Abc" and "ABC" are present the first one's index is
    // returned. The result is -1 when nothing matches.
    const int N = Count();
    for (int I = 0; I < N; ++I)
        if (Strings(I).compare(S, Qt::CaseInsensitive) == 0)
            return I;
    return -1;
}

QString TStrings::Text() const
{
    QString Result;
    const int N = Count();
    // Every line, the last included, ends with CR LF. Lines "a" and "b" give "a\r\nb\r\n", and an
    // empty list gives an empty string.
    for (int I = 0; I < N; ++I) {
        Result += Strings(I);
        Result += QStringLiteral("\r\n");
    }
    return Result;
}

namespace {
// Breaks at CR, at LF or at a CR LF pair, which counts as one break, and a final break adds no
// empty line. So "a\r\nb\r\n" gives "a","b", while "a\n\nb" gives "a","","b".
QStringList SplitLines(const QString& Value)
{
    QStringList Lines;
    qsizetype Start = 0;
    const qsizetype N = Value.size();
    qsizetype I = 0;
    while (I < N) {
        const QChar C = Value.at(I);
        if (C == QLatin1Char('\r') || C == QLatin1Char('\n')) {
            Lines << Value.mid(Start, I - Start);
            // Steps over the LF of a CR LF pair so that it does not close a second, empty line.
            if (C == QLatin1Char('\r') && I + 1 < N && Value.at(I + 1) == QLatin1Char('\n'))
                ++I;
            Start = ++I;
        } else {
            ++I;
        }
    }
    // Text after the last break has no terminator of its own. When the text ends in a break, Start
    // equals N and nothing is added.
    if (Start < N)
        Lines << Value.mid(Start);
    return Lines;
}
} // namespace

void TStrings::SetText(const QString& Value)
{
    SetLines(SplitLines(Value));
}

void TStrings::SetLines(const QStringList& Lines)
{
    BeginUpdate();
    // The catch ends the update before rethrowing, so a failing Clear or Add cannot leave the
    // update count raised and change reports held back.
    try {
        Clear();
        AddStrings(Lines);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

QStringList TStrings::ToStringList() const
{
    QStringList Result;
    const int N = Count();
    for (int I = 0; I < N; ++I)
        Result << Strings(I);
    return Result;
}

QString TStrings::Names(int Index) const
{
    const QString S = Strings(Index);
    // Only the first '=' splits, so "a=b=c" has name "a" and value "b=c". A line without '=' has
    // an empty name and value.
    const qsizetype P = S.indexOf(QLatin1Char('='));
    return P < 0 ? QString() : S.left(P);
}

QString TStrings::ValueFromIndex(int Index) const
{
    const QString S = Strings(Index);
    const qsizetype P = S.indexOf(QLatin1Char('='));
    return P < 0 ? QString() : S.mid(P + 1);
}

int TStrings::IndexOfName(const QString& Name) const
{
    const int N = Count();
    for (int I = 0; I < N; ++I) {
        const QString S = Strings(I);
        const qsizetype P = S.indexOf(QLatin1Char('='));
        // A line without '=' never matches, even for an empty Name, while a line "=x" matches an
        // empty Name.
        if (P >= 0 && S.left(P).compare(Name, Qt::CaseInsensitive) == 0)
            return I;
    }
    return -1;
}

QString TStrings::Values(const QString& Name) const
{
    const int I = IndexOfName(Name);
    return I < 0 ? QString() : ValueFromIndex(I);
}

void TStrings::BeginUpdate()
{
    // Among nested calls, only the first reports the start of an update. EndUpdate reports the end
    // once the count is back at zero, and an extra EndUpdate at zero does nothing.
    if (FUpdateCount++ == 0)
        SetUpdateState(true);
}

void TStrings::EndUpdate()
{
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        SetUpdateState(false);
}

bool TStrings::Equals(const TStrings* Other) const
{
    // Unlike IndexOf, this comparison is case-sensitive.
    if (Other == nullptr || Other->Count() != Count())
        return false;
    for (int I = 0; I < Count(); ++I)
        if (Strings(I) != Other->Strings(I))
            return false;
    return true;
}

void TStrings::Assign(const TPersistent* Source)
{
    if (const auto* Other = qobject_cast<const TStrings*>(Source)) {
        // Assigning a list to itself returns with no change report.
        if (Other == this)
            return;
        SetLines(Other->ToStringList());
        return;
    }
    TPersistent::Assign(Source);
}

bool TStrings::AssignTo(TPersistent* Dest) const
{
    if (auto* Other = qobject_cast<TStrings*>(Dest)) {
        // Hands the copy to the destination's own Assign; any destination that is not a string
        // list makes this return false.
        Other->Assign(this);
        return true;
    }
    return false;
}

bool TStrings::ReadDefinedProperty(const QString& Name, const QVariant& Value)
{
    // Only a property named Strings, in any case, whose value converts to a string list is taken.
    // Anything else returns false for the caller to handle.
    if (Name.compare(QLatin1String("Strings"), Qt::CaseInsensitive) != 0 ||
        !Value.canConvert<QStringList>())
        return false;
    SetLines(Value.toStringList());
    return true;
}

TStringList::TStringList(const QStringList& Lines, QObject* Parent) : TStrings(Parent), FList(Lines)
{
}

void TStringList::CheckIndex(int Index, int Limit) const
{
    // Limit is the highest index allowed: Count()-1 for reading, replacing and deleting, and
    // Count() for inserting. So an empty list accepts only Insert at 0.
    if (Index < 0 || Index > Limit)
        throw EListError(Format(Consts::SListIndexError, Index));
}

QString TStringList::Strings(int Index) const
{
    CheckIndex(Index, Count() - 1);
    return FList.at(Index);
}

void TStringList::Put(int Index, const QString& S)
{
    CheckIndex(Index, Count() - 1);
    // Changing and Changed bracket the edit and stay silent while an update is open.
    Changing();
    FList[Index] = S;
    Changed();
}

void TStringList::Insert(int Index, const QString& S)
{
    CheckIndex(Index, Count());
    Changing();
    FList.insert(Index, S);
    Changed();
}

void TStringList::Delete(int Index)
{
    CheckIndex(Index, Count() - 1);
    Changing();
    FList.removeAt(Index);
    Changed();
}

void TStringList::Clear()
{
    // Clearing an already empty list sends no change report.
    if (FList.isEmpty())
        return;
    Changing();
    FList.clear();
    Changed();
}

void TStringList::SetText(const QString& Value)
{
    // One change report for the whole text.
    BeginUpdate();
    // Fills the list straight from SplitLines instead of through Clear and Add, so no per-line
    // reports are sent and only the update bracket reports.
    try {
        FList.clear();
        FList = SplitLines(Value);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStringList::SetUpdateState(bool Updating)
{
    // The update count already stands at its new value here.
    if (Updating)
        emit OnChanging(this);
    else
        emit OnChange(this);
}

void TStringList::Changing()
{
    // Outside an update, each edit reports on its own. Inside one, SetUpdateState has already sent
    // OnChanging for the whole batch.
    if (UpdateCount() == 0)
        emit OnChanging(this);
}

void TStringList::Changed()
{
    if (UpdateCount() == 0)
        emit OnChange(this);
}

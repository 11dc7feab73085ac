/*
 * Reads and updates INI files so that lines it does not change go back to disk with their own
 * bytes and line breaks. TIniText keeps the file's bytes and records each line only as a start
 * offset and a flag byte (line break, kind, single-byte text, removed, followed). New and
 * rewritten lines live in a separate buffer, added lines join the text order through groups kept
 * after an original line or at the end, and removals are flags, so ToBytes rebuilds the file by
 * walking that order. Sections are found through an open-addressed hash table of their first
 * headers, and names compare without regard to case. TIniFile reads the text on first use, applies
 * each change and writes the result at once (or at EndUpdate when an update is open), through a
 * temporary file renamed over the old one or by rewriting the file in place.
 */
#include "IniFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <limits>
#include <new>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CodePages.h"
#include "Consts.h"

namespace {
// Only space and tab count as blanks; other white space stays part of names and values.
bool IsBlank(QChar C) { return C == QLatin1Char(' ') || C == QLatin1Char('\t'); }

QString TrimBlanks(const QString& S)
{
    qsizetype B = 0;
    qsizetype E = S.size();
    while (B < E && IsBlank(S.at(B)))
        ++B;
    while (E > B && IsBlank(S.at(E - 1)))
        --E;
    return S.mid(B, E - B);
}

// A lone double quote is not a quoted value: it takes at least two characters with a quote at each
// end.
bool IsQuoted(const QString& S)
{
    return S.size() >= 2 && S.front() == QLatin1Char('"') && S.back() == QLatin1Char('"');
}

// A value as it stands after "=": blanks at the ends go, then one pair of double quotes.
QString DecodeValue(const QString& Raw)
{
    // Example: '  "a b" ' gives 'a b', and '""x""' gives '"x"' because only the outer pair goes.
    const QString V = TrimBlanks(Raw);
    return IsQuoted(V) ? V.mid(1, V.size() - 2) : V;
}

// A line break would end the entry and start another line of the file.
QString OneLine(const QString& S)
{
    QString R = S;
    // CR LF is replaced first, so a Windows line break becomes one space and not two.
    R.replace(QLatin1String("\r\n"), QLatin1String(" "));
    R.replace(QLatin1Char('\r'), QLatin1Char(' '));
    R.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return R;
}

QString EncodeValue(const QString& Value)
{
    const QString V = OneLine(Value);
    // Quoted whenever reading back would otherwise change the value: ' a' is written '" a"', and
    // '"x"' is written '""x""', so DecodeValue returns exactly Value.
    if (TrimBlanks(V) != V || IsQuoted(V))
        return QLatin1Char('"') + V + QLatin1Char('"');
    return V;
}

QString Windows1252(QByteArrayView Bytes)
{
    // Bytes below 128 stand for themselves; higher ones are looked up in the CodePageHigh(0)
    // table, indexed by the byte minus 128.
    const char16_t* High = CodePageHigh(0);
    QString R;
    R.reserve(Bytes.size());
    for (const char C : Bytes) {
        const auto B = static_cast<unsigned char>(C);
        R += QChar(B < 128 ? char16_t(B) : High[B - 128]);
    }
    return R;
}

// Case folding lowers ASCII letters, which is what lets HashName and SameName treat a name's byte
// form and text form alike.
QString Fold(const QString& Name) { return Name.toCaseFolded(); }

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsUtf8(QByteArrayView Bytes)
{
    const auto* P = reinterpret_cast<const unsigned char*>(Bytes.data());
    const auto* E = P + Bytes.size();
    while (P < E) {
        const unsigned char C = *P;
        if (C < 0x80) {
            ++P;
            continue;
        }
        // Need is the count of continuation bytes; Lo and Hi bound the first of them, narrowed for
        // lead bytes whose full range would allow an overlong form, a surrogate or a value past
        // U+10FFFF.
        int Need;
        unsigned char Lo = 0x80, Hi = 0xBF;
        // C0 and C1 are left out because every two-byte form starting with them encodes a value
        // below 0x80.
        if (C >= 0xC2 && C <= 0xDF) {
            Need = 1;
        } else if (C >= 0xE0 && C <= 0xEF) {
            Need = 2;
            // E0 needs A0 or more to reach U+0800; ED stops at 9F, which keeps out U+D800 to
            // U+DFFF.
            if (C == 0xE0)
                Lo = 0xA0;
            else if (C == 0xED)
                Hi = 0x9F;
        } else if (C >= 0xF0 && C <= 0xF4) {
            Need = 3;
            // F0 needs 90 or more to reach U+10000, F4 stops at 8F to cap the value at U+10FFFF,
            // and F5 and above fall to the else.
            if (C == 0xF0)
                Lo = 0x90;
            else if (C == 0xF4)
                Hi = 0x8F;
        } else {
            return false;
        }
        // A sequence cut short by the end fails: E3 81 at the end has Need 2 but only one byte
        // after the lead.
        if (E - P <= Need)
            return false;
        if (P[1] < Lo || P[1] > Hi)
            return false;
        for (int I = 2; I <= Need; ++I)
            if (P[I] < 0x80 || P[I] > 0xBF)
                return false;
        P += Need + 1;
    }
    return true;
}

// ASCII lines read the same in UTF-8 and in the single-byte decoding, so callers use this to keep
// to a byte-level path.
bool IsAscii(QByteArrayView Bytes)
{
    for (const char C : Bytes)
        if (static_cast<unsigned char>(C) >= 0x80)
            return false;
    return true;
}

bool IsBlankByte(char C) { return C == ' ' || C == '\t'; }

QByteArrayView TrimBlankBytes(QByteArrayView V)
{
    qsizetype B = 0;
    qsizetype E = V.size();
    while (B < E && IsBlankByte(V[B]))
        ++B;
    while (E > B && IsBlankByte(V[E - 1]))
        --E;
    return V.sliced(B, E - B);
}

// Lowers only A to Z, the byte counterpart of Fold for names made wholly of ASCII.
char LowerAscii(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; }

// The locale's numbers without group separators, which would make a written number unreadable.
QLocale NumberLocale()
{
    // QLocale() is the default locale, so reading and writing use its decimal separator;
    // RejectGroupSeparator makes '1,000.5' fail in a locale that groups with commas rather than
    // read as 1000.5.
    QLocale L;
    L.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return L;
}

// Takes an optional sign, then decimal digits, or hexadecimal after '$' or '0x'; only ASCII digits
// count. ' 42 ' gives 42, '+$10' gives 16 and '-$1' gives -1, while '$-1' and '1e3' give nullopt.
std::optional<int> ParseInteger(const QString& Text)
{
    QString S = Text.trimmed();
    bool Negative = false;
    if (S.startsWith(QLatin1Char('-')) || S.startsWith(QLatin1Char('+'))) {
        Negative = S.front() == QLatin1Char('-');
        S.remove(0, 1);
    }
    if (S.isEmpty())
        return std::nullopt;
    int Base = 10;
    if (S.startsWith(QLatin1Char('$'))) {
        Base = 16;
        S.remove(0, 1);
    } else if (S.startsWith(QLatin1String("0x")) || S.startsWith(QLatin1String("0X"))) {
        Base = 16;
        S.remove(0, 2);
    }
    // An empty digit string, such as '-' or '$' alone, fails here, as does one longer than any
    // 32-bit number needs.
    if (S.isEmpty() || S.size() > 20)
        return std::nullopt;
    qulonglong Magnitude = 0;
    for (const QChar C : S) {
        const int Digit = C.isDigit() && C.unicode() < 128 ? C.unicode() - '0'
                          : Base == 16 && C.unicode() >= 'a' && C.unicode() <= 'f' ? C.unicode() - 'a' + 10
                          : Base == 16 && C.unicode() >= 'A' && C.unicode() <= 'F' ? C.unicode() - 'A' + 10
                                                                                 : -1;
        if (Digit < 0)
            return std::nullopt;
        Magnitude = Magnitude * Base + Digit;
        // Checked after each digit, so at most 0xFFFFFFFF * 16 + 15 is ever computed, well inside
        // 64 bits.
        if (Magnitude > 0xFFFFFFFFULL)
            return std::nullopt;
    }
    qlonglong Value;
    if (Base == 16) {
        // Eight hexadecimal digits are the 32 bits of the number: $80000008 is -2147483640.
        Value = static_cast<std::int32_t>(static_cast<std::uint32_t>(Magnitude));
    } else {
        // Decimal keeps its full magnitude: 2147483648 fails the range test below, while
        // -2147483648 becomes the int minimum.
        Value = static_cast<qlonglong>(Magnitude);
    }
    // The sign applies after the hexadecimal reinterpretation: '-$80000000' is -(-2147483648),
    // which is out of range and fails.
    if (Negative)
        Value = -Value;
    if (Value < std::numeric_limits<std::int32_t>::min() || Value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<int>(Value);
}
// pwrite from offset 0 makes the descriptor's own position irrelevant; a call cut off by a signal
// is retried, a short write continues where it stopped, and a write of nothing counts as failure
// so the loop cannot spin.
bool WriteAllAt(int Fd, const QByteArray& Bytes)
{
    qsizetype Done = 0;
    while (Done < Bytes.size()) {
        const ssize_t N = ::pwrite(Fd, Bytes.constData() + Done, static_cast<size_t>(Bytes.size() - Done), Done);
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0)
            return false;
        Done += N;
    }
    return true;
}

// Rewrites the file in place. Its room is claimed before anything is overwritten, so that a
// full disk leaves the old text whole.
bool RewriteInPlace(const QByteArray& Native, const QByteArray& Bytes)
{
    // Without O_TRUNC the old bytes stay until overwritten; O_NONBLOCK and O_NOCTTY keep the open
    // from waiting on a FIFO or taking a terminal.
    const int Fd = ::open(Native.constData(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (Fd < 0)
        return false;
    struct stat St {};
    // Checked again on the open descriptor, since the path may name something other than what
    // WriteFileBytes saw.
    bool Ok = ::fstat(Fd, &St) == 0 && S_ISREG(St.st_mode);
    if (Ok && Bytes.size() > St.st_size) {
        // Only growth needs room; EOPNOTSUPP and EINVAL mean a file system that cannot reserve
        // space, and the write goes ahead without it.
        const int R = ::posix_fallocate(Fd, 0, Bytes.size());
        Ok = R == 0 || R == EOPNOTSUPP || R == EINVAL;
    }
    // ftruncate cuts off the old tail when the new text is shorter; fsync puts the result on disk
    // before success is reported.
    Ok = Ok && WriteAllAt(Fd, Bytes) && ::ftruncate(Fd, Bytes.size()) == 0 && ::fsync(Fd) == 0;
    // close runs in every case, and its failure alone fails the rewrite.
    return ::close(Fd) == 0 && Ok;
}

enum class TReplace { Done, Failed, InPlace };

// Writes Bytes to a new file beside Native and renames it over Native; the new file takes the
// old one's owner, group and mode (Old), or the mode a new file gets.
TReplace ReplaceFile(const QByteArray& Native, const QByteArray& Bytes, const struct stat* Old)
{
    // The temporary file sits in the same folder so the rename stays on one file system: 'a.ini'
    // uses '.', '/a.ini' uses '/', and 'cfg/a.ini' gets 'cfg/.a.ini.XXXXXX'.
    const qsizetype Slash = Native.lastIndexOf('/');
    const QByteArray Folder = Slash < 0 ? QByteArray(".") : Slash == 0 ? QByteArray("/") : Native.left(Slash);
    QByteArray Temp = Folder + "/." + Native.mid(Slash + 1) + ".XXXXXX";
    // mkostemp replaces the six X's with a fresh name and creates that file exclusively.
    const int Fd = ::mkostemp(Temp.data(), O_CLOEXEC);
    if (Fd < 0)
        return Old != nullptr ? TReplace::InPlace : TReplace::Failed;
    TReplace Result = TReplace::Failed;
    bool Ok = WriteAllAt(Fd, Bytes);
    // fchown is tried only when the owner or group differs from the process's effective ones,
    // which a new file already has.
    if (Ok && Old != nullptr && (Old->st_uid != ::geteuid() || Old->st_gid != ::getegid())
        && ::fchown(Fd, Old->st_uid, Old->st_gid) != 0) {
        // A file of another owner keeps its owner by being written where it is.
        Ok = false;
        Result = TReplace::InPlace;
    }
    if (Ok) {
        mode_t Mode;
        if (Old != nullptr) {
            Mode = Old->st_mode & 07777;
        } else {
            // umask can only be read by setting it, so it is set to 0 and put straight back; a
            // mask of 022 gives the new file 0644.
            const mode_t Mask = ::umask(0);
            ::umask(Mask);
            Mode = 0666 & ~Mask;
        }
        // The temporary file's bytes reach the disk before the rename, so the name never points at
        // a file whose data is still unwritten.
        Ok = ::fchmod(Fd, Mode) == 0 && ::fsync(Fd) == 0;
    }
    Ok = ::close(Fd) == 0 && Ok;
    // A failed rename, like any earlier failure, removes the temporary file; Result is InPlace
    // only when the owner could not be given.
    if (Ok && ::rename(Temp.constData(), Native.constData()) == 0) {
        // The rename itself reaches the disk with the folder.
        const int Dir = ::open(Folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (Dir >= 0) {
            ::fsync(Dir);
            ::close(Dir);
        }
        return TReplace::Done;
    }
    ::unlink(Temp.constData());
    return Result;
}

// Puts Bytes into the file at Path, which is replaced whole or, where it must keep what it is
// (further hard links, an owner that cannot be given to a new file, a folder that takes no new
// file), rewritten in place.
bool WriteFileBytes(const QString& Path, const QByteArray& Bytes)
{
    // A link is followed: the file it names is the one written.
    const QString Target = QFileInfo(Path).isSymLink() && !QFileInfo(Path).canonicalFilePath().isEmpty()
                               ? QFileInfo(Path).canonicalFilePath()
                               : Path;
    // The name in the file system's encoding, as the POSIX calls below take it.
    const QByteArray Native = QFile::encodeName(Target);
    struct stat Old {};
    const bool Exists = ::stat(Native.constData(), &Old) == 0;
    // A folder, device or FIFO at that path is never written.
    if (Exists && !S_ISREG(Old.st_mode))
        return false;
    // Renaming a new file over a name with further hard links would split it from the others,
    // which would keep the old text.
    if (Exists && Old.st_nlink > 1)
        return RewriteInPlace(Native, Bytes);
    switch (ReplaceFile(Native, Bytes, Exists ? &Old : nullptr)) {
    case TReplace::Done: return true;
    case TReplace::InPlace: return RewriteInPlace(Native, Bytes);
    case TReplace::Failed: break;
    }
    return false;
}
} // namespace

// ---------------------------------------------------------------------------------------------
TIniText::TIniText() = default;

// Lines are recorded as start offsets into the kept bytes with one flag byte each, and nothing is
// decoded until asked for. A final line break starts no further empty line, so 'a\nb\n' and 'a\nb'
// both have two lines, the last of the second marked EndNone.
TIniText TIniText::Parse(const QByteArray& Bytes)
{
    TIniText R;
    // Offsets are 31 bits; TIniFile reads far less than that.
    const qsizetype N = std::min<qsizetype>(Bytes.size(), qsizetype(InAdded) - 1);
    R.FBytes = N == Bytes.size() ? Bytes : Bytes.left(N);
    const char* D = R.FBytes.constData();
    qsizetype Pos = 0;
    if (R.FBytes.startsWith("\xEF\xBB\xBF")) {
        R.FBom = true;
        Pos = 3;
    }
    qsizetype Lines = 0;
    // Counting first lets both vectors be reserved once: a break is LF or a CR not followed by LF,
    // so CR LF counts once, and one more covers a last line without a break.
    for (qsizetype I = Pos; I < N; ++I)
        if (D[I] == '\n' || (D[I] == '\r' && (I + 1 >= N || D[I + 1] != '\n')))
            ++Lines;
    R.FBegin.reserve(static_cast<size_t>(Lines) + 1);
    R.FFlags.reserve(static_cast<size_t>(Lines) + 1);
    bool BreakSeen = false;
    while (Pos < N) {
        qsizetype End = Pos;
        while (End < N && D[End] != '\r' && D[End] != '\n')
            ++End;
        quint8 Flags = EndNone;
        qsizetype Next = End;
        if (End < N) {
            const bool CrLf = D[End] == '\r' && End + 1 < N && D[End + 1] == '\n';
            Flags = CrLf ? EndCrLf : D[End] == '\r' ? EndCr : EndLf;
            Next = End + (CrLf ? 2 : 1);
            if (!BreakSeen) {
                BreakSeen = true;
                // The file's first break is the one ToBytes writes after lines that have none of
                // their own, added lines included.
                R.FBreak = CrLf ? QByteArray("\r\n") : QByteArray("\n");
            }
        }
        const QByteArrayView Line(D + Pos, End - Pos);
        const QByteArrayView T = TrimBlankBytes(Line);
        // Section headers, "=" and comment marks are ASCII, and neither encoding uses ASCII bytes
        // for anything else, so the bytes tell a line's kind.
        if (T.startsWith('[') && T.indexOf(']') > 0)
            Flags |= KindHeader;
        else if (!T.isEmpty() && !T.startsWith(';') && !T.startsWith('#') && T.contains('='))
            Flags |= KindEntry;
        // The encoding is judged line by line, so a file that mixes UTF-8 lines and single-byte
        // lines has each decoded by its own kind.
        if (!IsAscii(Line) && !IsUtf8(Line))
            Flags |= FlagLatin;
        R.FBegin.push_back(static_cast<quint32>(Pos));
        R.FFlags.push_back(Flags);
        Pos = Next;
    }
    R.FOriginal = static_cast<quint32>(R.FBegin.size());
    // Headers are indexed in file order, so the table holds the first section of each name and
    // IndexSection passes over later duplicates.
    for (quint32 L = 0; L < R.FOriginal; ++L)
        if (R.Kind(L) == KindHeader)
            R.IndexSection(L);
    return R;
}

// The InAdded bit of the start offset says which buffer holds the line, and the line runs to its
// first CR or LF or to the buffer's end; added text always ends in '\n', so its lines stop there.
QByteArrayView TIniText::LineBytes(quint32 Line) const
{
    const quint32 B = FBegin[Line];
    const QByteArray& Src = (B & InAdded) != 0 ? FAdded : FBytes;
    const char* P = Src.constData() + (B & ~InAdded);
    const char* E = Src.constData() + Src.size();
    const char* Q = P;
    while (Q < E && *Q != '\r' && *Q != '\n')
        ++Q;
    return QByteArrayView(P, Q - P);
}

QString TIniText::LineText(quint32 Line) const
{
    const QByteArrayView B = LineBytes(Line);
    return (FFlags[Line] & FlagLatin) != 0 ? Windows1252(B) : QString::fromUtf8(B);
}

// An ASCII header keeps the byte span between '[' and the first ']', blanks trimmed, without
// decoding: '[ Main ] ; x' gives 'Main'. Other headers are decoded and folded.
TIniText::TName TIniText::HeaderName(quint32 Line) const
{
    TName R;
    const QByteArrayView B = LineBytes(Line);
    if ((FFlags[Line] & FlagLatin) == 0 && IsAscii(B)) {
        const QByteArrayView T = TrimBlankBytes(B);
        R.Ascii = TrimBlankBytes(T.sliced(1, T.indexOf(']') - 1));
        R.IsAscii = true;
        return R;
    }
    const QString T = TrimBlanks(LineText(Line));
    R.Folded = Fold(TrimBlanks(T.mid(1, T.indexOf(QLatin1Char(']')) - 1)));
    return R;
}

TIniText::TName TIniText::QueryName(const QString& Name)
{
    TName R;
    R.Folded = Fold(TrimBlanks(Name));
    return R;
}

// Bytes meet bytes ignoring ASCII case, folded text meets folded text, and a mixed pair is
// compared unit by unit with the ASCII side lowered; the byte form only ever holds ASCII, so every
// unit must match one byte.
bool TIniText::SameName(const TName& A, const TName& B)
{
    if (A.IsAscii && B.IsAscii) {
        if (A.Ascii.size() != B.Ascii.size())
            return false;
        for (qsizetype I = 0; I < A.Ascii.size(); ++I)
            if (LowerAscii(A.Ascii[I]) != LowerAscii(B.Ascii[I]))
                return false;
        return true;
    }
    if (!A.IsAscii && !B.IsAscii)
        return A.Folded == B.Folded;
    const TName& Ascii = A.IsAscii ? A : B;
    const QString& Text = A.IsAscii ? B.Folded : A.Folded;
    if (Text.size() != Ascii.Ascii.size())
        return false;
    for (qsizetype I = 0; I < Text.size(); ++I)
        if (Text.at(I).unicode() != static_cast<unsigned char>(LowerAscii(Ascii.Ascii[I])))
            return false;
    return true;
}

// Each unit feeds its low byte, then its high byte; an ASCII name feeds 0 as the high byte,
// exactly as its folded text would, so equal names hash alike.
quint32 TIniText::HashName(const TName& Name)
{
    // FNV-1a over the folded UTF-16 units, the same for both forms of a name.
    quint32 H = 2166136261u;
    auto Add = [&H](char16_t U) {
        H = (H ^ (U & 0xFF)) * 16777619u;
        H = (H ^ (U >> 8)) * 16777619u;
    };
    if (Name.IsAscii)
        for (const char C : Name.Ascii)
            Add(static_cast<unsigned char>(LowerAscii(C)));
    else
        for (const QChar C : Name.Folded)
            Add(C.unicode());
    return H;
}

// Linear probing in a power-of-two table kept at most half full, so every search meets an empty
// slot. Entries hold header line plus one, 0 meaning empty; the result is the slot of the name or
// the empty slot where it would go, and NoLine before any header was indexed.
quint32 TIniText::FindSlot(const TName& Name) const
{
    if (FTable.empty())
        return NoLine;
    const quint32 Mask = static_cast<quint32>(FTable.size()) - 1;
    for (quint32 I = HashName(Name) & Mask;; I = (I + 1) & Mask) {
        if (FTable[I] == 0 || SameName(HeaderName(FTable[I] - 1), Name))
            return I;
    }
}

void TIniText::IndexSection(quint32 Header)
{
    const TName Name = HeaderName(Header);
    // Growth comes before the insert: the first header makes a 16-slot table, and the ninth name
    // doubles it to 32.
    if (FTableUsed + 1 > FTable.size() / 2) {
        // Twice the size, every name placed anew.
        std::vector<quint32> Old(std::max<size_t>(16, FTable.size() * 2), 0);
        // After the swap FTable is the new zeroed table and Old the previous one, whose entries
        // are placed again.
        Old.swap(FTable);
        FTableUsed = 0;
        for (const quint32 E : Old)
            if (E != 0) {
                FTable[FindSlot(HeaderName(E - 1))] = E;
                ++FTableUsed;
            }
    }
    const quint32 Slot = FindSlot(Name);
    // A slot holding a live header means an earlier section of the same name stands for it, and
    // lookups ignore this later one.
    if (FTable[Slot] == 0) {
        FTable[Slot] = Header + 1;
        ++FTableUsed;
    } else if (Removed(FTable[Slot] - 1)) {
        // Every section of that name was erased: this one is now the first.
        FTable[Slot] = Header + 1;
    }
}

// The query is trimmed and folded, so '  MAIN ' finds '[main]'; a name whose indexed section was
// erased reads as absent.
quint32 TIniText::FindSection(const QString& Name) const
{
    const quint32 Slot = FindSlot(QueryName(Name));
    if (Slot == NoLine || FTable[Slot] == 0 || Removed(FTable[Slot] - 1))
        return NoLine;
    return FTable[Slot] - 1;
}

// A position is (Line, Slot): Slot -1 is the original line itself, Slot n the n-th line added
// after it in FAfter, and Line equal to FOriginal holds lines appended at the end. With no
// original lines, the walk starts at the first appended one.
std::optional<TIniText::TPos> TIniText::First() const
{
    if (FOriginal > 0)
        return TPos{0, -1};
    const auto It = FAfter.find(FOriginal);
    if (It != FAfter.end() && !It->second.empty())
        return TPos{FOriginal, 0};
    return std::nullopt;
}

// The order is each original line, then the lines added after it, then the next original line; the
// end group comes after the last original line.
bool TIniText::Next(TPos& P) const
{
    // Only lines that have lines added after them, and the end, are looked up.
    if (P.Slot >= 0 || P.Line >= FOriginal || (FFlags[P.Line] & FlagFollowed) != 0) {
        const auto It = FAfter.find(P.Line);
        if (It != FAfter.end() && P.Slot + 1 < static_cast<qint32>(It->second.size())) {
            ++P.Slot;
            return true;
        }
    }
    // In the end group with no further slot, the walk is over.
    if (P.Line >= FOriginal)
        return false;
    ++P.Line;
    P.Slot = -1;
    if (P.Line < FOriginal)
        return true;
    const auto It = FAfter.find(FOriginal);
    if (It == FAfter.end() || It->second.empty())
        return false;
    P.Slot = 0;
    return true;
}

// FGroupOf maps each added line, counted from FOriginal, to the group it was put in; its slot
// comes from a linear search of that group.
TIniText::TPos TIniText::PosOf(quint32 Line) const
{
    if (Line < FOriginal)
        return TPos{Line, -1};
    const quint32 Group = FGroupOf[Line - FOriginal];
    const std::vector<quint32>& G = FAfter.at(Group);
    return TPos{Group, static_cast<qint32>(std::find(G.begin(), G.end(), Line) - G.begin())};
}

quint32 TIniText::At(const TPos& P) const
{
    return P.Slot < 0 ? P.Line : FAfter.at(P.Line)[static_cast<size_t>(P.Slot)];
}

// Visits the lines after Header up to the next header line, removed headers included, and stops
// early when Each returns false; NoLine starts at the first line of the text, so only lines before
// any header are visited.
template <typename F>
void TIniText::ForSection(quint32 Header, F&& Each) const
{
    std::optional<TPos> P;
    if (Header == NoLine) {
        P = First();
    } else {
        P = PosOf(Header);
        if (!Next(*P))
            return;
    }
    if (!P)
        return;
    do {
        const quint32 L = At(*P);
        if (Kind(L) == KindHeader)
            return;
        if (!Each(L))
            return;
    } while (Next(*P));
}

// Walks the text order backwards: the end group from its last line, then for each original line
// its added lines from the last, then the original line itself; returns the first line not
// removed, or NoLine when every line is removed.
quint32 TIniText::LastLiveLine() const
{
    auto LastLiveIn = [this](quint32 Group) -> quint32 {
        const auto It = FAfter.find(Group);
        if (It != FAfter.end())
            for (auto L = It->second.rbegin(); L != It->second.rend(); ++L)
                if (!Removed(*L))
                    return *L;
        return NoLine;
    };
    if (const quint32 L = LastLiveIn(FOriginal); L != NoLine)
        return L;
    for (quint32 I = FOriginal; I-- > 0;) {
        if (const quint32 L = LastLiveIn(I); L != NoLine)
            return L;
        if (!Removed(I))
            return I;
    }
    return NoLine;
}

// The key is the bytes before the first '=', blanks trimmed: ' Width = 3' has key 'Width'. Callers
// pass only entry lines, which always hold an '='.
bool TIniText::KeyMatches(QByteArrayView Line, const TName& Key)
{
    const QByteArrayView T = TrimBlankBytes(Line);
    const QByteArrayView K = TrimBlankBytes(T.first(T.indexOf('=')));
    TName Name;
    Name.Ascii = K;
    Name.IsAscii = true;
    return SameName(Name, Key);
}

// Only the first live entry of the key in this one section is found; returning false from the
// callback ends the walk there.
quint32 TIniText::FindEntry(quint32 Header, const QString& Key) const
{
    const TName Query = QueryName(Key);
    quint32 Found = NoLine;
    ForSection(Header, [&](quint32 L) {
        const bool Match = Kind(L) == KindEntry && !Removed(L) && EntryIs(L, Query);
        if (Match)
            Found = L;
        return !Match;
    });
    return Found;
}

bool TIniText::EntryIs(quint32 Line, const TName& Key) const
{
    // Plain ASCII lines are compared as bytes, without making text of them.
    const QByteArrayView B = LineBytes(Line);
    if ((FFlags[Line] & FlagLatin) == 0 && IsAscii(B))
        return KeyMatches(B, Key);
    // Non-ASCII keys are decoded and folded before comparing, so case outside ASCII is ignored
    // too.
    return Fold(KeyOf(Line)) == Key.Folded;
}

QString TIniText::KeyOf(quint32 Line) const
{
    const QString T = TrimBlanks(LineText(Line));
    return TrimBlanks(T.left(T.indexOf(QLatin1Char('='))));
}

// The value is everything after the first '=', so 'a=b=c' has value 'b=c'.
QString TIniText::ValueOf(quint32 Line) const
{
    const QString T = TrimBlanks(LineText(Line));
    return DecodeValue(T.mid(T.indexOf(QLatin1Char('=')) + 1));
}

// New text goes at the end of FAdded followed by '\n', and the line gets the next index with
// InAdded in its offset; bad_alloc is thrown before anything changes when the offset would reach
// that bit. The line is not in the text order yet: InsertAfter or AppendAtEnd must follow at once,
// which keeps FGroupOf indexed by line minus FOriginal.
quint32 TIniText::AddLine(const QByteArray& Utf8, quint8 Kind)
{
    if (FAdded.size() + Utf8.size() + 1 >= qsizetype(InAdded))
        throw std::bad_alloc();
    const quint32 Line = static_cast<quint32>(FBegin.size());
    FBegin.push_back(InAdded | static_cast<quint32>(FAdded.size()));
    FFlags.push_back(Kind);
    FAdded += Utf8;
    FAdded += '\n';
    return Line;
}

// Slot -1 of an original anchor inserts at the front of its group, right after it; an added anchor
// puts the line just after itself in its own group. FlagFollowed lets Next skip the map lookup for
// original lines without a group.
void TIniText::InsertAfter(quint32 Anchor, quint32 Line)
{
    const TPos P = PosOf(Anchor);
    if (P.Line < FOriginal)
        FFlags[P.Line] |= FlagFollowed;
    std::vector<quint32>& G = FAfter[P.Line];
    G.insert(G.begin() + (P.Slot + 1), Line);
    FGroupOf.push_back(P.Line);
}

void TIniText::AppendAtEnd(quint32 Line)
{
    FAfter[FOriginal].push_back(Line);
    FGroupOf.push_back(FOriginal);
}

// The line keeps its index and place in the order; only its start moves to FAdded. Its end flags
// stay, so an original line keeps its own line break, and FlagLatin is cleared because the new
// text is UTF-8.
void TIniText::Rewrite(quint32 Line, const QByteArray& Utf8)
{
    if (FAdded.size() + Utf8.size() + 1 >= qsizetype(InAdded))
        throw std::bad_alloc();
    FBegin[Line] = InAdded | static_cast<quint32>(FAdded.size());
    FFlags[Line] &= static_cast<quint8>(~FlagLatin);
    FAdded += Utf8;
    FAdded += '\n';
}

// Removed lines are left out; every other line gets the break it had, and lines without one get
// FBreak.
QByteArray TIniText::ToBytes() const
{
    QByteArray Out;
    Out.reserve(FBytes.size() + FAdded.size() + 4);
    if (std::optional<TPos> P = First()) {
        do {
            const quint32 L = At(*P);
            if (Removed(L))
                continue;
            Out += LineBytes(L);
            switch (FFlags[L] & EndMask) {
            case EndLf: Out += '\n'; break;
            case EndCr: Out += '\r'; break;
            case EndCrLf: Out += "\r\n"; break;
            default: Out += FBreak; break;
            }
        } while (Next(*P));
    }
    // Reading skips one byte order mark: the file's own, or one put before text that begins
    // with the mark's bytes.
    if (FBom || Out.startsWith("\xEF\xBB\xBF"))
        Out.prepend("\xEF\xBB\xBF");
    return Out;
}

std::optional<QString> TIniText::Value(const QString& Section, const QString& Key) const
{
    const quint32 H = FindSection(Section);
    const quint32 L = H != NoLine ? FindEntry(H, Key) : NoLine;
    if (L == NoLine)
        return std::nullopt;
    return ValueOf(L);
}

bool TIniText::HasSection(const QString& Section) const
{
    return FindSection(Section) != NoLine;
}

// A name is listed once, where the section the table holds for it stands, spelled as in the file:
// '[A]' followed later by '[a]' lists only 'A'.
QStringList TIniText::SectionNames() const
{
    QStringList Names;
    std::optional<TPos> P = First();
    if (!P)
        return Names;
    do {
        const quint32 L = At(*P);
        if (Kind(L) != KindHeader || Removed(L))
            continue;
        const quint32 Slot = FindSlot(HeaderName(L));
        if (Slot != NoLine && FTable[Slot] == L + 1) {
            const QString T = TrimBlanks(LineText(L));
            Names << TrimBlanks(T.mid(1, T.indexOf(QLatin1Char(']')) - 1));
        }
    } while (Next(*P));
    return Names;
}

// Keys come from the first section of the name only, in text order and spelled as in the file.
QStringList TIniText::SectionKeys(const QString& Section) const
{
    QStringList Keys;
    const quint32 H = FindSection(Section);
    if (H != NoLine)
        ForSection(H, [&](quint32 L) {
            if (Kind(L) == KindEntry && !Removed(L))
                Keys << KeyOf(L);
            return true;
        });
    return Keys;
}

QStringList TIniText::SectionValues(const QString& Section) const
{
    QStringList Lines;
    const quint32 H = FindSection(Section);
    if (H != NoLine)
        ForSection(H, [&](quint32 L) {
            if (Kind(L) == KindEntry && !Removed(L))
                Lines << KeyOf(L) + QLatin1Char('=') + ValueOf(L);
            return true;
        });
    return Lines;
}

// Returns whether the text changed. Line breaks in all three arguments become spaces, and blanks
// around the section and key are dropped.
bool TIniText::SetValue(const QString& Section, const QString& Key, const QString& Value)
{
    const QString Name = TrimBlanks(OneLine(Section));
    const QString K = TrimBlanks(OneLine(Key));
    const QString V = OneLine(Value);
    quint32 H = FindSection(Name);
    if (H == NoLine) {
        // A new section at the end, set off from what comes before it by a blank line.
        const quint32 Last = LastLiveLine();
        // A text ending in '[A]' or 'x=1' gets an empty line before the new header; one ending in
        // an empty line, or an empty text, gets the header alone.
        if (Last != NoLine && (Kind(Last) == KindHeader || !TrimBlankBytes(LineBytes(Last)).isEmpty()))
            AppendAtEnd(AddLine(QByteArray(), KindOther));
        H = AddLine((QLatin1Char('[') + Name + QLatin1Char(']')).toUtf8(), KindHeader);
        AppendAtEnd(H);
        IndexSection(H);
    }
    const TName Query = QueryName(K);
    quint32 Found = NoLine;
    quint32 LastEntry = NoLine;
    bool Changed = false;
    std::vector<quint32> Later;
    // LastEntry ends as the section's last entry line of any key, removed or not, which fixes
    // where a new key goes.
    ForSection(H, [&](quint32 L) {
        if (Kind(L) != KindEntry)
            return true;
        LastEntry = L;
        if (Removed(L) || !EntryIs(L, Query))
            return true;
        if (Found == NoLine)
            Found = L;
        else
            Later.push_back(L);
        return true;
    });
    // Repeats of the key in the section are removed, leaving only the first.
    for (const quint32 L : Later) {
        FFlags[L] |= FlagRemoved;
        Changed = true;
    }
    if (Found != NoLine) {
        // Compared after decoding, so writing the value already there leaves the line untouched:
        // '" a"' reads back as ' a', equal to Value ' a'.
        if (ValueOf(Found) != V) {
            // Replaced where it stands, under the key as the file spells it.
            Rewrite(Found, (KeyOf(Found) + QLatin1Char('=') + EncodeValue(V)).toUtf8());
            Changed = true;
        }
        // True even with an unchanged value when repeats were removed.
        return Changed;
    }
    // A new key after the last entry of the section; trailing blank lines and comments stay
    // after the entries, and a section with no entry yet takes it right below its header.
    InsertAfter(LastEntry != NoLine ? LastEntry : H, AddLine((K + QLatin1Char('=') + EncodeValue(V)).toUtf8(), KindEntry));
    return true;
}

// Every live entry of the key in the first section of the name is removed; later sections of the
// same name keep theirs.
bool TIniText::DeleteKey(const QString& Section, const QString& Key)
{
    const quint32 H = FindSection(Section);
    if (H == NoLine)
        return false;
    const TName Query = QueryName(Key);
    bool Changed = false;
    ForSection(H, [&](quint32 L) {
        if (Kind(L) == KindEntry && !Removed(L) && EntryIs(L, Query)) {
            FFlags[L] |= FlagRemoved;
            Changed = true;
        }
        return true;
    });
    return Changed;
}

bool TIniText::EraseSection(const QString& Section)
{
    const quint32 H = FindSection(Section);
    if (H == NoLine)
        return false;
    // The first live section of the name is H; every later one of that name goes too.
    const TName Name = QueryName(Section);
    TPos P = PosOf(H);
    bool Erasing = false;
    // Erasing turns on at each live header of the name and off at any other header, so each
    // matching section is flagged down to the next header.
    do {
        const quint32 L = At(P);
        if (Kind(L) == KindHeader)
            Erasing = !Removed(L) && SameName(HeaderName(L), Name);
        if (Erasing)
            FFlags[L] |= FlagRemoved;
    } while (Next(P));
    // With H removed, FindSection reports the name absent until SetValue makes it anew at the end.
    return true;
}

// ---------------------------------------------------------------------------------------------
TIniFile::TIniFile(const QString& FileName, QObject* Parent) : QObject(Parent), FFileName(FileName)
{
}

TIniFile::~TIniFile() = default;

// The file is read on first use and kept; later changes to it on disk are not seen by this object.
TIniText& TIniFile::Text()
{
    if (FText)
        return *FText;
    QFile File(FFileName);
    // An empty file name reads as a missing file, and UpdateFile refuses to write it.
    FExisted = !FFileName.isEmpty() && QFileInfo::exists(FFileName);
    if (FExisted) {
        // Only a regular file is read: a pipe or a device could block or never end.
        if (QFileInfo(FFileName).isFile() && File.open(QIODevice::ReadOnly)) {
            if (File.size() > MaxFileSize) {
                FTooLarge = true;
            } else {
                // Reading one byte past the limit catches a file that grew after its size was
                // checked.
                FDiskBytes = File.read(MaxFileSize + 1);
                FTooLarge = FDiskBytes.size() > MaxFileSize;
                FUnreadable = File.error() != QFileDevice::NoError;
            }
        } else {
            FUnreadable = true;
        }
        // A file that cannot be used becomes empty text, while FUnreadable or FTooLarge keeps it
        // from being replaced.
        if (FUnreadable || FTooLarge)
            FDiskBytes.clear();
    }
    FText = TIniText::Parse(FDiskBytes);
    // FText is set before the throw, so this object goes on with empty text and never throws here
    // again.
    if (FTooLarge) {
        // Said once for each file: the program goes on without it and never replaces it.
        static QSet<QString> Reported;
        const QString Path = QFileInfo(FFileName).absoluteFilePath();
        if (!Reported.contains(Path)) {
            Reported.insert(Path);
            throw EIniFileTooLarge(Format(Consts::SIniFileTooLarge, Path.toUtf8().constData(),
                                          static_cast<int>(MaxFileSize / (1024 * 1024))));
        }
    }
    return *FText;
}

void TIniFile::WriteError() const
{
    throw EIniFileException(Format(Consts::SIniFileWriteError,
                                   QFileInfo(FFileName).absoluteFilePath().toUtf8().constData()));
}

// Writes at once unless an update is open; FDirty stays set until a write succeeds, so a failed
// write is tried again with the next change.
void TIniFile::Changed(bool Modified)
{
    FDirty = FDirty || Modified;
    if (FUpdateCount == 0)
        UpdateFile();
}

void TIniFile::UpdateFile()
{
    if (!FDirty || !FText)
        return;
    // A file too large to read is never written, and pending changes are dropped.
    if (FTooLarge) {
        FDirty = false;
        return;
    }
    // A file that is there but could not be read would lose what it holds.
    if (FUnreadable || FFileName.isEmpty())
        WriteError();
    const QByteArray Bytes = FText->ToBytes();
    // Changes that cancel out, such as writing a value and then its old value, leave the file
    // alone.
    if (FExisted && Bytes == FDiskBytes) {
        FDirty = false;
        return;
    }
    if (!WriteFileBytes(FFileName, Bytes))
        WriteError();
    // What was written becomes the base for the next comparison and for CancelUpdate.
    FDiskBytes = Bytes;
    FExisted = true;
    FDirty = false;
}

void TIniFile::EndUpdate()
{
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        UpdateFile();
}

// Like EndUpdate it only counts down until the count reaches zero; then pending changes are
// dropped by parsing the last bytes read or written again.
void TIniFile::CancelUpdate()
{
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FDirty) {
        // Back to what the file holds.
        FText = TIniText::Parse(FDiskBytes);
        FDirty = false;
    }
}

bool TIniFile::SectionExists(const QString& Section)
{
    return Text().HasSection(Section);
}

// True for an entry with an empty value too.
bool TIniFile::ValueExists(const QString& Section, const QString& Ident)
{
    return Text().Value(Section, Ident).has_value();
}

// The value comes back trimmed of blanks with one pair of quotes removed; an entry with nothing
// after '=' gives an empty string, not Default.
QString TIniFile::ReadString(const QString& Section, const QString& Ident, const QString& Default)
{
    return Text().Value(Section, Ident).value_or(Default);
}

// A missing entry and one whose text is not a number both give Default.
int TIniFile::ReadInteger(const QString& Section, const QString& Ident, int Default)
{
    const auto V = Text().Value(Section, Ident);
    if (!V)
        return Default;
    return ParseInteger(*V).value_or(Default);
}

// Read with the locale's decimal separator and no group separators, as WriteFloat writes; an empty
// or unreadable value gives Default.
double TIniFile::ReadFloat(const QString& Section, const QString& Ident, double Default)
{
    const auto V = Text().Value(Section, Ident);
    if (!V || V->trimmed().isEmpty())
        return Default;
    bool Ok = false;
    const double D = NumberLocale().toDouble(V->trimmed(), &Ok);
    return Ok ? D : Default;
}

// Any nonzero integer is true; text such as 'true' is not a number and gives Default.
bool TIniFile::ReadBool(const QString& Section, const QString& Ident, bool Default)
{
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TIniFile::WriteString(const QString& Section, const QString& Ident, const QString& Value)
{
    Changed(Text().SetValue(Section, Ident, Value));
}

void TIniFile::WriteInteger(const QString& Section, const QString& Ident, int Value)
{
    WriteString(Section, Ident, QString::number(Value));
}

// Fifteen significant digits in the locale's notation without group separators: 0.1 is written
// '0.1' where the decimal point is '.'.
void TIniFile::WriteFloat(const QString& Section, const QString& Ident, double Value)
{
    WriteString(Section, Ident, NumberLocale().toString(Value, 'g', 15));
}

void TIniFile::WriteBool(const QString& Section, const QString& Ident, bool Value)
{
    WriteInteger(Section, Ident, Value ? 1 : 0);
}

// Strings gets the keys of the first section of that name only, in file order.
void TIniFile::ReadSection(const QString& Section, TStrings* Strings)
{
    Strings->BeginUpdate();
    Strings->Clear();
    Strings->AddStrings(Text().SectionKeys(Section));
    Strings->EndUpdate();
}

void TIniFile::ReadSectionValues(const QString& Section, TStrings* Strings)
{
    Strings->BeginUpdate();
    Strings->Clear();
    Strings->AddStrings(Text().SectionValues(Section));
    Strings->EndUpdate();
}

void TIniFile::ReadSections(TStrings* Strings)
{
    Strings->BeginUpdate();
    Strings->Clear();
    Strings->AddStrings(Text().SectionNames());
    Strings->EndUpdate();
}

// A section that is not there changes nothing, and nothing is written.
void TIniFile::EraseSection(const QString& Section)
{
    Changed(Text().EraseSection(Section));
}

// Only this writer swallows a write error; the other writers pass EIniFileException on to the
// caller.
void TIniFile::DeleteKey(const QString& Section, const QString& Ident)
{
    const bool Modified = Text().DeleteKey(Section, Ident);
    try {
        Changed(Modified);
    } catch (const EIniFileException&) {
        // Kept in memory; it goes to the file with the next change that is written.
    }
}

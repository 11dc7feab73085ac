#include "IniFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <limits>

#include "CodePages.h"
#include "Consts.h"

namespace {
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

bool IsQuoted(const QString& S)
{
    return S.size() >= 2 && S.front() == QLatin1Char('"') && S.back() == QLatin1Char('"');
}

// A value as it stands after "=": blanks at the ends go, then one pair of double quotes.
QString DecodeValue(const QString& Raw)
{
    const QString V = TrimBlanks(Raw);
    return IsQuoted(V) ? V.mid(1, V.size() - 2) : V;
}

// A line break would end the entry and start another line of the file.
QString OneLine(const QString& S)
{
    QString R = S;
    R.replace(QLatin1String("\r\n"), QLatin1String(" "));
    R.replace(QLatin1Char('\r'), QLatin1Char(' '));
    R.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return R;
}

QString EncodeValue(const QString& Value)
{
    const QString V = OneLine(Value);
    if (TrimBlanks(V) != V || IsQuoted(V))
        return QLatin1Char('"') + V + QLatin1Char('"');
    return V;
}

QString Windows1252(const QByteArray& Bytes)
{
    const char16_t* High = CodePageHigh(0);
    QString R;
    R.reserve(Bytes.size());
    for (const char C : Bytes) {
        const auto B = static_cast<unsigned char>(C);
        R += QChar(B < 128 ? char16_t(B) : High[B - 128]);
    }
    return R;
}

QString DecodeFile(const QByteArray& Bytes)
{
    QStringDecoder Utf8(QStringDecoder::Utf8);
    QString Text = Utf8.decode(Bytes);
    if (Utf8.hasError())
        return Windows1252(Bytes);
    return Text;
}

// The locale's numbers without group separators, which would make a written number unreadable.
QLocale NumberLocale()
{
    QLocale L;
    L.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return L;
}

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
        if (Magnitude > 0xFFFFFFFFULL)
            return std::nullopt;
    }
    qlonglong Value;
    if (Base == 16) {
        // Eight hexadecimal digits are the 32 bits of the number: $80000008 is -2147483640.
        Value = static_cast<std::int32_t>(static_cast<std::uint32_t>(Magnitude));
    } else {
        Value = static_cast<qlonglong>(Magnitude);
    }
    if (Negative)
        Value = -Value;
    if (Value < std::numeric_limits<std::int32_t>::min() || Value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<int>(Value);
}
} // namespace

// ---------------------------------------------------------------------------------------------
TIniText::TIniText() : FLineBreak(QStringLiteral("\n"))
{
    // The lines before the first header.
    FSections.push_back(TSection());
}

QString TIniText::Fold(const QString& Name)
{
    return Name.toCaseFolded();
}

void TIniText::AddLine(TSection& Section, TLine Line)
{
    if (Line.Entry)
        Section.Keys[Fold(Line.Key)].push_back(static_cast<int>(Section.Lines.size()));
    Section.Lines.push_back(std::move(Line));
}

TIniText TIniText::Parse(const QByteArray& Bytes)
{
    TIniText Result;
    const QString Text = DecodeFile(Bytes);
    bool BreakSeen = false;
    qsizetype Start = 0;
    const qsizetype N = Text.size();
    auto TakeLine = [&](qsizetype End) {
        const QString Raw = Text.mid(Start, End - Start);
        const QString T = TrimBlanks(Raw);
        TLine Line;
        Line.Raw = Raw;
        if (T.startsWith(QLatin1Char('[')) && T.indexOf(QLatin1Char(']')) > 0) {
            TSection S;
            S.Name = TrimBlanks(T.mid(1, T.indexOf(QLatin1Char(']')) - 1));
            S.HasHeader = true;
            S.Header = Raw;
            Result.FIndex[Fold(S.Name)].push_back(static_cast<int>(Result.FSections.size()));
            Result.FSections.push_back(std::move(S));
            return;
        }
        const qsizetype Eq = T.indexOf(QLatin1Char('='));
        if (!T.isEmpty() && !T.startsWith(QLatin1Char(';')) && !T.startsWith(QLatin1Char('#')) && Eq >= 0) {
            Line.Entry = true;
            Line.Key = TrimBlanks(T.left(Eq));
            Line.Value = DecodeValue(T.mid(Eq + 1));
        }
        Result.AddLine(Result.FSections.back(), std::move(Line));
    };
    for (qsizetype I = 0; I < N; ++I) {
        const QChar C = Text.at(I);
        if (C != QLatin1Char('\r') && C != QLatin1Char('\n'))
            continue;
        const bool CrLf = C == QLatin1Char('\r') && I + 1 < N && Text.at(I + 1) == QLatin1Char('\n');
        if (!BreakSeen) {
            BreakSeen = true;
            Result.FLineBreak = CrLf ? QStringLiteral("\r\n") : QStringLiteral("\n");
        }
        TakeLine(I);
        if (CrLf)
            ++I;
        Start = I + 1;
    }
    if (Start < N)
        TakeLine(N);
    return Result;
}

QByteArray TIniText::ToBytes() const
{
    QString Out;
    for (const TSection& S : FSections) {
        if (S.Removed)
            continue;
        if (S.HasHeader)
            Out += S.Header + FLineBreak;
        for (const TLine& L : S.Lines)
            if (!L.Removed)
                Out += L.Raw + FLineBreak;
    }
    // A text that begins with the byte order mark's character keeps it behind a mark of its
    // own, since reading skips one mark.
    if (Out.startsWith(QChar(0xFEFF)))
        return QByteArray("\xEF\xBB\xBF") + Out.toUtf8();
    return Out.toUtf8();
}

const TIniText::TSection* TIniText::FindSection(const QString& Name) const
{
    const auto It = FIndex.constFind(Fold(TrimBlanks(Name)));
    if (It == FIndex.constEnd())
        return nullptr;
    for (const int I : It.value())
        if (!FSections[I].Removed)
            return &FSections[I];
    return nullptr;
}

TIniText::TSection* TIniText::FindSection(const QString& Name)
{
    return const_cast<TSection*>(static_cast<const TIniText*>(this)->FindSection(Name));
}

const TIniText::TLine* TIniText::FindEntry(const TSection& Section, const QString& Key) const
{
    const auto It = Section.Keys.constFind(Fold(TrimBlanks(Key)));
    if (It == Section.Keys.constEnd())
        return nullptr;
    for (const int I : It.value())
        if (!Section.Lines[I].Removed)
            return &Section.Lines[I];
    return nullptr;
}

std::optional<QString> TIniText::Value(const QString& Section, const QString& Key) const
{
    const TSection* S = FindSection(Section);
    const TLine* L = S != nullptr ? FindEntry(*S, Key) : nullptr;
    if (L == nullptr)
        return std::nullopt;
    return L->Value;
}

bool TIniText::HasSection(const QString& Section) const
{
    return FindSection(Section) != nullptr;
}

QStringList TIniText::SectionNames() const
{
    QStringList Names;
    for (size_t I = 1; I < FSections.size(); ++I) {
        const TSection& S = FSections[I];
        if (!S.Removed && FindSection(S.Name) == &S)
            Names << S.Name;
    }
    return Names;
}

QStringList TIniText::SectionKeys(const QString& Section) const
{
    QStringList Keys;
    if (const TSection* S = FindSection(Section))
        for (const TLine& L : S->Lines)
            if (L.Entry && !L.Removed)
                Keys << L.Key;
    return Keys;
}

QStringList TIniText::SectionValues(const QString& Section) const
{
    QStringList Lines;
    if (const TSection* S = FindSection(Section))
        for (const TLine& L : S->Lines)
            if (L.Entry && !L.Removed)
                Lines << L.Key + QLatin1Char('=') + L.Value;
    return Lines;
}

bool TIniText::SetValue(const QString& Section, const QString& Key, const QString& Value)
{
    const QString Name = TrimBlanks(OneLine(Section));
    const QString K = TrimBlanks(OneLine(Key));
    const QString V = OneLine(Value);
    TSection* S = FindSection(Name);
    if (S == nullptr) {
        // A new section at the end, set off from what comes before it by a blank line.
        for (auto It = FSections.rbegin(); It != FSections.rend(); ++It) {
            if (It->Removed)
                continue;
            const auto Live = std::find_if(It->Lines.rbegin(), It->Lines.rend(),
                                           [](const TLine& L) { return !L.Removed; });
            const bool NeedsBlank = Live != It->Lines.rend() ? !TrimBlanks(Live->Raw).isEmpty()
                                                              : It->HasHeader;
            if (NeedsBlank)
                AddLine(*It, TLine());
            if (NeedsBlank || Live != It->Lines.rend() || It->HasHeader)
                break;
        }
        TSection New;
        New.Name = Name;
        New.HasHeader = true;
        New.Header = QLatin1Char('[') + Name + QLatin1Char(']');
        FIndex[Fold(Name)].push_back(static_cast<int>(FSections.size()));
        FSections.push_back(std::move(New));
        S = &FSections.back();
    }
    const auto It = S->Keys.find(Fold(K));
    if (It != S->Keys.end()) {
        bool Changed = false;
        bool First = true;
        for (const int I : It.value()) {
            TLine& L = S->Lines[I];
            if (L.Removed)
                continue;
            if (First) {
                First = false;
                if (L.Value != V) {
                    // Replaced where it stands, under the key as the file spells it.
                    L.Value = V;
                    L.Raw = L.Key + QLatin1Char('=') + EncodeValue(V);
                    Changed = true;
                }
            } else {
                L.Removed = true;
                Changed = true;
            }
        }
        if (!First)
            return Changed;
    }
    // A new key after the last entry of the section; only lines that are no entries follow it.
    TLine Line;
    Line.Entry = true;
    Line.Key = K;
    Line.Value = V;
    Line.Raw = K + QLatin1Char('=') + EncodeValue(V);
    int At = static_cast<int>(S->Lines.size());
    while (At > 0 && !S->Lines[At - 1].Entry)
        --At;
    // Trailing blank lines and comments stay after the entries; a section with no entry yet
    // takes its first one right below its header.
    if (At == 0 && !S->HasHeader)
        At = static_cast<int>(S->Lines.size());
    S->Lines.insert(S->Lines.begin() + At, std::move(Line));
    S->Keys[Fold(K)].push_back(At);
    return true;
}

bool TIniText::DeleteKey(const QString& Section, const QString& Key)
{
    TSection* S = FindSection(Section);
    if (S == nullptr)
        return false;
    const auto It = S->Keys.find(Fold(TrimBlanks(Key)));
    if (It == S->Keys.end())
        return false;
    bool Changed = false;
    for (const int I : It.value())
        if (!S->Lines[I].Removed) {
            S->Lines[I].Removed = true;
            Changed = true;
        }
    return Changed;
}

bool TIniText::EraseSection(const QString& Section)
{
    const auto It = FIndex.constFind(Fold(TrimBlanks(Section)));
    if (It == FIndex.constEnd())
        return false;
    bool Changed = false;
    for (const int I : It.value())
        if (!FSections[I].Removed) {
            FSections[I].Removed = true;
            Changed = true;
        }
    return Changed;
}

// ---------------------------------------------------------------------------------------------
TIniFile::TIniFile(const QString& FileName, QObject* Parent) : QObject(Parent), FFileName(FileName)
{
}

TIniFile::~TIniFile() = default;

TIniText& TIniFile::Text()
{
    if (FText)
        return *FText;
    QFile File(FFileName);
    FExisted = !FFileName.isEmpty() && QFileInfo::exists(FFileName);
    if (FExisted) {
        // Only a regular file is read: a pipe or a device could block or never end.
        if (QFileInfo(FFileName).isFile() && File.open(QIODevice::ReadOnly) && File.size() <= MaxFileSize) {
            FDiskBytes = File.read(MaxFileSize + 1);
            FUnreadable = File.error() != QFileDevice::NoError || FDiskBytes.size() > MaxFileSize;
        } else {
            FUnreadable = true;
        }
        if (FUnreadable)
            FDiskBytes.clear();
    }
    FText = TIniText::Parse(FDiskBytes);
    return *FText;
}

void TIniFile::WriteError() const
{
    throw EIniFileException(Format(Consts::SIniFileWriteError,
                                   QFileInfo(FFileName).absoluteFilePath().toUtf8().constData()));
}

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
    // A file that is there but could not be read would lose what it holds.
    if (FUnreadable || FFileName.isEmpty())
        WriteError();
    const QByteArray Bytes = FText->ToBytes();
    if (FExisted && Bytes == FDiskBytes) {
        FDirty = false;
        return;
    }
    QSaveFile File(FFileName);
    File.setDirectWriteFallback(false);
    if (!File.open(QIODevice::WriteOnly))
        WriteError();
    if (File.write(Bytes) != Bytes.size() || !File.flush()) {
        File.cancelWriting();
        WriteError();
    }
    if (!File.commit())
        WriteError();
    FDiskBytes = Bytes;
    FExisted = true;
    FDirty = false;
}

void TIniFile::EndUpdate()
{
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        UpdateFile();
}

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

bool TIniFile::ValueExists(const QString& Section, const QString& Ident)
{
    return Text().Value(Section, Ident).has_value();
}

QString TIniFile::ReadString(const QString& Section, const QString& Ident, const QString& Default)
{
    return Text().Value(Section, Ident).value_or(Default);
}

int TIniFile::ReadInteger(const QString& Section, const QString& Ident, int Default)
{
    const auto V = Text().Value(Section, Ident);
    if (!V)
        return Default;
    return ParseInteger(*V).value_or(Default);
}

double TIniFile::ReadFloat(const QString& Section, const QString& Ident, double Default)
{
    const auto V = Text().Value(Section, Ident);
    if (!V || V->trimmed().isEmpty())
        return Default;
    bool Ok = false;
    const double D = NumberLocale().toDouble(V->trimmed(), &Ok);
    return Ok ? D : Default;
}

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

void TIniFile::WriteFloat(const QString& Section, const QString& Ident, double Value)
{
    WriteString(Section, Ident, NumberLocale().toString(Value, 'g', 15));
}

void TIniFile::WriteBool(const QString& Section, const QString& Ident, bool Value)
{
    WriteInteger(Section, Ident, Value ? 1 : 0);
}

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

void TIniFile::EraseSection(const QString& Section)
{
    Changed(Text().EraseSection(Section));
}

void TIniFile::DeleteKey(const QString& Section, const QString& Ident)
{
    const bool Modified = Text().DeleteKey(Section, Ident);
    try {
        Changed(Modified);
    } catch (const EIniFileException&) {
        // Kept in memory; it goes to the file with the next change that is written.
    }
}

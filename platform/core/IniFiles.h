#pragma once
// INI files with the toolkit's semantics: sections and keys compared without regard to case, a
// new key at the end of its section, a new section at the end of the file, an existing key
// replaced where it stands, and every line that is not rewritten (comments, blank lines,
// anything unparsable, other entries) kept byte for byte. Lines are written in UTF-8; a line that
// is not valid UTF-8 was written under an 8-bit code page and is read as Windows-1252. CR LF, LF
// and CR all end a line; new lines take the file's first line end (LF for a new file).
//
// Nothing reaches the disk half-written: a change replaces the whole file atomically (a
// temporary file in the same folder, synced and renamed over the old one), keeping the old
// file's owner, group and mode. Where no temporary file can be made beside it, or the file has
// further hard links, or its owner could not be kept, the file is rewritten in place instead:
// the room is claimed first, so a full disk fails before anything is overwritten.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <unordered_map>
#include <vector>

#include "Classes.h"

// A write that the file system refuses: "Unable to write to <full path>".
class EIniFileException : public Exception { using Exception::Exception; };
// A file larger than TIniFile::MaxFileSize: it is not read and never written. Raised once per
// file and process, by the first use of it.
class EIniFileTooLarge : public EIniFileException { using EIniFileException::EIniFileException; };

// The text of an INI file in memory, as TIniFile keeps it between reading and writing. It holds
// the file's bytes once, with a few bytes per line beside them, so that even a file made of
// millions of empty sections stays small and every operation stays linear.
class TIniText {
public:
    TIniText();
    // Reads the bytes of a file (a byte order mark is skipped). Each line is read as UTF-8 when
    // it is valid UTF-8 and as Windows-1252 otherwise, so a stray byte never changes another line.
    static TIniText Parse(const QByteArray& Bytes);
    // The whole text: every line that was not changed exactly as it was read, every line written
    // since in UTF-8, each followed by its own line end (the file's line end for new lines).
    QByteArray ToBytes() const;
    // "\r\n" or "\n": the first line end the file had, "\n" for a new one.
    QString LineBreak() const { return QString::fromLatin1(FBreak); }

    // The value of Key in Section; none when either is absent.
    std::optional<QString> Value(const QString& Section, const QString& Key) const;
    bool HasSection(const QString& Section) const;
    // The names of the sections, in file order, each once.
    QStringList SectionNames() const;
    // The keys, or the "key=value" lines, of Section's entries in file order.
    QStringList SectionKeys(const QString& Section) const;
    QStringList SectionValues(const QString& Section) const;

    // The edits return whether the text changed.
    // Replaces the first entry of Key where it stands and drops any later duplicate of it, or
    // adds Key after the last entry of Section, or adds Section at the end of the text.
    bool SetValue(const QString& Section, const QString& Key, const QString& Value);
    // Removes every entry of Key in Section.
    bool DeleteKey(const QString& Section, const QString& Key);
    // Removes every section named Section, its header and all its lines.
    bool EraseSection(const QString& Section);

private:
    // Per line: its kind, whether it is removed, its line end, and whether it is Windows-1252.
    enum : quint8 {
        KindOther = 0, KindEntry = 1, KindHeader = 2, KindMask = 3,
        FlagRemoved = 4,
        EndNone = 0, EndLf = 8, EndCr = 16, EndCrLf = 24, EndMask = 24,
        FlagLatin = 32,
        FlagFollowed = 64, // lines were added after it
    };
    static constexpr quint32 InAdded = 0x80000000u;
    static constexpr quint32 NoLine = 0xFFFFFFFFu;
    // A place in the order of the lines: a line read from the file (Slot -1), or the Slot-th of
    // the lines added after it; Line equal to the number of lines read stands for the end.
    struct TPos {
        quint32 Line;
        qint32 Slot;
    };
    // A folded section or key name: as bytes when it is plain ASCII, otherwise as text.
    struct TName {
        QByteArrayView Ascii;
        QString Folded;
        bool IsAscii = false;
    };

    QByteArrayView LineBytes(quint32 Line) const;
    QString LineText(quint32 Line) const;
    quint8 Kind(quint32 Line) const { return FFlags[Line] & KindMask; }
    bool Removed(quint32 Line) const { return (FFlags[Line] & FlagRemoved) != 0; }
    TName HeaderName(quint32 Line) const;
    static TName QueryName(const QString& Name);
    static bool SameName(const TName& A, const TName& B);
    static quint32 HashName(const TName& Name);
    // The header of the first live section of that name, or NoLine.
    quint32 FindSection(const QString& Name) const;
    quint32 FindSlot(const TName& Name) const;
    void IndexSection(quint32 Header);
    // The first live entry of Key in the section headed by Header.
    quint32 FindEntry(quint32 Header, const QString& Key) const;
    static bool KeyMatches(QByteArrayView Line, const TName& Key);
    bool EntryIs(quint32 Line, const TName& Key) const;
    QString KeyOf(quint32 Line) const;
    QString ValueOf(quint32 Line) const;

    std::optional<TPos> First() const;
    bool Next(TPos& P) const;
    TPos PosOf(quint32 Line) const;
    quint32 At(const TPos& P) const;
    // The lines of the section headed by Header (or of the lines before the first header), in
    // order, removed ones included; stops when F returns false.
    template <typename F> void ForSection(quint32 Header, F&& Each) const;
    quint32 LastLiveLine() const;

    quint32 AddLine(const QByteArray& Utf8, quint8 Kind);
    void InsertAfter(quint32 Anchor, quint32 Line);
    void AppendAtEnd(quint32 Line);
    void Rewrite(quint32 Line, const QByteArray& Utf8);

    QByteArray FBytes;      // the file as read
    QByteArray FAdded;      // lines written since, each ended by "\n"
    bool FBom = false;
    QByteArray FBreak = "\n";
    quint32 FOriginal = 0;  // the number of lines read
    std::vector<quint32> FBegin; // where each line starts, in FBytes or (with InAdded) in FAdded
    std::vector<quint8> FFlags;
    // Lines added after a line read (or after the end), in order; and for each added line the
    // line it belongs after.
    std::unordered_map<quint32, std::vector<quint32>> FAfter;
    std::vector<quint32> FGroupOf;
    // Open addressing by folded name: the header of the first section of each name, plus one.
    std::vector<quint32> FTable;
    quint32 FTableUsed = 0;
};

class TIniFile : public QObject {
    Q_OBJECT
public:
    // Creating the object touches no file; the file is read on first use. A file that does not
    // exist or cannot be read reads as empty.
    explicit TIniFile(const QString& FileName, QObject* Parent = nullptr);
    ~TIniFile() override;

    QString FileName() const { return FFileName; }

    bool SectionExists(const QString& Section);
    bool ValueExists(const QString& Section, const QString& Ident);

    // The value; Default when the section or the key is absent; "" for "key=".
    QString ReadString(const QString& Section, const QString& Ident, const QString& Default);
    // A whole number in decimal or in hexadecimal after "$", "0x" or "0X" (eight hexadecimal
    // digits at most, taken as 32 bits); Default for an empty text or no whole number.
    int ReadInteger(const QString& Section, const QString& Ident, int Default);
    // A number written with the locale's decimal separator; Default for an empty text or no
    // number.
    double ReadFloat(const QString& Section, const QString& Ident, double Default);
    bool ReadBool(const QString& Section, const QString& Ident, bool Default);

    // Writes fail with EIniFileException ("Unable to write to %s") when the file system refuses.
    // Line breaks in a value become blanks; a value with blanks at its ends, or one in double
    // quotes, is written in double quotes so that it reads back as it was.
    void WriteString(const QString& Section, const QString& Ident, const QString& Value);
    void WriteInteger(const QString& Section, const QString& Ident, int Value);
    // General form, at most 15 significant digits, the locale's decimal separator.
    void WriteFloat(const QString& Section, const QString& Ident, double Value);
    void WriteBool(const QString& Section, const QString& Ident, bool Value);

    // The keys of Section; the "key=value" lines of Section; the names of all sections. The list
    // is cleared first and left empty for an absent section.
    void ReadSection(const QString& Section, TStrings* Strings);
    void ReadSectionValues(const QString& Section, TStrings* Strings);
    void ReadSections(TStrings* Strings);
    // Removes the section and its entries; a refusal fails like a write.
    void EraseSection(const QString& Section);
    // Removes the entry; a refusal is ignored (the removal is written with the next change).
    void DeleteKey(const QString& Section, const QString& Ident);

    // Between BeginUpdate and the matching EndUpdate changes stay in memory; EndUpdate writes
    // them in one replacement of the file and fails like a write. CancelUpdate closes an update
    // after a failure without writing; what it held is dropped when the object is released.
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    void CancelUpdate();
    // Writes the pending changes now.
    void UpdateFile();

    // The largest file that is read; a larger one is reported once, reads as empty, and writes
    // to it are dropped.
    static constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

private:
    TIniText& Text();
    // Writes the text now unless an update is open.
    void Changed(bool Modified);
    [[noreturn]] void WriteError() const;

    QString FFileName;
    std::optional<TIniText> FText;
    QByteArray FDiskBytes;    // what the file held when read or last written
    bool FExisted = false;    // the file existed when read
    bool FUnreadable = false; // it existed and could not be read: never replaced
    bool FTooLarge = false;   // larger than MaxFileSize: never replaced, writes dropped
    bool FDirty = false;
    int FUpdateCount = 0;
};

// Holds a TIniFile's writes until the end of a scope: written there when the scope ends
// normally, dropped when it ends by an exception.
class TIniUpdate {
public:
    explicit TIniUpdate(TIniFile* IniFile) : FIniFile(IniFile) { FIniFile->BeginUpdate(); }
    ~TIniUpdate()
    {
        if (FIniFile != nullptr)
            FIniFile->CancelUpdate();
    }
    TIniUpdate(const TIniUpdate&) = delete;
    TIniUpdate& operator=(const TIniUpdate&) = delete;
    // Ends the update and writes what it held.
    void Commit()
    {
        TIniFile* F = FIniFile;
        FIniFile = nullptr;
        F->EndUpdate();
    }

private:
    TIniFile* FIniFile;
};

#pragma once
// INI files with the toolkit's semantics: sections and keys compared without regard to case, a
// new key at the end of its section, a new section at the end of the file, an existing key
// replaced where it stands, and every line that is no entry (comments, blank lines, anything
// unparsable) kept as it was. Files are written in UTF-8; a file that is not valid UTF-8 was
// written under an 8-bit code page and is read as Windows-1252. CR LF, LF and CR all end a line;
// a file keeps the line end it had (LF for a new file).
//
// Nothing reaches the disk half-written: every change replaces the whole file atomically
// (a temporary file in the same folder, flushed and renamed over the old one).

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "Classes.h"

// A write that the file system refuses: "Unable to write to <full path>".
class EIniFileException : public Exception { using Exception::Exception; };

// The text of an INI file in memory, as TIniFile keeps it between reading and writing.
class TIniText {
public:
    TIniText();
    // Reads the bytes of a file: UTF-8 (a byte order mark is skipped) or, when they are not
    // valid UTF-8, Windows-1252.
    static TIniText Parse(const QByteArray& Bytes);
    // The whole text in UTF-8, every line followed by the file's line end.
    QByteArray ToBytes() const;
    // "\r\n" or "\n": the first line end the file had, "\n" for a new one.
    QString LineBreak() const { return FLineBreak; }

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
    struct TLine {
        QString Raw;         // the line as it stands in the file
        bool Entry = false;  // "key=value"
        bool Removed = false;
        QString Key;
        QString Value;
    };
    struct TSection {
        QString Name;
        bool HasHeader = false; // the lines before the first header have none
        bool Removed = false;
        QString Header;
        std::vector<TLine> Lines;
        // Folded key -> the indices of its entries (removed ones included), in file order.
        QHash<QString, std::vector<int>> Keys;
    };

    static QString Fold(const QString& Name);
    void AddLine(TSection& Section, TLine Line);
    const TSection* FindSection(const QString& Name) const;
    TSection* FindSection(const QString& Name);
    const TLine* FindEntry(const TSection& Section, const QString& Key) const;

    std::vector<TSection> FSections;
    // Folded section name -> the indices of the sections of that name, in file order.
    QHash<QString, std::vector<int>> FIndex;
    QString FLineBreak;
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

    // The largest file that is read; a larger one is taken as unreadable.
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

// INI files: what reading finds, where writing puts things, what it leaves alone, numbers under
// the locale, old 8-bit files, and writes that the file system refuses.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <csignal>
#include <cmath>
#include <functional>
#include <optional>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>
#include <cstdio>

#include "IniFiles.h"
#include "support/FileSupport.h"

namespace {
// Runs Do in a child process as an ordinary user (nobody, when the tests run as root, since root
// may write anywhere) and returns whether it returned true.
bool AsOrdinaryUser(const std::function<bool()>& Do)
{
    // Only the child changes its user. The parent just waits, so the test process keeps its own
    // ids.
    const pid_t Pid = ::fork();
    if (Pid == 0) {
        // Groups and group are set while still root, since a process that has already given up
        // root may no longer change them. Exit code 2 marks a failed switch, which the parent
        // reads as false like any nonzero code.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        // An exception from Do is printed and counts as failure. _exit skips the destructors and
        // exit handlers of the forked copy of the test process.
        bool Ok = false;
        try {
            Ok = Do();
        } catch (const std::exception& E) {
            std::fprintf(stderr, "%s\n", E.what());
        }
        ::_exit(Ok ? 0 : 1);
    }
    int Status = 0;
    // True only if fork worked, the child exited on its own and it exited with 0; a child ended by
    // a signal gives false.
    return Pid > 0 && ::waitpid(Pid, &Status, 0) == Pid && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

// Inode of the file, or 0 when stat fails; the tests compare it before and after a write to tell a
// rewrite in place from a replacement.
ino_t Inode(const QString& Path)
{
    struct stat S {};
    return ::stat(QFile::encodeName(Path).constData(), &S) == 0 ? S.st_ino : 0;
}

class IniFile : public ::testing::Test {
protected:
    // Restores the C locale, since the float test changes the default locale.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
    // Each test gets a fresh temporary directory, removed along with the fixture.
    QString Path(const char* Name = "t.ini") const { return Dir.filePath(QString::fromLatin1(Name)); }
    QTemporaryDir Dir;
};
} // namespace

// Each case starts from Start and compares the whole file after one call. Sections and keys match
// whatever their case, replaced lines keep the file's own spelling of the key, and lines that are
// not entries stay.
TEST_F(IniFile, WritesWhereTheToolkitDoesAndKeepsEveryOtherLine)
{
    const QByteArray Start = "; settings\n"
                             "\n"
                             "[Main]\n"
                             "Name = Lucida Console\n"
                             "not an entry\n"
                             "Size=8\n"
                             "\n"
                             "; the next one\n"
                             "[Other]\n"
                             "k=v\n";
    struct TCase {
        const char* What;
        std::function<void(TIniFile&)> Do;
        QByteArray Expected;
    };
    const TCase Cases[] = {
        {"an existing key in other case is replaced where it stands, spelt as the file spells it",
         [](TIniFile& F) { F.WriteString("MAIN", "size", "10"); },
         "; settings\n\n[Main]\nName = Lucida Console\nnot an entry\nSize=10\n\n; the next one\n[Other]\nk=v\n"},
        {"a new key goes after the last entry of its section",
         [](TIniFile& F) { F.WriteInteger("main", "Height", -11); },
         "; settings\n\n[Main]\nName = Lucida Console\nnot an entry\nSize=8\nHeight=-11\n\n; the next one\n"
         "[Other]\nk=v\n"},
        {"a new section goes at the end, after a blank line",
         [](TIniFile& F) { F.WriteString("New", "A", "1"); },
         "; settings\n\n[Main]\nName = Lucida Console\nnot an entry\nSize=8\n\n; the next one\n[Other]\nk=v\n\n"
         "[New]\nA=1\n"},
        {"deleting a key leaves the rest",
         [](TIniFile& F) { F.DeleteKey("main", "NAME"); },
         "; settings\n\n[Main]\nnot an entry\nSize=8\n\n; the next one\n[Other]\nk=v\n"},
        {"erasing a section takes its header and lines",
         [](TIniFile& F) { F.EraseSection("OTHER"); },
         "; settings\n\n[Main]\nName = Lucida Console\nnot an entry\nSize=8\n\n; the next one\n"},
        {"writing the value a key already has changes nothing",
         [](TIniFile& F) { F.WriteString("Main", "Name", "Lucida Console"); }, Start},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        WriteAll(Path(), Start);
        {
            // Closing the scope ends F before the file is read back.
            TIniFile F(Path());
            C.Do(F);
        }
        EXPECT_EQ(ReadAll(Path()), C.Expected.toStdString());
    }
}

// A second section named "font" adds nothing: only the first section of a name is read.
TEST_F(IniFile, ReadsSectionsAndKeysWithoutRegardToCase)
{
    WriteAll(Path(), "[Font]\r\nName=Courier New\r\nEmpty=\r\n Padded =  x y  \r\nQuoted=\" a \"\r\n"
                     "=nameless\r\n[font]\r\nName=second section of that name\r\n[Other]\r\nk=1");
    TIniFile F(Path());
    EXPECT_EQ(F.ReadString("FONT", "name", "d"), QStringLiteral("Courier New"));
    EXPECT_EQ(F.ReadString("Font", "Empty", "d"), QString());
    // Spaces around key and value are dropped, but not the one inside "x y".
    EXPECT_EQ(F.ReadString("Font", "padded", "d"), QStringLiteral("x y"));
    // Surrounding double quotes are removed, and the spaces they held stay.
    EXPECT_EQ(F.ReadString("Font", "Quoted", "d"), QStringLiteral(" a "));
    EXPECT_EQ(F.ReadString("Font", "Missing", "d"), QStringLiteral("d"));
    EXPECT_EQ(F.ReadString("Missing", "Name", "d"), QStringLiteral("d"));
    EXPECT_EQ(F.ReadString("other", "K", "d"), QStringLiteral("1"));
    EXPECT_TRUE(F.SectionExists("oThEr"));
    // A dotted name is not split into a section and a key.
    EXPECT_FALSE(F.SectionExists("Font.Name"));
    EXPECT_TRUE(F.ValueExists("font", "EMPTY"));

    TStringList L;
    F.ReadSectionValues("FONT", &L);
    // Keys and values come back trimmed and unquoted, and the nameless entry comes back as
    // "=nameless".
    EXPECT_EQ(L.ToStringList(), QStringList({"Name=Courier New", "Empty=", "Padded=x y", "Quoted= a ", "=nameless"}));
    F.ReadSection("Font", &L);
    EXPECT_EQ(L.ToStringList(), QStringList({"Name", "Empty", "Padded", "Quoted", ""}));
    F.ReadSections(&L);
    EXPECT_EQ(L.ToStringList(), QStringList({"Font", "Other"}));
    // An absent section empties L instead of leaving its old lines in it.
    F.ReadSectionValues("Absent", &L);
    EXPECT_EQ(L.Count(), 0);
}

// Leading and trailing spaces, quotes, '=', a leading ';' or '[' and non-ASCII text must all come
// back unchanged after a write and a fresh read.
TEST_F(IniFile, ValuesComeBackAsTheyWereWritten)
{
    const QString Values[] = {"", " leading", "trailing ", "  ", "\"quoted\"", "\"", "a=b=c", "; not a comment",
                              "[not a section]", "Ünïcödé ж €", "tab\there"};
    {
        TIniFile F(Path());
        for (int I = 0; I < static_cast<int>(std::size(Values)); ++I)
            F.WriteString("S", QStringLiteral("K%1").arg(I), Values[I]);
    }
    TIniFile F(Path());
    for (int I = 0; I < static_cast<int>(std::size(Values)); ++I)
        EXPECT_EQ(F.ReadString("S", QStringLiteral("K%1").arg(I), "default"), Values[I]) << I;
    // K0 was written as "" and reads back as "", not as "default".
    EXPECT_EQ(F.ReadString("S", "K0", "default"), QString()) << "an empty value is present";
    // A line break cannot stand in a value: it would start a line of its own.
    F.WriteString("S", "Two lines", "one\r\ntwo\nthree");
    // Every line break inside the value, CR LF or LF, becomes one space.
    EXPECT_EQ(TIniFile(Path()).ReadString("S", "Two lines", ""), QStringLiteral("one two three"));
    TStringList Sections;
    TIniFile(Path()).ReadSections(&Sections);
    // The value's text added no section of its own.
    EXPECT_EQ(Sections.ToStringList(), QStringList({"S"}));
}

TEST_F(IniFile, DuplicateKeysGoWhenTheKeyIsWritten)
{
    // Keys that match once case is ignored are duplicates; reading takes the first of them.
    WriteAll(Path(), "[S]\nk=1\nK=2\nother=x\nk=3\n");
    TIniFile F(Path());
    EXPECT_EQ(F.ReadString("S", "K", ""), QStringLiteral("1"));
    F.WriteString("s", "k", "9");
    // Writing the key puts the new value on the first line and removes the other duplicates.
    EXPECT_EQ(ReadAll(Path()), std::string("[S]\nk=9\nother=x\n"));
    F.WriteString("s", "other", "y");
    F.DeleteKey("S", "OTHER");
    EXPECT_EQ(ReadAll(Path()), std::string("[S]\nk=9\n"));
}

TEST_F(IniFile, ReadsWholeNumbersInDecimalAndHexadecimal)
{
    struct TCase {
        const char* Text;
        std::optional<int> Expected; // none: the default stands
    };
    const std::nullopt_t No = std::nullopt;
    // '$' and 0x mean hexadecimal; a sign may only stand before them. Hexadecimal wraps within 32
    // bits: $80000008 is 2147483656 - 4294967296 = -2147483640. Decimal beyond the int range,
    // inner spaces, fractions, a digit outside ASCII or trailing text give the default.
    const TCase Cases[] = {
        {"12", 12}, {"-7", -7}, {"+5", 5}, {"  42  ", 42}, {"$1F", 31}, {"0x1f", 31}, {"0XFF", 255},
        {"-$10", -16}, {"$80000008", -2147483640}, {"$FFFFFFFF", -1}, {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1}, {"2147483648", No}, {"$100000000", No}, {"", No}, {"abc", No},
        {"12abc", No}, {"1.5", No}, {"$", No}, {"0x", No}, {"-", No}, {"1 2", No}, {"٣", No},
        {"99999999999999999999999999", No}, {"$-5", No}, {"0x+5", No},
    };
    {
        TIniFile F(Path());
        // The writes are held and go to the file once, at EndUpdate.
        F.BeginUpdate();
        for (const TCase& C : Cases)
            F.WriteString("N", QString::fromUtf8(C.Text).isEmpty() ? QStringLiteral("empty") : QString::fromUtf8(C.Text),
                          QString::fromUtf8(C.Text));
        F.EndUpdate();
    }
    TIniFile F(Path());
    for (const TCase& C : Cases) {
        const QString Key = QString::fromUtf8(C.Text).isEmpty() ? QStringLiteral("empty") : QString::fromUtf8(C.Text);
        // 777 stands for the default, which every case without an expected value must give.
        EXPECT_EQ(F.ReadInteger("N", Key, 777), C.Expected.value_or(777)) << C.Text;
    }
    EXPECT_EQ(F.ReadInteger("N", "absent", 5), 5);
    F.WriteInteger("N", "neg", -2147483640);
    // Integers are written in decimal, negatives too.
    EXPECT_EQ(TIniFile(Path()).ReadString("N", "neg", ""), QStringLiteral("-2147483640"));
    F.WriteBool("N", "yes", true);
    // true is written as "1".
    EXPECT_EQ(TIniFile(Path()).ReadString("N", "yes", ""), QStringLiteral("1"));
    EXPECT_TRUE(TIniFile(Path()).ReadBool("N", "yes", false));
}

TEST_F(IniFile, FloatsFollowTheLocalesDecimalSeparator)
{
    struct TCase {
        QLocale Locale;
        double Value;
        const char* Written;
    };
    // 1/3 is written with 15 significant digits; the tolerance below is a relative 1e-15.
    const TCase Cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), 0.1, "0.1"},
        {QLocale(QLocale::English, QLocale::UnitedStates), 1.0 / 3, "0.333333333333333"},
        {QLocale(QLocale::English, QLocale::UnitedStates), 1234567.5, "1234567.5"},
        {QLocale(QLocale::English, QLocale::UnitedStates), -2.0, "-2"},
        {QLocale(QLocale::German, QLocale::Germany), 2.5, "2,5"},
        {QLocale(QLocale::German, QLocale::Germany), 1234567.25, "1234567,25"},
        {QLocale(QLocale::French, QLocale::France), 0.125, "0,125"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Written);
        // The default locale gives the decimal separator for both writing and reading; TearDown
        // puts C back.
        QLocale::setDefault(C.Locale);
        TIniFile F(Path());
        F.WriteFloat("F", "V", C.Value);
        EXPECT_EQ(TIniFile(Path()).ReadString("F", "V", ""), QString::fromLatin1(C.Written));
        // Fifteen significant digits come back.
        EXPECT_NEAR(TIniFile(Path()).ReadFloat("F", "V", -1), C.Value, std::abs(C.Value) * 1e-15);
    }
    // Written under one separator and read under the other: no number, the default stands.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TIniFile(Path()).WriteFloat("F", "V", 2.5);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // "2,5" written under German is no number under US English, so the default 7 comes back.
    EXPECT_EQ(TIniFile(Path()).ReadFloat("F", "V", 7), 7);
    TIniFile(Path()).WriteString("F", "V", "");
    EXPECT_EQ(TIniFile(Path()).ReadFloat("F", "V", 7), 7);
    TIniFile(Path()).WriteString("F", "V", "1e3");
    // Exponent notation is accepted: "1e3" reads as 1000.
    EXPECT_EQ(TIniFile(Path()).ReadFloat("F", "V", 7), 1000);
}

TEST_F(IniFile, ReadsOldEightBitFilesAndBothLineEnds)
{
    struct TCase {
        const char* What;
        QByteArray Bytes;
    };
    // UTF-8 with or without a byte order mark and 8-bit Windows-1252 text, ending lines in LF, CR
    // LF or a lone CR, must all read the same name and size.
    const TCase Cases[] = {
        {"UTF-8, LF", "[Font]\nName=Caf\xC3\xA9 \xE2\x82\xAC\nSize=8\n"},
        {"UTF-8 with a byte order mark, CR LF", "\xEF\xBB\xBF[Font]\r\nName=Caf\xC3\xA9 \xE2\x82\xAC\r\nSize=8\r\n"},
        {"Windows-1252, CR LF", "[Font]\r\nName=Caf\xE9 \x80\r\nSize=8\r\n"},
        {"Windows-1252, CR only, no last line end", "[Font]\rName=Caf\xE9 \x80\rSize=8"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        WriteAll(Path(), C.Bytes);
        TIniFile F(Path());
        EXPECT_EQ(F.ReadString("font", "name", ""), QStringLiteral("Café €"));
        EXPECT_EQ(F.ReadInteger("font", "size", 0), 8);
    }
    // Writing keeps the lines of an 8-bit file as they were and writes its own in UTF-8, with the
    // file's line end.
    WriteAll(Path(), "; \xE9t\xE9\r\n[Font]\r\nName=Caf\xE9\r\n");
    // The new line ends in CR LF like the file's lines, and the 8-bit comment and name keep their
    // bytes.
    TIniFile(Path()).WriteInteger("Font", "Size", 9);
    EXPECT_EQ(ReadAll(Path()), std::string("; \xE9t\xE9\r\n[Font]\r\nName=Caf\xE9\r\nSize=9\r\n"));
    // The stored 8-bit bytes already read as "Café", so nothing is written.
    TIniFile(Path()).WriteString("Font", "Name", "Café");
    EXPECT_EQ(ReadAll(Path()), std::string("; \xE9t\xE9\r\n[Font]\r\nName=Caf\xE9\r\nSize=9\r\n"));
    TIniFile(Path()).WriteString("Font", "Name", "Cafés");
    // A changed value is written in UTF-8, so é takes two bytes while the comment keeps its single
    // 8-bit bytes.
    EXPECT_EQ(ReadAll(Path()), std::string("; \xE9t\xE9\r\n[Font]\r\nName=Caf\xC3\xA9s\r\nSize=9\r\n"));
    // Reading skips one byte order mark; a second one is text and stays so after a write.
    WriteAll(Path(), "\xEF\xBB\xBF\xEF\xBB\xBF[A]\nk=1\n");
    TIniFile(Path()).WriteString("B", "k", "2");
    // The new section is appended after the untouched lines, with LF line ends as in the file.
    EXPECT_EQ(ReadAll(Path()), std::string("\xEF\xBB\xBF\xEF\xBB\xBF[A]\nk=1\n\n[B]\nk=2\n"));
    EXPECT_FALSE(TIniFile(Path()).SectionExists("A"));
}

TEST_F(IniFile, EachLineIsReadInItsOwnEncodingAndKeptByteForByte)
{
    // One Latin-1 byte in a comment must not turn the UTF-8 font name into mojibake, and what is
    // not rewritten keeps its bytes and its own line end.
    const QByteArray Start = "[Font]\r\n"
                             "Name=Mono \xC3\x85\xC3\xA9\n"
                             "; r\xE9sum\xE9 \xFF\r"
                             "Old=caf\xE9\n"
                             "Broken=\xC3\n"
                             "[\xC9t\xE9]\n"
                             "k=1";
    // Lines end in CR LF, LF or a lone CR, and the last one has no line end at all.
    WriteAll(Path(), Start);
    {
        TIniFile F(Path());
        EXPECT_EQ(F.ReadString("font", "name", ""), QStringLiteral("Mono Åé"));
        EXPECT_EQ(F.ReadString("font", "old", ""), QStringLiteral("café"));
        // A lone UTF-8 lead byte is no valid UTF-8, so this line is read as 8-bit text and gives
        // "Ã".
        EXPECT_EQ(F.ReadString("font", "broken", ""), QStringLiteral("Ã"));
        // The 8-bit header reads "Été", and section names match whatever their case.
        EXPECT_EQ(F.ReadString("ÉTÉ", "k", ""), QStringLiteral("1"));
        F.WriteInteger("Font", "Size", 9);
        F.WriteString("été", "k", "2");
    }
    // Only the lines written anew end in CR LF. Size goes after Font's last entry and before the
    // next header, and every line not rewritten keeps its bytes.
    EXPECT_EQ(ReadAll(Path()), std::string("[Font]\r\n"
                                           "Name=Mono \xC3\x85\xC3\xA9\n"
                                           "; r\xE9sum\xE9 \xFF\r"
                                           "Old=caf\xE9\n"
                                           "Broken=\xC3\n"
                                           "Size=9\r\n"
                                           "[\xC9t\xE9]\n"
                                           "k=2\r\n"));
    TIniFile Again(Path());
    EXPECT_EQ(Again.ReadString("Font", "Name", ""), QStringLiteral("Mono Åé"));
    EXPECT_EQ(Again.ReadString("Font", "Size", ""), QStringLiteral("9"));
}

// The heap that the process holds now, in bytes.
static size_t HeapInUse()
{
    // glibc's mallinfo2: uordblks is the space allocated from the main heap, hblkhd the space in
    // separately mapped blocks.
    const struct mallinfo2 M = ::mallinfo2();
    return M.uordblks + M.hblkhd;
}

TEST(IniText, AFileOfMillionsOfTinyLinesStaysSmall)
{
    // Files just under the read limit made of the smallest lines there are: beside the file's own
    // bytes, a few bytes per line (five for a line of one byte), never a structure per line.
    struct TCase {
        const char* What;
        QByteArray Line;
    };
    const TCase Cases[] = {
        {"empty sections", "[]\n"},
        {"sections of one name", "[a]\n"},
        {"entries", "a=\n"},
        {"blank lines", "\n"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        // The line is repeated as many whole times as fit in MaxFileSize, then a last section is
        // added whose value the test reads and changes.
        const QByteArray Bytes = C.Line.repeated(TIniFile::MaxFileSize / C.Line.size()) + "[S]\nk=v\n";
        const size_t Before = HeapInUse();
        {
            TIniText Text = TIniText::Parse(Bytes);
            // Heap growth caused by the parsed text, measured while it is still alive.
            const size_t Held = HeapInUse() - Before;
            // At most six bytes per file byte: for a one-byte line, its byte plus five more.
            EXPECT_LE(Held, 6 * static_cast<size_t>(Bytes.size())) << Held << " bytes for " << Bytes.size();
            EXPECT_EQ(Text.Value("s", "K"), std::optional<QString>(QStringLiteral("v")));
            EXPECT_TRUE(Text.SetValue("S", "k", "w"));
            EXPECT_TRUE(Text.SetValue("T", "k", "x"));
            const QByteArray Out = Text.ToBytes();
            // "k=w" is as long as "k=v", and "\n[T]\nk=x\n" adds 9 bytes.
            EXPECT_EQ(Out.size(), Bytes.size() + 9);
            EXPECT_TRUE(Out.endsWith("[S]\nk=w\n\n[T]\nk=x\n"));
        }
    }
}

TEST_F(IniFile, TouchesNoFileUntilItWrites)
{
    const QString P = Path("new.ini");
    {
        TIniFile F(P);
        EXPECT_EQ(F.FileName(), P);
        // Reading, deleting and erasing on a missing file create nothing.
        EXPECT_EQ(F.ReadString("S", "K", "d"), QStringLiteral("d"));
        F.DeleteKey("S", "K");
        F.EraseSection("S");
    }
    EXPECT_FALSE(QFileInfo::exists(P));
    TIniFile(P).WriteString("fScriblon.mText.Font", "Charset", "204");
    EXPECT_EQ(ReadAll(P), std::string("[fScriblon.mText.Font]\nCharset=204\n"));
    // No temporary or backup file is left beside it.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"new.ini"}));

    // A write that changes nothing leaves the file as it is, not even replaced.
    const ino_t Before = Inode(P);
    // Section and key differ only in case and the value is the same, so the file keeps its inode.
    TIniFile(P).WriteString("FSCRIBLON.mtext.font", "CHARSET", "204");
    EXPECT_EQ(Inode(P), Before);
    TIniFile(P).WriteString("fScriblon.mText.Font", "Charset", "0");
    EXPECT_NE(Inode(P), Before) << "every change replaces the file";
}

TEST_F(IniFile, HoldsWritesOfAnUpdateAndWritesThemOnce)
{
    const QString P = Path();
    TIniFile F(P);
    F.BeginUpdate();
    F.WriteString("A", "x", "1");
    F.BeginUpdate();
    F.WriteString("B", "y", "2");
    // The inner EndUpdate writes nothing; only the outermost one does.
    F.EndUpdate();
    EXPECT_FALSE(QFileInfo::exists(P));
    // Reads during an update see the writes it holds.
    EXPECT_EQ(F.ReadString("b", "Y", ""), QStringLiteral("2"));
    F.EndUpdate();
    EXPECT_EQ(ReadAll(P), std::string("[A]\nx=1\n\n[B]\ny=2\n"));

    // An update that ends by an error writes nothing and forgets what it held.
    try {
        // TIniUpdate opens an update for its scope. Leaving that scope by an exception drops the
        // held write from memory and from the file alike.
        TIniUpdate Update(&F);
        F.WriteString("A", "x", "changed");
        throw Exception("stop");
    } catch (const Exception&) {
    }
    EXPECT_EQ(F.ReadString("A", "x", ""), QStringLiteral("1"));
    EXPECT_EQ(ReadAll(P), std::string("[A]\nx=1\n\n[B]\ny=2\n"));
}

TEST_F(IniFile, ARefusedWriteNamesTheFileAndLeavesTheOldOneWhole)
{
    const QByteArray Old = "[Keep]\nthis=whole\n";
    WriteAll(Path("old.ini"), Old);
    ASSERT_TRUE(QDir(Dir.path()).mkdir("adir"));
    ASSERT_TRUE(QDir(Dir.path()).mkpath("full/sub"));
    WriteAll(Path("afile"), "x");

    struct TCase {
        const char* What;
        QString File;
        std::function<void(TIniFile&)> Do;
    };
    // Each case must throw EIniFileException whose text names the absolute path of the file.
    const TCase Cases[] = {
        {"folder missing", Path("missing/s.ini"), [](TIniFile& F) { F.WriteString("S", "K", "V"); }},
        {"folder is a file", Path("afile/s.ini"), [](TIniFile& F) { F.WriteInteger("S", "K", 1); }},
        {"the path is a folder", Path("adir"), [](TIniFile& F) { F.WriteFloat("S", "K", 1.5); }},
        {"erasing fails too", Path("missing/s.ini"),
         [](TIniFile& F) {
             try {
                 F.WriteString("S", "K", "V");
             } catch (const EIniFileException&) {
             }
             // After a refused write has been caught, erasing the section fails with the same
             // message.
             F.EraseSection("S");
         }},
        {"an update's end", Path("missing/s.ini"),
         [](TIniFile& F) {
             F.BeginUpdate();
             F.WriteString("S", "K", "V");
             // The error comes at EndUpdate, where the held write is finally made.
             F.EndUpdate();
         }},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        TIniFile F(C.File);
        try {
            C.Do(F);
            ADD_FAILURE() << "no error";
        } catch (const EIniFileException& E) {
            EXPECT_EQ(QString::fromUtf8(E.what()),
                      QStringLiteral("Unable to write to ") + QFileInfo(C.File).absoluteFilePath());
        }
    }
    // A failed write leaves the folder at the target path in place.
    EXPECT_TRUE(QFileInfo(Path("adir")).isDir());

    // A relative name is reported with its full path.
    const QString Cwd = QDir::currentPath();
    // Changes the process's working folder so that the relative name resolves inside Dir; it is
    // restored after the check.
    QDir::setCurrent(Dir.path());
    try {
        TIniFile("missing/rel.ini").WriteString("S", "K", "V");
        ADD_FAILURE() << "no error";
    } catch (const EIniFileException& E) {
        EXPECT_EQ(QString::fromUtf8(E.what()), QStringLiteral("Unable to write to ") + Path("missing/rel.ini"));
    }
    QDir::setCurrent(Cwd);

    // A deletion that cannot be written is dropped silently; the next write that can be made
    // takes it along.
    TIniFile Missing(Path("missing/s.ini"));
    EXPECT_NO_THROW(Missing.DeleteKey("S", "K"));
}

TEST_F(IniFile, AWritableFileInAFolderThatCannotBeWrittenIsRewrittenInPlace)
{
    // The folder takes no new file, so there is no room for a temporary file beside the target;
    // the file itself may be written, and so it is.
    ASSERT_EQ(::chmod(QFile::encodeName(Dir.path()).constData(), 0755), 0);
    ASSERT_TRUE(QDir(Dir.path()).mkdir("ro"));
    const QString P = Path("ro/scriblon.ini");
    WriteAll(P, "[Font]\nName=Old\n");
    WriteAll(Path("ro/locked.ini"), "[Font]\nName=Old\n");
    // 0666 lets the ordinary user write scriblon.ini, 0644 keeps locked.ini for its owner, and ro
    // itself takes no new files at 0555.
    ASSERT_EQ(::chmod(QFile::encodeName(P).constData(), 0666), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(Path("ro/locked.ini")).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(Path("ro")).constData(), 0555), 0);
    const ino_t Before = Inode(P);

    EXPECT_TRUE(AsOrdinaryUser([&] {
        TIniFile(P).WriteString("Font", "Name", "New");
        TIniFile(P).WriteString("Font", "Size", "9");
        return true;
    }));
    EXPECT_EQ(ReadAll(P), std::string("[Font]\nName=New\nSize=9\n"));
    // Same inode: the file was rewritten in place, not replaced.
    EXPECT_EQ(Inode(P), Before);
    // A file that may not be written either is still refused, and stays as it was.
    EXPECT_TRUE(AsOrdinaryUser([&] {
        try {
            TIniFile(Path("ro/locked.ini")).WriteString("Font", "Name", "New");
        } catch (const EIniFileException& E) {
            // Only the expected message gives true; any other outcome, no error included, makes
            // the child exit with 1.
            return QString::fromUtf8(E.what()) == QStringLiteral("Unable to write to ") + Path("ro/locked.ini");
        }
        return false;
    }));
    EXPECT_EQ(ReadAll(Path("ro/locked.ini")), std::string("[Font]\nName=Old\n"));
    // No temporary file is left in ro.
    EXPECT_EQ(QDir(Path("ro")).entryList(QDir::Files | QDir::Hidden), QStringList({"locked.ini", "scriblon.ini"}));
    ::chmod(QFile::encodeName(Path("ro")).constData(), 0755);
}

TEST_F(IniFile, AWrittenFileStaysWhatItWas)
{
    // Its mode, its other hard links, and its owner and group when root writes a user's file.
    const QString P = Path("t.ini");
    WriteAll(P, "[A]\nk=1\n");
    // An uncommon mode, so that a change to it would show.
    ASSERT_EQ(::chmod(QFile::encodeName(P).constData(), 0604), 0);
    ASSERT_EQ(::link(QFile::encodeName(P).constData(), QFile::encodeName(Path("other.ini")).constData()), 0);
    const bool Root = ::geteuid() == 0;
    if (Root) {
        ASSERT_EQ(::chown(QFile::encodeName(P).constData(), 65534, 65534), 0);
    }

    TIniFile(P).WriteString("A", "k", "2");
    // Through the second link the same file is written, so both writes show in P.
    TIniFile(Path("other.ini")).WriteString("A", "j", "3");
    EXPECT_EQ(ReadAll(P), std::string("[A]\nk=2\nj=3\n"));
    struct stat S {};
    ASSERT_EQ(::stat(QFile::encodeName(P).constData(), &S), 0);
    // Two links still: the file was rewritten in place, since a replacement would have split the
    // links.
    EXPECT_EQ(S.st_nlink, 2u);
    EXPECT_EQ(S.st_mode & 07777, 0604u);
    if (Root) {
        EXPECT_EQ(S.st_uid, 65534u);
        EXPECT_EQ(S.st_gid, 65534u);
    }

    // With one link, root's rewrite of a user's file is a replacement that keeps the owner.
    ASSERT_EQ(::unlink(QFile::encodeName(Path("other.ini")).constData()), 0);
    const ino_t Before = Inode(P);
    TIniFile(P).WriteString("A", "k", "4");
    ASSERT_EQ(::stat(QFile::encodeName(P).constData(), &S), 0);
    // A new inode: with one link the file was replaced, yet mode and owner were kept.
    EXPECT_NE(S.st_ino, Before);
    EXPECT_EQ(S.st_mode & 07777, 0604u);
    if (Root) {
        EXPECT_EQ(S.st_uid, 65534u);
        EXPECT_EQ(S.st_gid, 65534u);
    }
    EXPECT_EQ(ReadAll(P), std::string("[A]\nk=4\nj=3\n"));
}

TEST_F(IniFile, AFullDiskLeavesTheOldFileWhole)
{
    // The file system refuses to grow a file past a limit, as a full disk would: the write of
    // the new text fails half-way, and the old file must stay as it was with no remains.
    const QString P = Path("old.ini");
    QByteArray Old = "[Keep]\n";
    for (int I = 0; I < 100; ++I)
        Old += "line" + QByteArray::number(I) + "=some value that takes room\n";
    WriteAll(P, Old);

    TIniFile F(P);
    EXPECT_EQ(F.ReadString("keep", "line99", ""), QStringLiteral("some value that takes room"));
    struct rlimit Saved {};
    ::getrlimit(RLIMIT_FSIZE, &Saved);
    // Going past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process; with it
    // ignored, the write fails with an error instead.
    const auto SavedHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit Small = Saved;
    // 1024 bytes is far below the old text of a hundred lines, so the new text cannot be written
    // whole.
    Small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &Small), 0);
    bool Refused = false;
    try {
        F.WriteString("Keep", "line0", "a longer value that the full disk will not take");
    } catch (const EIniFileException& E) {
        Refused = true;
        EXPECT_EQ(QString::fromUtf8(E.what()), QStringLiteral("Unable to write to ") + P);
    }
    ::setrlimit(RLIMIT_FSIZE, &Saved);
    std::signal(SIGXFSZ, SavedHandler);
    EXPECT_TRUE(Refused);
    // The old bytes are all there, and no partial or temporary file is left.
    EXPECT_EQ(ReadAll(P), Old.toStdString());
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"old.ini"}));
}

TEST_F(IniFile, AFileThatCannotBeReadIsNeverReplaced)
{
    // A pipe in the file's place would block a reader for ever.
    const QString Pipe = Path("pipe.ini");
    ASSERT_EQ(::mkfifo(QFile::encodeName(Pipe).constData(), 0600), 0);
    // Reading a pipe gives the default without blocking.
    EXPECT_EQ(TIniFile(Pipe).ReadString("S", "K", "d"), QStringLiteral("d"));
    EXPECT_THROW(TIniFile(Pipe).WriteString("S", "K", "v"), EIniFileException);


    // Larger than any INI file is read: the first use says so once, naming the file; it reads
    // as empty and is never written, and nothing more is said of it.
    const QString P = Path("huge.ini");
    {
        QFile F(P);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("[S]\nK=1\n");
        // One byte over MaxFileSize, with the first 8 bytes a real entry.
        ASSERT_TRUE(F.resize(TIniFile::MaxFileSize + 1));
    }
    TIniFile F(P);
    try {
        F.ReadString("S", "K", "d");
        ADD_FAILURE() << "no error";
    } catch (const EIniFileTooLarge& E) {
        EXPECT_EQ(QString::fromUtf8(E.what()),
                  P + QStringLiteral(" is larger than 16 MB: the settings in it were not read and will not be saved"));
    }
    // Later reads give the default without another error.
    EXPECT_EQ(F.ReadString("S", "K", "d"), QStringLiteral("d"));
    EXPECT_NO_THROW(F.WriteString("S", "K", "2"));
    // Writes, even from a new TIniFile, change neither the size nor the content.
    EXPECT_NO_THROW(TIniFile(P).WriteString("S", "K", "3"));
    EXPECT_EQ(QFileInfo(P).size(), TIniFile::MaxFileSize + 1);
    EXPECT_EQ(ReadAll(P).substr(0, 8), std::string("[S]\nK=1\n"));
}

// The main window remembers the text box's font in its INI file: the first start writes it on
// closing, the next start shows it, and a file that holds garbage still lets the window come up.
// Every test of this executable gets an INI file in a temporary folder of its own, so that no
// main window ever writes beside the test executable.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QPlainTextEdit>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include "ufScriblon.h"
#include "uScriblonTexts.h"
#include "support/FileSupport.h"

namespace {
// Gives every test in this executable an INI path inside a fresh temporary folder before the test
// runs, so a window created outside the RememberedFont fixture still writes there;
// RememberedFont::SetUp then points the override at its own folder.
class TIniSandbox : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        // Each test start replaces the previous folder, so no test sees a file an earlier test
        // wrote.
        FDir = std::make_unique<QTemporaryDir>();
        TfScriblon::SetIniFileNameOverride(FDir->filePath(QStringLiteral("scriblon.ini")));
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        // The override is cleared before the folder is deleted, so no window built after this
        // points into a folder that no longer exists.
        TfScriblon::SetIniFileNameOverride(QString());
        FDir.reset();
    }
    std::unique_ptr<QTemporaryDir> FDir;
};

// Runs once, during static initialisation, before any test starts; gtest's listener list takes
// ownership of the appended listener and deletes it at exit.
const bool GSandboxed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new TIniSandbox);
    return true;
}();

// Main windows started and closed on an INI file of the test's own, with errors recorded.
class RememberedFont : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Checking the flag ties the fixture to the sandbox, so the listener is surely installed
        // whenever these tests run.
        ASSERT_TRUE(GSandboxed);
        Ini = Dir.filePath(QStringLiteral("scriblon.ini"));
        // Every window this fixture starts reads and writes this file, which lives in the
        // fixture's own temporary folder.
        TfScriblon::SetIniFileNameOverride(Ini);
        Application()->SetTitle(QString::fromUtf8(Texts::STitle));
        // Errors are collected here rather than shown, so each test can compare their exact texts.
        Application()->OnException = [this](TObject*, const std::exception& E) {
            Errors << QString::fromUtf8(E.what());
        };
    }
    // The window is destroyed first, and destroying it writes the INI, while the recording handler
    // is still in place; only then are the dialog stub and the handler cleared.
    void TearDown() override
    {
        Form.reset();
        TFontDialog::SetExecutor({});
        Application()->OnException = nullptr;
    }
    TfScriblon* Start()
    {
        // reset builds the new window before it deletes the old one, so the tests call Close
        // before a second Start; otherwise the old window would write its file after the new one
        // had read it.
        Form.reset(new TfScriblon(nullptr));
        return Form.get();
    }
    // Destroying the window is what writes the stored font.
    void Close() { Form.reset(); }
    // The file the first start writes, with this machine's values.
    static std::string FirstStartFile(int Size)
    {
        // Keys come out in alphabetical order. Size is the point size the live font reports for
        // Height=-11 on this screen, so the caller reads it from the window instead of fixing it
        // here.
        return "[fScriblon.mText.Font]\n"
               "Charset=204\n"
               "Color=-2147483640\n"
               "Height=-11\n"
               "Name=Lucida Console\n"
               "Pitch=0\n"
               "Size=" + std::to_string(Size) + "\n"
               "Style=\n";
    }
    // What FormCreate does after the font has been read.
    void ExpectWholeWindow(TfScriblon* F)
    {
        // These checks hold only if the start-up ran to its end, so a bad INI file must not cut it
        // short.
        EXPECT_EQ(F->Caption(), QStringLiteral("tvx Scriblon"));
        EXPECT_EQ(F->eFont->Text(), F->FontDisplayName(F->mText->Font()));
        EXPECT_EQ(F->FontDialog1->Font()->Name(), F->mText->Font()->Name());
        EXPECT_EQ(F->FontDialog1->Font()->Height(), F->mText->Font()->Height());
        EXPECT_TRUE(F->AcceptFiles());
        EXPECT_GT(F->CellWidth(), 0);
        EXPECT_GT(F->CellHeight(), 0);
        // The glyph strip is one cell high, so a change of font has to rebuild it.
        EXPECT_EQ(F->StripRaster().Height(), F->CellHeight());
    }

    QTemporaryDir Dir;
    QString Ini;
    QStringList Errors;
    std::unique_ptr<TfScriblon> Form;
};
} // namespace

TEST_F(RememberedFont, FirstStartShowsTheDesignFontAndClosingWritesIt)
{
    TfScriblon* F = Start();
    // The storage component keeps only the text box's font, and its empty section name yields the
    // section "fScriblon.mText.Font" seen in the written file.
    EXPECT_EQ(F->QelStorage1->IniFile(), Ini);
    EXPECT_EQ(F->QelStorage1->StoredProps()->ToStringList(), QStringList({"mText.Font"}));
    EXPECT_TRUE(F->QelStorage1->IniSection().isEmpty());
    EXPECT_EQ(F->mText->Font()->Name(), QStringLiteral("Lucida Console"));
    EXPECT_EQ(F->mText->Font()->Height(), -11);
    ExpectWholeWindow(F);
    // Reading a missing file creates nothing; the file first appears on Close.
    EXPECT_FALSE(QFileInfo::exists(Ini)) << "nothing is written before closing";
    const int Size = F->mText->Font()->Size();
    Close();
    EXPECT_EQ(ReadAll(Ini), FirstStartFile(Size));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(RememberedFont, TheNextStartShowsTheChosenFontEverywhere)
{
    TfScriblon* F = Start();
    const int DesignCellHeight = F->CellHeight();
    TFontDialog::SetExecutor([](TFontDialog& D) {
        D.Font()->SetName(QStringLiteral("DejaVu Sans Mono"));
        D.Font()->SetSize(16);
        D.Font()->SetStyle(TFont::fsBold | TFont::fsItalic);
        D.Font()->SetCharset(0);
        return true;
    });
    // The stubbed dialog accepts at once, so the chosen font goes to the text box, the caption and
    // the strip in a single click.
    F->bFont->Click();
    const QString Shown = F->eFont->Text();
    const int CellWidth = F->CellWidth();
    const int CellHeight = F->CellHeight();
    const int Height = F->mText->Font()->Height();
    EXPECT_GT(CellHeight, DesignCellHeight);
    Close();
    EXPECT_NE(ReadAll(Ini).find("Name=DejaVu Sans Mono\n"), std::string::npos) << ReadAll(Ini);
    EXPECT_NE(ReadAll(Ini).find("Style=fsBold,fsItalic\n"), std::string::npos) << ReadAll(Ini);

    // With the stub cleared, the second start can get its font only from the file the first one
    // wrote.
    TFontDialog::SetExecutor({});
    F = Start();
    EXPECT_EQ(F->eFont->Text(), Shown);
    // The caption reads "name, point size", so 16 points shows as "DejaVu Sans Mono, 16".
    EXPECT_EQ(Shown, QStringLiteral("DejaVu Sans Mono, 16"));
    EXPECT_EQ(F->mText->Font()->Name(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(F->mText->Font()->Height(), Height);
    EXPECT_EQ(F->mText->Font()->Style(), TFont::fsBold | TFont::fsItalic);
    EXPECT_EQ(F->mText->Font()->Charset(), 0);
    EXPECT_EQ(F->FontDialog1->Font()->Name(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(F->CellWidth(), CellWidth);
    EXPECT_EQ(F->CellHeight(), CellHeight);
    EXPECT_EQ(F->StripRaster().Height(), CellHeight);
    ExpectWholeWindow(F);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(RememberedFont, AFileOfGarbageStillLetsTheWindowComeUp)
{
    struct TCase {
        const char* What;
        QByteArray File;
        QString Error; // empty: none
        std::function<void(const TFont*)> Check;
    };
    // Bad values are skipped one key at a time. Where no value parses, the design font's Charset
    // 204 and Height -11 stay, and only Name is taken.
    const TCase Cases[] = {
        {"no number anywhere",
         "[fScriblon.mText.Font]\nCharset=lots\nColor=red\nHeight=tall\nName=No Such Face At All\nPitch=fpFixed\n"
         "Size=big\nStyle=\n",
         {},
         [](const TFont* F) {
             EXPECT_EQ(F->Charset(), 204);
             EXPECT_EQ(F->Color(), clWindowText);
             EXPECT_EQ(F->Height(), -11);
             EXPECT_EQ(F->Name(), QStringLiteral("No Such Face At All"));
             EXPECT_EQ(F->Pitch(), TFont::fpDefault);
         }},
        {"numbers out of every range",
         "[fScriblon.mText.Font]\nCharset=-1\nColor=$7FFFFFFF\nHeight=-2147483648\nName=\nPitch=77\nSize=0\n",
         {},
         [](const TFont* F) {
             // Charset -1 comes back as 255, and Size=0 is applied after Height, so the height
             // ends at 0 however large the stored Height is.
             EXPECT_EQ(F->Charset(), 255);
             EXPECT_EQ(F->Color(), 0x7FFFFFFF);
             EXPECT_EQ(F->Height(), 0) << "Size comes last";
             EXPECT_EQ(F->Name(), QStringLiteral("Lucida Console")) << "a font keeps its name for an empty one";
             EXPECT_EQ(static_cast<int>(F->Pitch()), 77);
         }},
        {"a style the font does not have",
         "[fScriblon.mText.Font]\nCharset=0\nHeight=-13\nName=Liberation Mono\nStyle=[fsBold, fsShiny]\nSize=\n",
         QStringLiteral("Invalid property element: fsShiny"),
         [](const TFont* F) {
             EXPECT_EQ(F->Charset(), 0);
             EXPECT_EQ(F->Height(), -13);
             EXPECT_EQ(F->Name(), QStringLiteral("Liberation Mono"));
             EXPECT_EQ(F->Style(), TFont::TFontStyles());
         }},
        {"bytes that are no text", QByteArray("\x00\xFF\xFE[\x01=\x80\r\r\n]]==\n[fScriblon.mText.Font\nSize", 32), {},
         [](const TFont* F) { EXPECT_EQ(F->Height(), -11); }},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        Errors.clear();
        // Each case overwrites the file before the start, so no case inherits what the previous
        // close wrote.
        WriteAll(Ini, C.File);
        TfScriblon* F = Start();
        if (C.Error.isEmpty())
            EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
        else
            EXPECT_EQ(Errors, QStringList({C.Error}));
        C.Check(F->mText->Font());
        ExpectWholeWindow(F);
        // Closing writes what the font holds now, so the next start has nothing to complain of.
        Close();
        // A second start reads the file the first close wrote, and it must raise nothing; this
        // shows that closing replaced the garbage with values that can be read back.
        Errors.clear();
        Start();
        Close();
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(RememberedFont, AFileThatCannotBeWrittenIsReportedAndClosingStillEnds)
{
    // A regular file named "file" stands where a folder is needed, so the path below it can never
    // be created or written.
    WriteAll(Dir.filePath(QStringLiteral("file")), "not a folder");
    const QString Bad = Dir.filePath(QStringLiteral("file/scriblon.ini"));
    TfScriblon::SetIniFileNameOverride(Bad);
    Start();
    // The start only reads, and a file that cannot be read raises nothing; the failure appears
    // only when Close writes.
    EXPECT_TRUE(Errors.isEmpty());
    Close();
    EXPECT_EQ(Errors, QStringList({QStringLiteral("Unable to write to ") + Bad}));
}

TEST_F(RememberedFont, TheFileLivesBesideTheProgramOrInTheConfigurationFolder)
{
    // The environment is saved here and restored further down, because IniFileName reads these
    // variables and later tests share the process.
    const QByteArray SavedXdg = qgetenv("XDG_CONFIG_HOME");
    const QByteArray SavedHome = qgetenv("HOME");
    const QByteArray SavedSudo = qgetenv("SUDO_UID");
    const QByteArray SavedPkexec = qgetenv("PKEXEC_UID");
    // Cleared so that only the root cases below, which set SUDO_UID themselves, go through the
    // path that looks at them.
    qunsetenv("SUDO_UID");
    qunsetenv("PKEXEC_UID");
    const QString Home = Dir.filePath(QStringLiteral("home"));
    qputenv("HOME", Home.toUtf8());
    ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("bin")));

    struct TCase {
        const char* What;
        QString Exe;
        QByteArray Xdg; // "-" leaves it unset
        QString Expected;
    };
    // The lookup order shown by these cases: beside the executable with its extension replaced, as
    // in scriblon.bin becoming scriblon.ini; then an absolute XDG_CONFIG_HOME plus
    // scriblon/scriblon.ini; then HOME/.config/scriblon/scriblon.ini.
    const TCase Cases[] = {
        {"a folder that can be written", Dir.filePath("bin/scriblon"), "-", Dir.filePath("bin/scriblon.ini")},
        {"the extension replaced", Dir.filePath("bin/scriblon.bin"), "-", Dir.filePath("bin/scriblon.ini")},
        {"no such folder, configuration folder given", Dir.filePath("gone/scriblon"),
         Dir.filePath("cfg").toUtf8(), Dir.filePath("cfg/scriblon/scriblon.ini")},
        {"no such folder, no configuration folder", Dir.filePath("gone/scriblon"), "-",
         Home + QStringLiteral("/.config/scriblon/scriblon.ini")},
        {"a relative configuration folder is not taken", Dir.filePath("gone/scriblon"), "relative/cfg",
         Home + QStringLiteral("/.config/scriblon/scriblon.ini")},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        if (C.Xdg == "-")
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", C.Xdg);
        // IniFileName is given the executable's path directly, so no real program or folder of the
        // machine is involved.
        EXPECT_EQ(TfScriblon::IniFileName(C.Exe), C.Expected);
    }

    // A folder that is not the user's own gets no new file, even when it can be written: root
    // running the installed program must not leave a file among the system's programs.
    if (::geteuid() == 0) {
        qunsetenv("XDG_CONFIG_HOME");
        const QString Config = Home + QStringLiteral("/.config/scriblon/scriblon.ini");
        ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("theirs")));
        ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("used")));
        for (const char* Folder : {"theirs", "used"}) {
            const QByteArray Native = QFile::encodeName(Dir.filePath(QString::fromLatin1(Folder)));
            // The folder is handed to a user other than root and made writable by anyone, which
            // sets write permission apart from ownership.
            ASSERT_EQ(::chown(Native.constData(), 65534, 65534), 0);
            ASSERT_EQ(::chmod(Native.constData(), 0777), 0);
        }
        // An existing file is used where it lies, even inside another user's folder.
        WriteAll(Dir.filePath(QStringLiteral("used/scriblon.ini")), "");
        struct TOwnerCase {
            const char* What;
            QString Exe;
            const char* SudoUid; // null leaves it unset
            QString Expected;
        };
        // With SUDO_UID set, the owner that counts is the user who ran sudo: root's folder then
        // goes to the configuration folder, while the folder owned by that uid takes the file
        // beside the program.
        const TOwnerCase OwnerCases[] = {
            {"another user's folder that anyone may write", Dir.filePath("theirs/scriblon"), nullptr, Config},
            {"the file is there already", Dir.filePath("used/scriblon"), nullptr, Dir.filePath("used/scriblon.ini")},
            {"root's own folder", Dir.filePath("bin/scriblon"), nullptr, Dir.filePath("bin/scriblon.ini")},
            {"root's folder under sudo", Dir.filePath("bin/scriblon"), "1000", Config},
            {"the folder of the user who used sudo", Dir.filePath("theirs/scriblon"), "65534",
             Dir.filePath("theirs/scriblon.ini")},
        };
        for (const TOwnerCase& C : OwnerCases) {
            SCOPED_TRACE(C.What);
            if (C.SudoUid != nullptr)
                qputenv("SUDO_UID", C.SudoUid);
            EXPECT_EQ(TfScriblon::IniFileName(C.Exe), C.Expected);
            // Unset after each case, so a case with a null SudoUid never sees the uid of the case
            // before it.
            qunsetenv("SUDO_UID");
        }
    }
    // The environment is put back before the windows below are started.
    if (SavedXdg.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", SavedXdg);
    qputenv("HOME", SavedHome);
    if (!SavedSudo.isNull())
        qputenv("SUDO_UID", SavedSudo);
    if (!SavedPkexec.isNull())
        qputenv("PKEXEC_UID", SavedPkexec);

    // The configuration folder is made when the file is first written.
    const QString Deep = Dir.filePath(QStringLiteral("cfg2/scriblon/scriblon.ini"));
    // Two levels of folders are missing, and the write on Close must create both of them.
    TfScriblon::SetIniFileNameOverride(Deep);
    Start();
    Close();
    EXPECT_TRUE(QFileInfo::exists(Deep));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
}

// A stored height far beyond any glyph cell: the strip refuses it with a message naming the size,
// without building anything that large, and the window still comes up and closes.
TEST_F(RememberedFont, AHugeStoredHeightIsRefusedByTheStripAndTheWindowComesUp)
{
    // The height is in pixels, far above any glyph cell the strip will take.
    WriteAll(Ini, "[fScriblon.mText.Font]\nHeight=-1000000\nName=Liberation Mono\n");
    TfScriblon* F = Start();
    ASSERT_EQ(Errors.size(), 1) << Errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Errors[0].contains(QStringLiteral("1000000 pixels"))) << Errors[0].toStdString();
    // The font keeps the stored height even though the strip refused it; the caption and file
    // handling still come up.
    EXPECT_EQ(F->mText->Font()->Height(), -1000000);
    EXPECT_EQ(F->Caption(), QStringLiteral("tvx Scriblon"));
    EXPECT_EQ(F->eFont->Text(), F->FontDisplayName(F->mText->Font()));
    EXPECT_TRUE(F->AcceptFiles());
    Close();
    // The refused height is written back as it stands, and writing it raises no second error.
    EXPECT_EQ(Errors.size(), 1) << "closing writes the font as it stands";
}

// Ctrl+Q takes the close box's road: the message loop ends, the window is destroyed, and the
// font is written on the way out.
TEST_F(RememberedFont, CtrlQClosesAsTheCloseBoxDoesAndTheFontIsSaved)
{
    TfScriblon* F = nullptr;
    // CreateForm makes this window the main form, so closing it ends Run.
    Application()->CreateForm(F);
    ASSERT_EQ(Application()->MainForm(), F);
    int Size = 0;
    bool Sent = false;
    // A zero delay runs the lambda only once Run has started the message loop, so the key press
    // goes through that loop.
    QTimer::singleShot(0, F->Widget(), [&] {
        Size = F->mText->Font()->Size();
        F->Widget()->activateWindow();
        if (QTest::qWaitForWindowActive(F->Widget())) {
            QTest::keyClick(F->mText->Editor(), Qt::Key_Q, Qt::ControlModifier);
            Sent = true;
        }
    });
    // A window that did not close would keep the loop running: the watchdog ends it.
    bool TimedOut = false;
    // If Ctrl+Q failed to close the window, Run would never return; Terminate ends the loop after
    // 20 seconds, and TimedOut records that this happened.
    QTimer::singleShot(20000, [&] {
        TimedOut = true;
        Application()->Terminate();
    });
    Application()->Run();
    EXPECT_TRUE(Sent);
    EXPECT_FALSE(TimedOut);
    // The file holds the design font, which shows that the close from Ctrl+Q saved it just as the
    // close box does.
    EXPECT_EQ(ReadAll(Ini), FirstStartFile(Size));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
}

// Stored numbers whose sizes no int holds keep the font's own, as numbers that do not parse do,
// and closing writes the font as it stands.
TEST_F(RememberedFont, SizesBeyondAnIntKeepTheFont)
{
    // Each size gives a pixel height no int can hold; at 96 per inch, 1610612736 points × 96 / 72
    // = 2147483648, one more than the int maximum. The last line puts the int minimum directly
    // into Height and gives no Size.
    const char* Files[] = {
        "[fScriblon.mText.Font]\nSize=2147483647\n",
        "[fScriblon.mText.Font]\nSize=1610612736\n",
        "[fScriblon.mText.Font]\nSize=-2147483648\n",
        "[fScriblon.mText.Font]\nHeight=-2147483648\nSize=\n",
    };
    for (const char* File : Files) {
        SCOPED_TRACE(File);
        Errors.clear();
        WriteAll(Ini, File);
        TfScriblon* F = Start();
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
        // An unusable value leaves the design height of -11, the same as a value that does not
        // parse.
        EXPECT_EQ(F->mText->Font()->Height(), -11);
        EXPECT_EQ(F->eFont->Text(), F->FontDisplayName(F->mText->Font()));
        const int Size = F->mText->Font()->Size();
        EXPECT_GT(Size, 0);
        Close();
        const std::string Written = ReadAll(Ini);
        EXPECT_NE(Written.find("\nHeight=-11\n"), std::string::npos) << Written;
        // The rewritten file holds the point size the font reports now, not the stored one that
        // was too large.
        EXPECT_NE(Written.find("\nSize=" + std::to_string(Size) + "\n"), std::string::npos) << Written;
    }
}

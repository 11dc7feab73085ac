/*
 * Starts the converter with fork and execv, sends its standard streams to files in a numbered
 * capture folder, and sets its environment and resource limits in the child before exec. FinishCli
 * then waits for it and collects its exit status, peak resident size, CPU time and captured
 * outputs. StartCli and FinishCli work as a pair: the first creates the capture folder and the
 * second reads it, then deletes it. RunCliOnTerminal instead puts standard output on a
 * pseudo-terminal and reads the master side until the child closes it.
 */
#include "CliProcess.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

TCliChild StartCli(const TCliRun& Run)
{
    // Runs counts calls within this test process, so each run gets its own subfolder of Captures;
    // the third run, for example, writes into "<Captures>/3".
    static int Runs = 0;
    static QTemporaryDir Captures;
    TCliChild Started;
    Started.Capture = Captures.filePath(QString::number(++Runs));
    QDir().mkpath(Started.Capture);
    const QByteArray OutPath = QFile::encodeName(Started.Capture + QStringLiteral("/out"));
    const QByteArray ErrPath = QFile::encodeName(Started.Capture + QStringLiteral("/err"));
    // Argv points into Owned's bytes, so Owned must outlive execv.
    std::vector<QByteArray> Owned{Run.Program.isEmpty() ? QByteArray(SCRIBLON_CLI_PATH) : Run.Program};
    Owned.insert(Owned.end(), Run.Arguments.begin(), Run.Arguments.end());
    std::vector<char*> Argv;
    for (QByteArray& A : Owned)
        Argv.push_back(A.data());
    Argv.push_back(nullptr);
    std::vector<QByteArray> Env{"XDG_CACHE_HOME=" + TestCacheHome()};
    Env.insert(Env.end(), Run.Environment.begin(), Run.Environment.end());
    const pid_t Child = ::fork();
    if (Child == 0) {
        // putenv makes each string itself part of the environment, so Env must stay alive until
        // execv; later entries replace earlier ones of the same name, which lets a caller override
        // XDG_CACHE_HOME.
        for (QByteArray& E : Env)
            ::putenv(E.data());
        // Without a StdinFile the child reads /dev/null and sees end of input at once, not the
        // test's own standard input.
        const int In = ::open(Run.StdinFile.isEmpty() ? "/dev/null" : Run.StdinFile.constData(), O_RDONLY);
        // A given StdoutFile is opened without O_CREAT or O_TRUNC, so it must already exist; the
        // "out" capture is then never created and FinishCli reads it as empty.
        const int Out = Run.StdoutFile.isEmpty() ? ::open(OutPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600)
                                                 : ::open(Run.StdoutFile.constData(), O_WRONLY);
        const int Err = ::open(ErrPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (In < 0 || Out < 0 || Err < 0)
            ::_exit(127);
        ::dup2(In, 0);
        ::dup2(Out, 1);
        ::dup2(Err, 2);
        // Descriptors 0 to 2 are skipped, since closing one of them would close a stream that was
        // just set up.
        for (int Fd : {In, Out, Err})
            if (Fd > 2)
                ::close(Fd);
        if (!Run.WorkingDir.isEmpty() && ::chdir(Run.WorkingDir.constData()) != 0)
            ::_exit(127);
        // A value of 0 leaves the inherited limit in place; otherwise the soft and hard limits are
        // set to the same value.
        auto Limit = [](int Resource, rlim_t Value) {
            if (Value > 0) {
                const rlimit Bound{Value, Value};
                ::setrlimit(Resource, &Bound);
            }
        };
        Limit(RLIMIT_AS, static_cast<rlim_t>(Run.AddressSpaceMiB) << 20);
        Limit(RLIMIT_STACK, static_cast<rlim_t>(Run.StackMiB) << 20);
        Limit(RLIMIT_CPU, static_cast<rlim_t>(Run.CpuSeconds));
        Limit(RLIMIT_FSIZE, static_cast<rlim_t>(Run.FileSizeBytes));
        // Closing happens after the dup2 calls, so a listed standard descriptor is really gone
        // when the converter starts.
        for (int Fd : Run.Closed)
            ::close(Fd);
        // Kept across exec: a run that hangs is ended.
        ::alarm(static_cast<unsigned>(Run.Seconds));
        ::execv(Argv[0], Argv.data());
        ::_exit(127);
    }
    Started.Pid = Child;
    return Started;
}

TCliResult FinishCli(const TCliChild& Child)
{
    TCliResult R;
    int Status = 0;
    rusage Usage{};
    // If Pid is not positive or wait4 fails, Status stays -1 and PeakKiB stays 0.
    if (Child.Pid > 0 && ::wait4(Child.Pid, &Status, 0, &Usage) == Child.Pid) {
        // Death by a signal is mapped to 128 plus its number; the alarm's SIGALRM (14), for
        // example, gives 142.
        R.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
        R.PeakKiB = Usage.ru_maxrss;
        // User and system time are added, e.g. 1 s 600000 µs plus 0 s 500000 µs gives 2.1 s.
        R.CpuSeconds = static_cast<double>(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec)
                       + static_cast<double>(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
    }
    R.Out = ReadBytes(Child.Capture + QStringLiteral("/out"));
    R.Err = QString::fromUtf8(ReadBytes(Child.Capture + QStringLiteral("/err")));
    QDir(Child.Capture).removeRecursively();
    return R;
}

TCliResult RunCliOnTerminal(const std::vector<QByteArray>& Arguments, int Columns, int Lines,
                            const std::vector<QByteArray>& Environment)
{
    QTemporaryDir Capture;
    const QByteArray ErrPath = QFile::encodeName(Capture.filePath(QStringLiteral("err")));
    std::vector<QByteArray> Owned{QByteArray(SCRIBLON_CLI_PATH)};
    Owned.insert(Owned.end(), Arguments.begin(), Arguments.end());
    std::vector<char*> Argv;
    for (QByteArray& A : Owned)
        Argv.push_back(A.data());
    Argv.push_back(nullptr);
    // COLUMNS and LINES are set empty, so the size can reach the converter only through the
    // pseudo-terminal.
    std::vector<QByteArray> Env{"XDG_CACHE_HOME=" + TestCacheHome(), "COLUMNS=", "LINES="};
    Env.insert(Env.end(), Environment.begin(), Environment.end());
    TCliResult R;
    int Master = -1, Slave = -1;
    // winsize holds rows before columns.
    winsize Size{static_cast<unsigned short>(Lines), static_cast<unsigned short>(Columns), 0, 0};
    if (::openpty(&Master, &Slave, nullptr, nullptr, &Size) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return R;
    }
    const pid_t Child = ::fork();
    if (Child == 0) {
        ::close(Master);
        for (QByteArray& E : Env)
            ::putenv(E.data());
        const int In = ::open("/dev/null", O_RDONLY);
        const int Err = ::open(ErrPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (In < 0 || Err < 0)
            ::_exit(127);
        ::setsid();
        ::dup2(In, 0);
        ::dup2(Slave, 1);
        ::dup2(Err, 2);
        ::close(Slave);
        ::execv(Argv[0], Argv.data());
        ::_exit(127);
    }
    ::close(Slave);
    char Buffer[65536];
    for (;;) {
        const ssize_t Got = ::read(Master, Buffer, sizeof Buffer);
        if (Got <= 0)
            break; // EIO once the child has closed its side
        R.Out.append(Buffer, Got);
    }
    ::close(Master);
    int Status = 0;
    // Only a normal exit sets Status; a run ended by a signal keeps -1.
    if (Child > 0 && ::waitpid(Child, &Status, 0) == Child && WIFEXITED(Status))
        R.Status = WEXITSTATUS(Status);
    // The terminal turns each "\n" into "\r\n"; removing every "\r" also drops any carriage return
    // the converter wrote itself.
    R.Out.replace("\r", "");
    R.Err = QString::fromUtf8(ReadBytes(QFile::decodeName(ErrPath)));
    return R;
}

TCliResult RunCli(const TCliRun& Run)
{
    return FinishCli(StartCli(Run));
}

TCliResult RunCliRaw(const std::vector<QByteArray>& Arguments, const QByteArray& StdinFile,
                     const QByteArray& WorkingDir, const std::vector<QByteArray>& Environment,
                     int AddressSpaceMiB, int StackMiB)
{
    TCliRun Run;
    Run.Arguments = Arguments;
    Run.StdinFile = StdinFile;
    Run.WorkingDir = WorkingDir;
    Run.Environment = Environment;
    Run.AddressSpaceMiB = AddressSpaceMiB;
    Run.StackMiB = StackMiB;
    return RunCli(Run);
}

QByteArray TestCacheHome()
{
    static QTemporaryDir Dir;
    return QFile::encodeName(Dir.path());
}

QString SamplePicture()
{
    return QStringLiteral(SCRIBLON_SOURCE_DIR "/samples/scriblon.bmp");
}

void WriteBytes(const QString& Path, const QByteArray& Bytes)
{
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate)) << Path.toStdString();
    // A failed ASSERT returns only from this helper, not from the calling test.
    ASSERT_EQ(F.write(Bytes), Bytes.size());
}

QByteArray ReadBytes(const QString& Path)
{
    QFile F(Path);
    // A missing or unreadable file reads the same as an empty one.
    if (!F.open(QIODevice::ReadOnly))
        return {};
    return F.readAll();
}

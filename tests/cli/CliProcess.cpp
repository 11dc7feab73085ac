#include "CliProcess.h"

#include <gtest/gtest.h>

#include <QFile>

#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

TCliResult RunCliRaw(const std::vector<QByteArray>& Arguments, const QByteArray& StdinFile,
                     const QByteArray& WorkingDir, const std::vector<QByteArray>& Environment,
                     int AddressSpaceMiB, int StackMiB)
{
    QTemporaryDir Capture;
    const QByteArray OutPath = QFile::encodeName(Capture.filePath(QStringLiteral("out")));
    const QByteArray ErrPath = QFile::encodeName(Capture.filePath(QStringLiteral("err")));
    std::vector<QByteArray> Owned{QByteArray(SCRIBLON_CLI_PATH)};
    Owned.insert(Owned.end(), Arguments.begin(), Arguments.end());
    std::vector<char*> Argv;
    for (QByteArray& A : Owned)
        Argv.push_back(A.data());
    Argv.push_back(nullptr);
    std::vector<QByteArray> Env{"XDG_CACHE_HOME=" + TestCacheHome()};
    Env.insert(Env.end(), Environment.begin(), Environment.end());
    const pid_t Child = ::fork();
    if (Child == 0) {
        for (QByteArray& E : Env)
            ::putenv(E.data());
        const int In = ::open(StdinFile.isEmpty() ? "/dev/null" : StdinFile.constData(), O_RDONLY);
        const int Out = ::open(OutPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int Err = ::open(ErrPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (In < 0 || Out < 0 || Err < 0)
            ::_exit(127);
        ::dup2(In, 0);
        ::dup2(Out, 1);
        ::dup2(Err, 2);
        if (!WorkingDir.isEmpty() && ::chdir(WorkingDir.constData()) != 0)
            ::_exit(127);
        auto Limit = [](int Resource, int MiB) {
            if (MiB > 0) {
                const rlimit Bound{static_cast<rlim_t>(MiB) << 20, static_cast<rlim_t>(MiB) << 20};
                ::setrlimit(Resource, &Bound);
            }
        };
        Limit(RLIMIT_AS, AddressSpaceMiB);
        Limit(RLIMIT_STACK, StackMiB);
        ::execv(Argv[0], Argv.data());
        ::_exit(127);
    }
    TCliResult R;
    int Status = 0;
    rusage Usage{};
    if (Child > 0 && ::wait4(Child, &Status, 0, &Usage) == Child) {
        if (WIFEXITED(Status))
            R.Status = WEXITSTATUS(Status);
        R.PeakKiB = Usage.ru_maxrss;
        R.CpuSeconds = static_cast<double>(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec)
                       + static_cast<double>(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
    }
    R.Out = ReadBytes(QFile::decodeName(OutPath));
    R.Err = QString::fromUtf8(ReadBytes(QFile::decodeName(ErrPath)));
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
    std::vector<QByteArray> Env{"XDG_CACHE_HOME=" + TestCacheHome(), "COLUMNS=", "LINES="};
    Env.insert(Env.end(), Environment.begin(), Environment.end());
    TCliResult R;
    int Master = -1, Slave = -1;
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
    if (Child > 0 && ::waitpid(Child, &Status, 0) == Child && WIFEXITED(Status))
        R.Status = WEXITSTATUS(Status);
    R.Out.replace("\r", "");
    R.Err = QString::fromUtf8(ReadBytes(QFile::decodeName(ErrPath)));
    return R;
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
    ASSERT_EQ(F.write(Bytes), Bytes.size());
}

QByteArray ReadBytes(const QString& Path)
{
    QFile F(Path);
    if (!F.open(QIODevice::ReadOnly))
        return {};
    return F.readAll();
}

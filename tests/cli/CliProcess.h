#pragma once
// Runs the converter as a process with arguments in raw bytes (so names that are not UTF-8 reach
// it as they are), standard input from a file, and both outputs captured.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <string>
#include <vector>

struct TCliResult {
    int Status = -1;
    QByteArray Out;
    QString Err;
    long PeakKiB = 0;    // the run's largest resident size, as /usr/bin/time -v reports it
    double CpuSeconds = 0;
};

// One run of the converter, spelled out. Program: the converter's file (the built one when
// empty). Closed: standard descriptors the run starts without. FileSizeBytes, CpuSeconds: limits
// of the run when above 0. A run still going after Seconds is killed with SIGKILL.
struct TCliRun {
    std::vector<QByteArray> Arguments;
    QByteArray Program;
    QByteArray StdinFile;
    QByteArray StdoutFile; // captured when empty
    QByteArray WorkingDir;
    std::vector<QByteArray> Environment;
    std::vector<int> Closed;
    int AddressSpaceMiB = 0, StackMiB = 0, CpuSeconds = 0;
    long long FileSizeBytes = 0;
    int Seconds = 300;
};

// A run in progress: started by StartCli, waited for by FinishCli. Killed when the run is
// killed: by a signal, the signal's number plus 128 in Status.
struct TCliChild {
    int Pid = -1;
    QString Capture; // the folder of its captured outputs
};
TCliChild StartCli(const TCliRun& Run);
TCliResult FinishCli(const TCliChild& Child);
TCliResult RunCli(const TCliRun& Run);

// Environment: "NAME=VALUE" entries set for the run, on top of the test's own. AddressSpaceMiB
// and StackMiB: the run's address space and stack size are limited to that much, when above 0.
TCliResult RunCliRaw(const std::vector<QByteArray>& Arguments, const QByteArray& StdinFile = {},
                     const QByteArray& WorkingDir = {}, const std::vector<QByteArray>& Environment = {},
                     int AddressSpaceMiB = 0, int StackMiB = 0);

// Runs the converter with its standard output on a pseudo-terminal of Columns x Lines characters
// (0 x 0: a terminal that does not know its size); Out is what the terminal received, without the
// carriage returns it adds.
TCliResult RunCliOnTerminal(const std::vector<QByteArray>& Arguments, int Columns, int Lines,
                            const std::vector<QByteArray>& Environment = {});

// A cache folder for the converter's runs in this test process, so that no test writes to the
// user's own cache (every run gets it unless its environment names another).
QByteArray TestCacheHome();

// The sample picture of the repository.
QString SamplePicture();

// Writes Bytes to Path; fails the test when it cannot.
void WriteBytes(const QString& Path, const QByteArray& Bytes);
QByteArray ReadBytes(const QString& Path);

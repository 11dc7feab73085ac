#pragma once
// Files the converter writes: built in a temporary file beside the target and renamed into place
// only when all of it is written, so a failed run never leaves an empty or partial file and never
// harms what was there before. Names stay in the file system's bytes throughout.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <string>
#include <vector>

#include "SysUtils.h"

// "Unable to write to <full path>. <the system's reason>"
class EWriteError : public EStreamError { using EStreamError::EStreamError; };

// The full path of a name given on the command line, for messages.
QString FullDisplayPath(const QByteArray& Native);
// "Unable to write to <full path>. <the system's reason for Error>"
std::string UnableToWrite(const QByteArray& Native, int Error);

class TOutputFile {
public:
    // "-" is standard output. A target that exists and is not a regular file (a device, a pipe)
    // is written in place, since nothing could be renamed over it.
    explicit TOutputFile(const QByteArray& Native);
    ~TOutputFile(); // without Commit: the temporary file is removed, the target left as it was
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    void Write(const void* Data, std::size_t Size);
    void Write(const QByteArray& Data) { Write(Data.constData(), static_cast<std::size_t>(Data.size())); }
    // Flushes, and renames the temporary file over the target.
    void Commit();

private:
    [[noreturn]] void Fail(int Error) const;

    QByteArray FTarget;    // as given
    QByteArray FPlace;     // where the file really goes (a link's target)
    QByteArray FTemporary; // empty when written in place
    int FFd = -1;
    int FPendingSlot = -1; // where the signal handler finds the temporary file
    bool FOwnFd = true;
    bool FCommitted = false;
};

// Installs the handlers that remove every temporary file not yet in place when SIGINT or SIGTERM
// ends the program; a file that outgrows the size limit (SIGXFSZ) fails its write instead. Only
// SIGKILL, which no program can catch, can still leave a hidden ".NAME.XXXXXX" beside a target.
void RemoveOutputsOnSignals();

// The file identity (device and inode) of an existing file, links followed; false when the name
// does not name an existing file.
struct TFileId {
    unsigned long long Device = 0, Inode = 0;
    bool operator==(const TFileId&) const = default;
};
bool FileIdOf(const QByteArray& Native, TFileId& Id);

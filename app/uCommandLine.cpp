#include "uCommandLine.h"

#include "SysUtils.h"
#include "uPictureLoader.h"
#include "uScriblonTexts.h"

TCommandLine ParseCommandLine(const std::vector<QByteArray>& Arguments)
{
    TCommandLine Result;
    bool Options = true;
    for (const QByteArray& A : Arguments) {
        if (Options && A == "--") {
            Options = false;
        } else if (Options && (A == "-h" || A == "--help")) {
            // The first of help and version wins, as it stops the program.
            if (Result.Action == TCommandLine::caRun)
                Result.Action = TCommandLine::caHelp;
        } else if (Options && (A == "-V" || A == "--version")) {
            if (Result.Action == TCommandLine::caRun)
                Result.Action = TCommandLine::caVersion;
        } else if (Options && A.size() > 1 && A.startsWith('-')) {
            // A wrong command line is reported however the rest of it reads.
            Result.Action = TCommandLine::caUsageError;
            Result.Error = QString::fromStdString(Format(Texts::SUnknownOption, A.constData()));
            Result.Pictures.clear();
            return Result;
        } else {
            Result.Pictures << FileNameFromBytes(A);
        }
    }
    return Result;
}

QString CommandLineUsage()
{
    return QString::fromUtf8(Texts::SCommandLineUsage);
}

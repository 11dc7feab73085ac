#pragma once
// The window's command line: pictures to open, and the two options every desktop program has.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

struct TCommandLine {
    enum TAction { caRun, caHelp, caVersion, caUsageError };
    TAction Action = caRun;
    // The pictures named, in order, as file names (a name's bytes kept whatever they are).
    QStringList Pictures;
    // For caUsageError: the one line that says what is wrong.
    QString Error;
};

// Reads the arguments after the program's name: -h/--help, -V/--version, "--" to end the
// options; every other argument that begins with "-" (but "-" itself) is an error.
TCommandLine ParseCommandLine(const std::vector<QByteArray>& Arguments);

// The usage text that --help prints and a wrong command line follows its error with.
QString CommandLineUsage();

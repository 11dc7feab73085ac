#pragma once
// The converter's command line: every option once, with its value, its default and its help, so
// that parsing, --help and the README's table cannot drift apart. Free of Qt's GUI.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

#include "SysUtils.h"
#include "uColourArt.h"

// A wrong command line: exit status 2, before any picture is read.
class EUsage : public Exception { using Exception::Exception; };

struct TOptionEntry {
    char Short;           // 0 when there is no short form
    const char* Long;     // without the two dashes
    const char* Value;    // the value's name; nullptr for a switch
    const char* Default;  // shown in --help; nullptr when there is none to show
    const char* Help;
};

// Every option, in the order --help lists them.
const std::vector<TOptionEntry>& CliOptionTable();

struct TCliArgs {
    QString FontName = QStringLiteral("Lucida Console");
    int CharacterHeight = 11;
    bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
    unsigned Symbols = 1;        // the symbol sets (TSymbolSet); 1: ascii
    int Columns = 0;             // 0: not given
    int Rows = 0;                // 0: not given
    bool OwnSize = false;        // the picture at its own size, also at a terminal
    bool Plain = false;          // the window's colour rule also when scaling
    bool Invert = false;
    int Threshold = -1;          // -1: the window's colour rule; 0..256 white from this luma on
    bool AutoThreshold = false;  // per picture, from its histogram
    bool Tone = false;
    int Flatness = -1;           // -1: the default
    TColourMode Colour = TColourMode::cmNone;
    bool Background = false;     // with a colour: the cell's background too
    QString Format;              // picture format instead of the extension (lower case, no dot)
    QByteArray Output;           // file names exactly as given, in the file system's bytes
    QByteArray Html;
    QByteArray Png;
    QByteArray RasterOut;
    QByteArray StripOut;
    bool NoCache = false;
    bool ListFonts = false;
    bool Help = false;
    bool Version = false;
    std::vector<QByteArray> Pictures; // "-" is standard input
};

// Parses the arguments after the program's name. Raises EUsage on an unknown option, a missing or
// malformed value, or no picture where one is needed.
TCliArgs ParseCliArgs(const std::vector<QByteArray>& Arguments);

// The size in characters of the terminal that Fd writes to: from the terminal itself, else from
// COLUMNS and LINES, else 80 x 24. False when Fd is not a terminal.
bool TerminalSize(int Fd, int& Columns, int& Lines);

// The --help text.
std::string CliHelpText();

// A file name given on the command line, for messages: the bytes as UTF-8 where they are, with
// every byte that is not shown as \xNN.
QString DisplayName(const QByteArray& Native);

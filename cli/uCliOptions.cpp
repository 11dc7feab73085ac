/*
 * Turns the command line into a TCliArgs, with the static OptionTable as the single description of
 * every option. ParseCliArgs walks the words, finds each option by its long or short name in that
 * table, and passes the option's value to Apply, which checks it and stores it. Once all words are
 * read, it checks the options against each other. Every failure is thrown as EUsage with text
 * built from the message constants. CliHelpText renders the same table as wrapped help, while
 * TerminalSize and DisplayName serve the caller when it sizes output and names files in messages.
 */
#include "uCliOptions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

#include <sys/ioctl.h>
#include <unistd.h>

#include "uGlyphStrip.h"
#include "uSymbolSets.h"
#include "uToneMatcher.h"

namespace {

// Every user-visible text of the command line, in one place.
const char* const SUsageLine = "Usage: scriblon-cli [OPTION]... PICTURE...";
const char* const SAbout =
    "Turns pictures into text art: every character is the one whose glyph best matches\n"
    "that part of the picture. PICTURE - reads standard input.\n"
    "Picture formats: .bmp .gif .jpg .jpeg .png .ico .emf .wmf";
const char* const SExitCodes =
    "Exit status: 0 success, 1 a picture or an output failed, 2 a wrong command line\n"
    "(nothing is read then).";
const char* const SUnknownOption = "unknown option '%s'";
const char* const SMissingValue = "option '%s' needs a value (%s)";
const char* const SNoValueWanted = "option '--%s' takes no value";
const char* const SBadNumber = "%s must be a whole number from %d to %d, not '%s'";
const char* const SBadThreshold = "--threshold must be auto or a whole number from 0 to 256, not '%s'";
const char* const SBadFormat = "--format must be one of bmp gif jpg jpeg png ico emf wmf, not '%s'";
const char* const SNoPicture = "no picture given";
const char* const SOwnSizeAndSize = "--own-size cannot be used with --columns or --rows";
const char* const SBadSymbols =
    "--symbols must be a list of ascii latin blocks box braille geometric all, not '%s'";
const char* const SEmptyFileName = "option '--%s' needs a file name, not an empty one";
const char* const SBadColour = "--color must be one of none 16 256 full, not '%s'";
const char* const SBackgroundWithoutColour = "--background needs --color 16, 256 or full";

// The table below keeps only this string's c_str(), so it must live as long as the table. Being
// defined earlier in the same file, it is initialised first.
const std::string DefaultFlatnessText = std::to_string(DefaultToneFlatness);

// Apply picks its branch by comparing Long, so an entry added here without a matching branch in
// Apply is accepted and then ignored. Any Value name containing "FILE" makes Apply refuse an empty
// value.
const std::vector<TOptionEntry> OptionTable = {
    {'f', "font", "FAMILY", "Lucida Console",
     "font family; a fixed-pitch name that is not installed is drawn with an installed fixed-pitch face"},
    {'s', "size", "PIXELS", "11", "character height in pixels, from 1 to 512 (the character cell must fit in 512 x 512 pixels)"},
    {0, "bold", nullptr, nullptr, "bold glyphs"},
    {0, "italic", nullptr, nullptr, "italic glyphs"},
    {0, "underline", nullptr, nullptr, "underlined glyphs (the line takes part in the matching)"},
    {0, "strikeout", nullptr, nullptr, "struck-out glyphs (the line takes part in the matching)"},
    {0, "symbols", "SET[,SET]...", "ascii",
     "the characters to choose from: ascii (the window's), latin (the font's code page, 32 to 255), "
     "blocks (U+2580-259F), box (U+2500-257F), braille (U+2800-28FF), geometric (U+25A0-25FF), all; "
     "only glyphs the face really has, text in UTF-8; every set has the blank; suggested: all (scores best against the picture)"},
    {'c', "columns", "N", "the terminal's width when writing to one, else the picture at its own size",
     "scale the picture to N characters a line, rows from the font's real advance and height"},
    {'r', "rows", "N", "the terminal's height less one when writing to one",
     "scale the picture to N lines (with --columns: the largest text within both)"},
    {0, "own-size", nullptr, nullptr,
     "the picture at its own size, as in the window, also when writing to a terminal"},
    {0, "plain", nullptr, nullptr,
     "when scaling, the window's rule (white from half brightness, no --tone) instead of the art defaults"},
    {0, "invert", nullptr, nullptr, "swap black and white (light text on a dark background)"},
    {'t', "threshold", "N|auto", "auto when scaling, else the window's rule: white from half brightness",
     "brightness (0 to 256) from which a pixel is white; auto picks it per picture (Otsu)"},
    {0, "tone", nullptr, nullptr,
     "cells get the character that best shows their darkness and coarse shape, error diffused (on when scaling)"},
    {0, "flatness", "N", DefaultFlatnessText.c_str(),
     "with --tone: the largest spread of brightness (standard deviation, 0 to 255) of a cell matched by tone (255: every cell)"},
    {0, "color", "none|16|256|full", "none",
     "colour each character with the mean colour of the picture under its glyph's ink, as ANSI escapes "
     "(16 and 256: the nearest of xterm's default colours in CIELAB; full: 24-bit); also in --html and --png"},
    {0, "background", nullptr, nullptr,
     "with --color: also colour each cell's background, with the mean colour under the rest of the cell"},
    {0, "format", "EXT", "the extension, or the first bytes for -",
     "picture format of every input: bmp gif jpg jpeg png ico emf wmf"},
    {'o', "output", "FILE", "standard output", "write the text to FILE"},
    {0, "html", "FILE", nullptr, "also write a self-contained web page showing the text in its font"},
    {0, "png", "FILE", nullptr, "also write the text drawn with the very glyph cells it was matched against"},
    {0, "raster-out", "FILE.pbm", nullptr, "also write the one-bit picture as a binary PBM"},
    {0, "strip-out", "FILE.pbm", nullptr, "also write the glyph strip as a binary PBM"},
    {0, "no-cache", nullptr, nullptr, "neither read nor write cached glyph strips"},
    {0, "list-fonts", nullptr, nullptr, "list the installed fixed-pitch families and stop"},
    {'h', "help", nullptr, nullptr, "show this help and stop"},
    {'V', "version", nullptr, nullptr, "show the version and stop"},
};

// Compares whole names with a linear search, so there are no abbreviations: "--col" is an unknown
// option, not --color.
const TOptionEntry* FindLong(const std::string& Name)
{
    for (const TOptionEntry& S : OptionTable)
        if (Name == S.Long)
            return &S;
    return nullptr;
}

// Entries whose Short is 0 have no short form and never match.
const TOptionEntry* FindShort(char C)
{
    for (const TOptionEntry& S : OptionTable)
        if (S.Short != 0 && S.Short == C)
            return &S;
    return nullptr;
}

// The value is trimmed before conversion, so " 12" passes, but the error message shows the word as
// given. For example, "--columns 0" is rejected because the lower bound is 1.
int ParseNumber(const QByteArray& Value, const char* Option, int Low, int High)
{
    bool Ok = false;
    const int N = Value.trimmed().toInt(&Ok);
    if (!Ok || N < Low || N > High || Value.trimmed().isEmpty())
        throw EUsage(Format(SBadNumber, Option, Low, High, Value.constData()));
    return N;
}

// Value is empty for switches. A later occurrence of an option overwrites an earlier one, so "-s 9
// -s 12" ends with CharacterHeight 12.
void Apply(TCliArgs& Args, const TOptionEntry& Entry, const QByteArray& Value)
{
    const std::string Name = Entry.Long;
    // An empty name is no file: taken as it is, -o would write to standard output and --png
    // would write nothing at all.
    if (Entry.Value != nullptr && std::strstr(Entry.Value, "FILE") != nullptr && Value.isEmpty())
        throw EUsage(Format(SEmptyFileName, Entry.Long));
    // The family name is decoded from the local 8-bit encoding, while the file names further down
    // are kept as raw bytes.
    if (Name == "font") Args.FontName = QString::fromLocal8Bit(Value);
    else if (Name == "size") Args.CharacterHeight = ParseNumber(Value, "--size", 1, MaxGlyphCellPixels);
    else if (Name == "bold") Args.Bold = true;
    else if (Name == "italic") Args.Italic = true;
    else if (Name == "symbols") {
        if (!ParseSymbolSets(Value, Args.Symbols))
            throw EUsage(Format(SBadSymbols, Value.constData()));
    }
    else if (Name == "underline") Args.Underline = true;
    else if (Name == "strikeout") Args.StrikeOut = true;
    else if (Name == "columns") Args.Columns = ParseNumber(Value, "--columns", 1, 100000);
    else if (Name == "rows") Args.Rows = ParseNumber(Value, "--rows", 1, 100000);
    else if (Name == "own-size") Args.OwnSize = true;
    else if (Name == "plain") Args.Plain = true;
    else if (Name == "invert") Args.Invert = true;
    else if (Name == "threshold") {
        // "auto" must match exactly, including case. Both fields are set on either path, so
        // "--threshold auto --threshold 100" ends with a fixed threshold and AutoThreshold false.
        if (Value == "auto") {
            Args.AutoThreshold = true;
            Args.Threshold = -1;
        } else {
            bool Ok = false;
            const int N = Value.toInt(&Ok);
            if (!Ok || N < 0 || N > 256)
                throw EUsage(Format(SBadThreshold, Value.constData()));
            Args.Threshold = N;
            Args.AutoThreshold = false;
        }
    }
    else if (Name == "tone") Args.Tone = true;
    else if (Name == "flatness") Args.Flatness = ParseNumber(Value, "--flatness", 0, 255);
    else if (Name == "color") {
        // Mode names are matched exactly and are case-sensitive, so "Full" is rejected.
        static const std::pair<const char*, TColourMode> Modes[] = {
            {"none", TColourMode::cmNone}, {"16", TColourMode::cm16}, {"256", TColourMode::cm256}, {"full", TColourMode::cmFull}};
        const auto It = std::find_if(std::begin(Modes), std::end(Modes), [&](const auto& M) { return Value == M.first; });
        if (It == std::end(Modes))
            throw EUsage(Format(SBadColour, Value.constData()));
        Args.Colour = It->second;
    }
    else if (Name == "background") Args.Background = true;
    else if (Name == "format") {
        // The value is lower-cased and one leading dot is dropped: ".PNG" becomes "png". Only one
        // dot is dropped, so "..png" leaves ".png" and is rejected.
        const QString Ext = QString::fromLocal8Bit(Value).toLower().remove(0, Value.startsWith('.') ? 1 : 0);
        static const QStringList Known{"bmp", "gif", "jpg", "jpeg", "png", "ico", "emf", "wmf"};
        if (!Known.contains(Ext))
            throw EUsage(Format(SBadFormat, Value.constData()));
        Args.Format = Ext;
    }
    else if (Name == "output") Args.Output = Value;
    else if (Name == "html") Args.Html = Value;
    else if (Name == "png") Args.Png = Value;
    else if (Name == "raster-out") Args.RasterOut = Value;
    else if (Name == "strip-out") Args.StripOut = Value;
    else if (Name == "no-cache") Args.NoCache = true;
    else if (Name == "list-fonts") Args.ListFonts = true;
    else if (Name == "help") Args.Help = true;
    else if (Name == "version") Args.Version = true;
}

} // namespace

const std::vector<TOptionEntry>& CliOptionTable()
{
    return OptionTable;
}

// A word is a picture if options have ended, if it is exactly "-" (standard input), or if it does
// not start with '-'. After "--", even "-x" is a picture name.
TCliArgs ParseCliArgs(const std::vector<QByteArray>& Arguments)
{
    TCliArgs Args;
    bool OptionsEnded = false;
    for (size_t I = 0; I < Arguments.size(); ++I) {
        const QByteArray& A = Arguments[I];
        if (OptionsEnded || A == "-" || !A.startsWith('-')) {
            Args.Pictures.push_back(A);
            continue;
        }
        if (A == "--") {
            OptionsEnded = true;
            continue;
        }
        auto TakeValue = [&](const TOptionEntry& Entry, const std::string& Shown) {
            if (I + 1 >= Arguments.size())
                throw EUsage(Format(SMissingValue, Shown.c_str(), Entry.Value));
            return Arguments[++I];
        };
        if (A.startsWith("--")) {
            // The name runs up to the first '='. For "--size=9", Eq is 6 and mid(2, 4) gives
            // "size". For "--output=a=b", the value is "a=b", and "--output=" yields an empty
            // value that Apply rejects as a file name.
            const qsizetype Eq = A.indexOf('=');
            const std::string Name = A.mid(2, Eq < 0 ? -1 : Eq - 2).toStdString();
            const TOptionEntry* Entry = FindLong(Name);
            if (Entry == nullptr)
                throw EUsage(Format(SUnknownOption, A.left(Eq < 0 ? A.size() : Eq).constData()));
            // A switch given any "=", even "--bold=", is an error rather than a value that gets
            // ignored.
            if (Entry->Value == nullptr) {
                if (Eq >= 0)
                    throw EUsage(Format(SNoValueWanted, Name.c_str()));
                Apply(Args, *Entry, {});
            } else {
                Apply(Args, *Entry, Eq >= 0 ? A.mid(Eq + 1) : TakeValue(*Entry, "--" + Name));
            }
            continue;
        }
        // Short options may be grouped (-hV); a value follows in the same word or the next.
        for (qsizetype J = 1; J < A.size(); ++J) {
            const TOptionEntry* Entry = FindShort(A[J]);
            if (Entry == nullptr)
                throw EUsage(Format(SUnknownOption, (std::string("-") + A[J]).c_str()));
            if (Entry->Value == nullptr) {
                Apply(Args, *Entry, {});
                continue;
            }
            const std::string Shown = std::string("-") + A[J];
            Apply(Args, *Entry, J + 1 < A.size() ? A.mid(J + 1) : TakeValue(*Entry, Shown));
            break;
        }
    }
    // These stop the program, so they skip the checks below: "--help" alone, with no picture, is
    // accepted.
    if (Args.Help || Args.Version || Args.ListFonts)
        return Args;
    if (Args.OwnSize && (Args.Columns > 0 || Args.Rows > 0))
        throw EUsage(SOwnSizeAndSize);
    if (Args.Background && Args.Colour == TColourMode::cmNone)
        throw EUsage(SBackgroundWithoutColour);
    // --strip-out alone needs no picture, since the glyph strip can be written without one.
    if (Args.Pictures.empty() && Args.StripOut.isEmpty())
        throw EUsage(SNoPicture);
    return Args;
}

// The window size comes from the TIOCGWINSZ ioctl. A failed call, or a dimension reported as 0,
// falls back to the environment variable for that dimension alone. Such a variable counts only
// when it is a positive whole number; otherwise 80 or 24 is used.
bool TerminalSize(int Fd, int& Columns, int& Lines)
{
    if (::isatty(Fd) == 0)
        return false;
    winsize Size{};
    const bool Known = ::ioctl(Fd, TIOCGWINSZ, &Size) == 0;
    auto FromEnvironment = [](const char* Name, int Otherwise) {
        bool Ok = false;
        const int N = qEnvironmentVariable(Name).toInt(&Ok);
        return Ok && N > 0 ? N : Otherwise;
    };
    Columns = Known && Size.ws_col > 0 ? Size.ws_col : FromEnvironment("COLUMNS", 80);
    Lines = Known && Size.ws_row > 0 ? Size.ws_row : FromEnvironment("LINES", 24);
    return true;
}

// Each option gets a left part such as "  -s, --size PIXELS". Its help, with the default appended,
// starts at column 28 and is wrapped by words.
std::string CliHelpText()
{
    std::string Out = std::string(SUsageLine) + "\n" + SAbout + "\n\nOptions:\n";
    for (const TOptionEntry& S : OptionTable) {
        std::string Left = S.Short != 0 ? std::string("  -") + S.Short + ", " : std::string("      ");
        Left += std::string("--") + S.Long;
        if (S.Value != nullptr)
            Left += std::string(" ") + S.Value;
        std::string Text = S.Help;
        if (S.Default != nullptr)
            Text += std::string(" (default: ") + S.Default + ")";
        // Words wrapped at 79 columns, continued under the first word of the help.
        constexpr size_t Indent = 28, Width = 79;
        std::string Line = Left;
        // If the left part plus a two-space gap would reach the help column, the left part gets a
        // line of its own. For example, "      --symbols SET[,SET]..." is 28 characters, so its
        // help starts on the next line.
        if (Line.size() + 2 > Indent) {
            Out += Line + "\n";
            Line.clear();
        }
        // This pads the left part, or an empty line, with spaces up to the help column.
        Line.resize(Indent, ' ');
        size_t From = 0;
        bool First = true;
        while (From < Text.size()) {
            size_t End = Text.find(' ', From);
            if (End == std::string::npos)
                End = Text.size();
            const std::string Word = Text.substr(From, End - From);
            // A new line starts only after at least one word is on the current one. A word longer
            // than the room left still goes out whole on its own line instead of looping.
            if (!First && Line.size() + 1 + Word.size() > Width) {
                Out += Line + "\n";
                Line.assign(Indent, ' ');
                First = true;
            }
            Line += (First ? "" : " ") + Word;
            First = false;
            // Stepping past the space: after the last word, End is Text.size(), so From passes the
            // end and the loop stops.
            From = End + 1;
        }
        Out += Line + "\n";
    }
    Out += std::string("\n") + SExitCodes + "\n";
    return Out;
}

// The text is built one character at a time, and each step either copies a whole valid UTF-8
// sequence or escapes a single byte.
QString DisplayName(const QByteArray& Native)
{
    QString Out;
    qsizetype I = 0;
    while (I < Native.size()) {
        // The longest valid UTF-8 sequence from here, one character at a time.
        const auto C = static_cast<unsigned char>(Native[I]);
        // The lead byte gives the length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3,
        // 11110xxx gives 4. A continuation byte or a byte from 0xF8 up gives 0, which is never
        // valid.
        int Length = C < 0x80 ? 1 : (C >> 5) == 6 ? 2 : (C >> 4) == 14 ? 3 : (C >> 3) == 30 ? 4 : 0;
        bool Valid = Length > 0 && I + Length <= Native.size();
        for (int K = 1; Valid && K < Length; ++K)
            Valid = (static_cast<unsigned char>(Native[I + K]) & 0xC0) == 0x80;
        if (Valid) {
            const QString Piece = QString::fromUtf8(Native.constData() + I, Length);
            // The decoder's replacement character catches overlong or otherwise rejected sequences
            // whose bytes have the right shape. An encoded U+FFFD already in the name is escaped
            // byte by byte too, as "\xef\xbf\xbd".
            Valid = !Piece.contains(QChar::ReplacementCharacter);
            if (Valid) {
                Out += Piece;
                I += Length;
                continue;
            }
        }
        // One byte is escaped in lower-case hex, padded to two digits, and the scan resumes at the
        // next byte. For example, "a\xFFb" shows as a, then "\xff", then b.
        Out += QStringLiteral("\\x%1").arg(C, 2, 16, QLatin1Char('0'));
        ++I;
    }
    return Out;
}

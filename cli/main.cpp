// scriblon-cli: converts pictures to text art from the command line, without a window.

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Consts.h"
#include "Graphics.h"
#include "uArtOutputs.h"
#include "uBatch.h"
#include "uCliOptions.h"
#include "uColourArt.h"
#include "uConverter.h"
#include "uGuiModule.h"
#include "uOutputFile.h"
#include "uPictureInput.h"
#include "uStripCache.h"

namespace {

enum TExitCode { ecSuccess = 0, ecPictureFailed = 1, ecUsage = 2 };

// Every text the converter itself shows, in one place.
const char* const SProgram = "scriblon-cli";
const char* const STryHelp = "Try 'scriblon-cli --help' for more information.";
const char* const SOutputIsInput = "the output %s is one of the input pictures";
const char* const SOutputTwice = "the output %s is named twice";
const char* const SStandardInput = "standard input";
const char* const SEmptyInput = "it is empty: there is no picture to read";
const char* const SUnknownFormat = "cannot tell the picture's format from its first bytes; name it with --format";
const char* const SNoCellPicture =
    "no text: the picture (%d x %d pixels) is smaller than one character cell (%d x %d pixels)";
const char* const SNoSymbols = "the font \"%s\" has none of the characters of --symbols %s";
const char* const SNoCellFont = "no text: the font gives no character cell (%d x %d pixels)";

// Descriptors 0 to 2 that were closed when the program started are opened to /dev/null, so that
// no file the program opens takes their place (messages would land in an output). Each is opened
// for the direction it is not used in, as other Unix tools do: output to a closed standard output
// still fails, and is reported, instead of vanishing.
void OpenStandardDescriptors()
{
    for (int Fd = STDIN_FILENO; Fd <= STDERR_FILENO; ++Fd) {
        if (::fcntl(Fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        const int Opened = ::open("/dev/null", Fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (Opened != Fd) {
            // Only when /dev/null is missing: nothing safe is left to do.
            if (Opened >= 0)
                ::close(Opened);
            std::_Exit(ecPictureFailed);
        }
    }
}

// Standard output is checked once more when it is closed: a write that failed earlier, or data
// still buffered that cannot be written now (a full disk, a closed descriptor), is a failure.
bool CloseStandardOutput(int& Error)
{
    errno = 0;
    const bool Failed = std::ferror(stdout) != 0;
    const bool Closed = std::fclose(stdout) == 0;
    Error = errno != 0 ? errno : EIO;
    return !Failed && Closed;
}

void Say(const QString& Text)
{
    std::fprintf(stderr, "%s: %s\n", SProgram, Text.toUtf8().constData());
}

// "name.pbm" for one picture; "name-2.pbm" and so on when several are converted.
QByteArray NumberedName(const QByteArray& FileName, size_t Index, size_t Count)
{
    if (Count <= 1 || FileName == "-")
        return FileName;
    const qsizetype Dot = FileName.lastIndexOf('.');
    const qsizetype Slash = FileName.lastIndexOf('/');
    const qsizetype Cut = Dot > Slash + 1 ? Dot : FileName.size();
    return FileName.left(Cut) + '-' + QByteArray::number(static_cast<qulonglong>(Index + 1)) + FileName.mid(Cut);
}

struct TOutputs {
    QByteArray Text;                 // "-" for standard output
    std::vector<QByteArray> Raster;  // one per picture, or none
    std::vector<QByteArray> Png;
    std::vector<QByteArray> Html;
    QByteArray Strip;
};

TOutputs PlanOutputs(const TCliArgs& Args)
{
    TOutputs O;
    O.Text = Args.Output.isEmpty() ? QByteArray("-") : Args.Output;
    const size_t N = Args.Pictures.size();
    for (size_t I = 0; I < N; ++I) {
        if (!Args.RasterOut.isEmpty())
            O.Raster.push_back(NumberedName(Args.RasterOut, I, N));
        if (!Args.Png.isEmpty())
            O.Png.push_back(NumberedName(Args.Png, I, N));
        if (!Args.Html.isEmpty())
            O.Html.push_back(NumberedName(Args.Html, I, N));
    }
    O.Strip = Args.StripOut;
    return O;
}

// No output may name an input picture (the same file, also through a link) or another output:
// writing it would destroy what is still to be read.
void CheckOutputs(const TCliArgs& Args, const TOutputs& O)
{
    std::vector<QByteArray> All{O.Text};
    for (const auto* List : {&O.Raster, &O.Png, &O.Html})
        All.insert(All.end(), List->begin(), List->end());
    if (!O.Strip.isEmpty())
        All.push_back(O.Strip);
    std::vector<TFileId> Inputs;
    for (const QByteArray& Picture : Args.Pictures) {
        TFileId Id;
        if (Picture != "-" && FileIdOf(Picture, Id))
            Inputs.push_back(Id);
    }
    std::vector<std::pair<QByteArray, std::optional<TFileId>>> Seen;
    for (const QByteArray& Out : All) {
        if (Out == "-")
            continue;
        TFileId Id;
        const bool Exists = FileIdOf(Out, Id);
        for (const TFileId& In : Inputs)
            if (Exists && In == Id)
                throw EUsage(Format(SOutputIsInput, DisplayName(Out).toUtf8().constData()));
        for (const auto& [Name, Other] : Seen)
            if (Name == Out || (Exists && Other && *Other == Id))
                throw EUsage(Format(SOutputTwice, DisplayName(Out).toUtf8().constData()));
        Seen.emplace_back(Out, Exists ? std::optional<TFileId>(Id) : std::nullopt);
    }
}

TConvertOptions ConvertOptions(const TCliArgs& Args, bool TextToStandardOutput)
{
    TConvertOptions Options;
    Options.FontName = Args.FontName;
    Options.CharacterHeight = Args.CharacterHeight;
    Options.Bold = Args.Bold;
    Options.Italic = Args.Italic;
    Options.Underline = Args.Underline;
    Options.StrikeOut = Args.StrikeOut;
    Options.Symbols = Args.Symbols;
    Options.Columns = Args.Columns;
    Options.Rows = Args.Rows;
    // Text for a terminal fits it (a line kept for the prompt), unless a size is asked for.
    int Columns = 0, Lines = 0;
    if (TextToStandardOutput && !Args.OwnSize && Args.Columns == 0 && Args.Rows == 0
        && TerminalSize(STDOUT_FILENO, Columns, Lines)) {
        Options.Columns = Columns;
        Options.Rows = std::max(1, Lines - 1);
    }
    Options.Invert = Args.Invert;
    Options.Threshold = Args.Threshold;
    Options.AutoThreshold = Args.AutoThreshold;
    Options.Tone = Args.Tone;
    // Scaled text is art: the threshold per picture and every cell by its tone, unless the
    // window's rule is asked for. At the picture's own size the text stays the window's.
    if ((Options.Columns > 0 || Options.Rows > 0) && !Args.Plain) {
        Options.AutoThreshold = Args.Threshold < 0;
        Options.Tone = true;
    }
    if (Args.Flatness >= 0)
        Options.Flatness = Args.Flatness;
    // A picture that goes through in bands is kept whole only for --raster-out.
    Options.KeepPicture = !Args.RasterOut.isEmpty();
    return Options;
}

void WriteFile(const QByteArray& Name, const QByteArray& Data)
{
    TOutputFile File(Name);
    File.Write(Data);
    File.Commit();
}

// One picture's text and what is to be said about it, in the order it happened.
struct TPictureResult {
    std::vector<std::string> Lines;
    std::vector<QString> Messages;
    bool Failed = false;
};

// Converts one picture; its text goes to Lines, its own outputs are written whole, and what is
// to be said goes to Messages.
void ConvertOne(TConverter& Converter, const TCliArgs& Args, const TOutputs& O, size_t Index,
                const QString& Shown, std::vector<std::string>& Lines, std::vector<QString>& Messages)
{
    const QByteArray& Native = Args.Pictures[Index];
    QString Extension = Args.Format;
    QString Written = Extension;
    if (Extension.isEmpty() && Native != "-") {
        Written = NativeFileExtension(Native);
        Extension = Written.toLower();
        // Refused before the file is opened, as in the window; but a folder is said to be one,
        // whatever its name.
        if (TPictureFormats::Instance().Find(Extension) == nullptr) {
            struct stat Status;
            if (::stat(Native.constData(), &Status) == 0 && S_ISDIR(Status.st_mode))
                ReadPictureInput(Native);
            LoadPictureData({}, Extension, Written);
        }
    }
    const TFileBytes Input = ReadPictureInput(Native, Args.Format);
    const QByteArray Data = Input.Bytes();
    if (Data.isEmpty() && Native == "-")
        throw EInvalidGraphic(SEmptyInput);
    if (Extension.isEmpty()) {
        Extension = Written = SniffPictureFormat(Data);
        if (Extension.isEmpty())
            throw EInvalidGraphic(SUnknownFormat);
    }
    const std::unique_ptr<TGraphic> Graphic = LoadPictureData(Data, Extension, Written);
    Converter.Load(*Graphic);
    if (!Graphic->Warning().empty())
        Messages.push_back(Shown + QStringLiteral(": ") + QString::fromStdString(Graphic->Warning()));

    const TCellSize Cell = Converter.Cell();
    const TMonoRaster& Picture = Converter.Picture();
    std::vector<TCellRow> Cells;
    if (Cell.Width <= 0 || Cell.Height <= 0) {
        Messages.push_back(Shown + QStringLiteral(": ") + QString::fromStdString(Format(SNoCellFont, Cell.Width, Cell.Height)));
        Lines.clear();
    } else {
        // Scaled text always has a cell; at its own size a picture may have none.
        const bool OwnSize = Converter.Options().Columns == 0 && Converter.Options().Rows == 0;
        if (OwnSize && (Graphic->Width() < Cell.Width || Graphic->Height() < Cell.Height))
            Messages.push_back(Shown + QStringLiteral(": ")
                + QString::fromStdString(Format(SNoCellPicture, Graphic->Width(), Graphic->Height(), Cell.Width, Cell.Height)));
        Cells = Converter.MatchCells();
        Lines = Converter.Text(Cells);
    }
    // Colour takes a second pass over the picture, once the characters are final. Its cells are
    // kept only for the pictures that show them; the text takes them a row at a time.
    const bool Coloured = Args.Colour != TColourMode::cmNone;
    const bool KeepPaint = Coloured && (!O.Png.empty() || !O.Html.empty());
    const TTextPaint Paint = KeepPaint ? PaintText(Converter, *Graphic, Cells, Args.Colour, Args.Background) : TTextPaint();
    if (!O.Raster.empty())
        WriteFile(O.Raster[Index], PbmBytes(Picture));
    if (!O.Png.empty()) {
        const TMonoRaster Text = TextRaster(Converter.Strip(), Cell.Width, Cell.Height, Cells);
        WriteFile(O.Png[Index], Coloured ? ColourPngBytes(Text, Paint, Cell.Width, Cell.Height) : PngBytes(Text));
    }
    if (!O.Html.empty())
        WriteFile(O.Html[Index], HtmlPage(GuiFontFace(Converter.Options()), Converter, Lines, Shown, Coloured ? &Paint : nullptr));
    if (KeepPaint)
        for (size_t R = 0; R < Lines.size(); ++R)
            Lines[R] = AnsiLine(Lines[R], Paint.Rows[R], Paint.Mode);
    else if (Coloured)
        PaintRows(Converter, *Graphic, Cells, Args.Colour, Args.Background, [&](size_t R, const std::vector<TCellPaint>& Row) {
            if (R < Lines.size())
                Lines[R] = AnsiLine(Lines[R], Row, Args.Colour);
        });
}

// Converts one picture, every failure turned into its message.
TPictureResult ConvertPicture(TConverter& Converter, const TCliArgs& Args, const TOutputs& O, size_t Index)
{
    const QString Shown = Args.Pictures[Index] == "-" ? QString::fromLatin1(SStandardInput)
                                                      : DisplayName(Args.Pictures[Index]);
    TPictureResult R;
    try {
        ConvertOne(Converter, Args, O, Index, Shown, R.Lines, R.Messages);
    } catch (const EWriteError& E) {
        R.Messages.push_back(QString::fromStdString(E.Message()));
        R.Failed = true;
    } catch (const Exception& E) {
        // The decoder's own words, where it has them, follow our text ("JPEG error #53 (...)").
        const QString Detail = E.Detail().empty() ? QString() : QStringLiteral(" (%1)").arg(QString::fromStdString(E.Detail()));
        R.Messages.push_back(Shown + QStringLiteral(": ") + QString::fromStdString(E.Message()) + Detail);
        R.Failed = true;
    } catch (const std::bad_alloc&) {
        R.Messages.push_back(Shown + QStringLiteral(": ") + QString::fromLatin1(Consts::SOutOfMemory));
        R.Failed = true;
    }
    return R;
}

// Pictures that need only the converter's own decoders may be converted side by side; icons,
// metafiles and web pages go through the GUI module, one at a time.
int BatchWorkers(const TCliArgs& Args)
{
    if (Args.Pictures.size() < 2 || !Args.Html.isEmpty())
        return 1;
    for (const QByteArray& Picture : Args.Pictures) {
        const QString Extension = !Args.Format.isEmpty() ? Args.Format
                                  : Picture == "-" ? QString() : NativeFileExtension(Picture).toLower();
        if (Extension != QLatin1String("bmp") && Extension != QLatin1String("gif") && Extension != QLatin1String("jpg")
            && Extension != QLatin1String("jpeg"))
            return 1;
    }
    return static_cast<int>(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, 64));
}

int Run(const TCliArgs& Args)
{
    if (Args.ListFonts) {
        try {
            for (const QString& Family : GuiFixedPitchFamilies())
                std::printf("%s\n", Family.toUtf8().constData());
        } catch (const Exception& E) {
            Say(QString::fromStdString(E.Message()));
            return ecPictureFailed;
        }
        return ecSuccess;
    }
    const TOutputs O = PlanOutputs(Args);
    CheckOutputs(Args, O);

    std::optional<TConverter> Converter;
    const int Workers = BatchWorkers(Args);
    std::vector<std::unique_ptr<TConverter>> Others; // one for every other worker
    try {
        TConvertOptions Options = ConvertOptions(Args, O.Text == "-");
        // Side by side, each picture is decoded and matched on its own thread.
        Options.MatchWhileDecoding = Workers == 1;
        TStripData Data;
        QString Notice;
        if (!Args.NoCache && ReadCachedStrip(Options, Data)) {
            Notice = Data.FontNotice;
            Converter.emplace(Options, std::move(Data));
        } else {
            // Drawn by the GUI module: the only time a run on a raster picture loads Qt's GUI.
            const TModuleStrip Built = GuiBuildStrip(Options, Data);
            Notice = Built.Notice;
            if (!Args.NoCache)
                WriteCachedStrip(Options, Data, QFile::decodeName(Built.FaceFile));
            Converter.emplace(Options, std::move(Data));
        }
        if (!Notice.isEmpty())
            Say(Notice);
        // The blank alone is no text.
        if (Converter->Candidates().size() <= 1) {
            Say(QString::fromStdString(Format(SNoSymbols, Options.FontName.toUtf8().constData(),
                                              SymbolSetsText(Options.Symbols).constData())));
            return ecPictureFailed;
        }
        if (!O.Strip.isEmpty())
            WriteFile(O.Strip, PbmBytes(Converter->Strip()));
    } catch (const Exception& E) {
        Say(QString::fromStdString(E.Message()));
        return ecPictureFailed;
    }

    int Status = ecSuccess;
    std::optional<TOutputFile> Text;
    try {
        Text.emplace(O.Text);
    } catch (const Exception& E) {
        Say(QString::fromStdString(E.Message()));
        return ecPictureFailed;
    }
    bool Converted = false;
    bool TextLost = false;
    Others.resize(static_cast<size_t>(Workers - 1));
    ConvertInOrder<TPictureResult>(
        Args.Pictures.size(), Workers,
        [&](size_t Index, int Worker) {
            if (Worker > 0 && !Others[static_cast<size_t>(Worker - 1)]) {
                // Its own converter on the same strip: each keeps its picture and buffers.
                TStripData Same;
                Same.Strip = Converter->Strip();
                Same.Cell = Converter->Cell();
                Same.RealAdvance = Converter->RealAdvance();
                Same.RealHeight = Converter->RealHeight();
                Same.Codes = Converter->Codes();
                Same.Candidates = Converter->Candidates();
                Others[static_cast<size_t>(Worker - 1)] = std::make_unique<TConverter>(Converter->Options(), std::move(Same));
            }
            return ConvertPicture(Worker == 0 ? *Converter : *Others[static_cast<size_t>(Worker - 1)], Args, O, Index);
        },
        [&](size_t, TPictureResult&& R) {
            for (const QString& Message : R.Messages)
                Say(Message);
            if (R.Failed) {
                Status = ecPictureFailed;
                return true;
            }
            try {
                // Written a block of about a megabyte at a time, each line let go once in it, so
                // that a large text is never held twice.
                std::string Block;
                if (Converted)
                    Block += '\n';
                for (std::string& L : R.Lines) {
                    Block += L;
                    Block += '\n';
                    std::string().swap(L);
                    if (Block.size() >= (1u << 20)) {
                        Text->Write(Block.data(), Block.size());
                        Block.clear();
                    }
                }
                Text->Write(Block.data(), Block.size());
                Converted = true;
            } catch (const Exception& E) {
                Say(QString::fromStdString(E.Message()));
                TextLost = true;
                return false; // the text output is gone; nothing more can reach it
            }
            return true;
        });
    if (TextLost)
        return ecPictureFailed;
    // A text file is put in place only when it holds something that converted; a run in which
    // every picture failed leaves what was there before.
    if (Converted || Args.Pictures.empty() || O.Text == "-") {
        try {
            Text->Commit();
        } catch (const Exception& E) {
            Say(QString::fromStdString(E.Message()));
            return ecPictureFailed;
        }
    }
    return Status;
}

} // namespace

int main(int argc, char** argv)
{
    OpenStandardDescriptors();
    RemoveOutputsOnSignals();
    // One heap for both threads: the matcher's few allocations would otherwise open a second
    // heap, whose fresh pages cost more than sharing.
    mallopt(M_ARENA_MAX, 1);
    // Names stay the file system's bytes from here to the open call.
    std::vector<QByteArray> Arguments;
    for (int I = 1; I < argc; ++I)
        Arguments.emplace_back(argv[I]);
    TCliArgs Args;
    try {
        Args = ParseCliArgs(Arguments);
    } catch (const EUsage& E) {
        std::fprintf(stderr, "%s: %s\n%s\n", SProgram, E.Message().c_str(), STryHelp);
        return ecUsage;
    }
    int Status = ecSuccess;
    if (Args.Help) {
        std::fputs(CliHelpText().c_str(), stdout);
    } else if (Args.Version) {
        std::printf("%s %s\n", SProgram, SCRIBLON_VERSION);
    } else {
        try {
            Status = Run(Args);
        } catch (const EUsage& E) {
            std::fprintf(stderr, "%s: %s\n%s\n", SProgram, E.Message().c_str(), STryHelp);
            Status = ecUsage;
        }
        GuiShutdown();
    }
    if (int Error = 0; !CloseStandardOutput(Error)) {
        Say(QString::fromStdString(UnableToWrite("-", Error)));
        if (Status == ecSuccess)
            Status = ecPictureFailed;
    }
    return Status;
}

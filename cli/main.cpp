// scriblon-cli: converts pictures to text art from the command line, without a window.

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "Graphics.h"
#include "uConverter.h"

namespace {

const char* const kUsage =
    "Turns pictures into text art: every character is the one whose glyph best matches that part "
    "of the picture.\nPicture formats: .bmp .gif .jpg .jpeg .ico .emf .wmf";

void Fail(const QString& Text)
{
    std::fprintf(stderr, "scriblon-cli: %s\n", Text.toLocal8Bit().constData());
}

// "name.pbm" for one picture; "name-2.pbm" and so on when several are converted.
QString NumberedName(const QString& FileName, qsizetype Index, qsizetype Count)
{
    if (Count <= 1)
        return FileName;
    const QFileInfo Info(FileName);
    const QString Suffix = Info.suffix().isEmpty() ? QString() : QLatin1Char('.') + Info.suffix();
    const QString Base = FileName.left(FileName.size() - Suffix.size());
    return QStringLiteral("%1-%2%3").arg(Base).arg(Index + 1).arg(Suffix);
}

// Qt's own start-up chatter (a missing runtime folder and the like) is no concern of a
// command-line user; real problems reach them as our own error texts.
void QuietMessages(QtMsgType Type, const QMessageLogContext&, const QString& Message)
{
    if (Type == QtFatalMsg || Type == QtCriticalMsg)
        std::fprintf(stderr, "%s\n", Message.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char** argv)
{
    // The converter never shows a window; fonts and painting work without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietMessages);
    QGuiApplication App(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("scriblon-cli"));
    QGuiApplication::setApplicationVersion(QStringLiteral(SCRIBLON_VERSION));

    QCommandLineParser Parser;
    Parser.setApplicationDescription(QString::fromUtf8(kUsage));
    Parser.addHelpOption();
    Parser.addVersionOption();
    const QCommandLineOption FontOpt({QStringLiteral("f"), QStringLiteral("font")},
                                     QStringLiteral("Font family (default: Lucida Console, or an installed fixed-pitch face in its place)."),
                                     QStringLiteral("FAMILY"), QStringLiteral("Lucida Console"));
    const QCommandLineOption SizeOpt({QStringLiteral("s"), QStringLiteral("size")},
                                     QStringLiteral("Character height in pixels (default 11)."),
                                     QStringLiteral("PIXELS"), QStringLiteral("11"));
    const QCommandLineOption BoldOpt(QStringLiteral("bold"), QStringLiteral("Bold glyphs."));
    const QCommandLineOption ItalicOpt(QStringLiteral("italic"), QStringLiteral("Italic glyphs."));
    const QCommandLineOption UnderlineOpt(QStringLiteral("underline"), QStringLiteral("Underlined glyphs."));
    const QCommandLineOption StrikeOpt(QStringLiteral("strikeout"), QStringLiteral("Struck-out glyphs."));
    const QCommandLineOption ColumnsOpt({QStringLiteral("c"), QStringLiteral("columns")},
                                        QStringLiteral("Scale the picture so that the text is N characters wide (default: the picture at its own size)."),
                                        QStringLiteral("N"));
    const QCommandLineOption InvertOpt(QStringLiteral("invert"), QStringLiteral("Swap black and white (for light text on a dark background)."));
    const QCommandLineOption OutputOpt({QStringLiteral("o"), QStringLiteral("output")},
                                       QStringLiteral("Write the text to FILE instead of standard output."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption RasterOpt(QStringLiteral("raster-out"),
                                       QStringLiteral("Write the one-bit picture as a binary PBM (numbered when several pictures are given)."),
                                       QStringLiteral("FILE.pbm"));
    const QCommandLineOption StripOpt(QStringLiteral("strip-out"),
                                      QStringLiteral("Write the glyph strip as a binary PBM."),
                                      QStringLiteral("FILE.pbm"));
    const QCommandLineOption ListOpt(QStringLiteral("list-fonts"), QStringLiteral("List the installed fixed-pitch font families."));
    Parser.addOptions({FontOpt, SizeOpt, BoldOpt, ItalicOpt, UnderlineOpt, StrikeOpt, ColumnsOpt,
                       InvertOpt, OutputOpt, RasterOpt, StripOpt, ListOpt});
    Parser.addPositionalArgument(QStringLiteral("PICTURE"), QStringLiteral("Picture files to convert, one after another."),
                                 QStringLiteral("PICTURE..."));
    Parser.process(App);

    if (Parser.isSet(ListOpt)) {
        for (const QString& Family : TFont::FixedPitchFamilies())
            std::printf("%s\n", Family.toLocal8Bit().constData());
        return EXIT_SUCCESS;
    }

    TConvertOptions Options;
    Options.FontName = Parser.value(FontOpt);
    bool Ok = false;
    Options.CharacterHeight = Parser.value(SizeOpt).toInt(&Ok);
    if (!Ok || Options.CharacterHeight < 1 || Options.CharacterHeight > 1000) {
        Fail(QStringLiteral("--size must be a whole number of pixels from 1 to 1000"));
        return 2;
    }
    if (Parser.isSet(ColumnsOpt)) {
        Options.Columns = Parser.value(ColumnsOpt).toInt(&Ok);
        if (!Ok || Options.Columns < 1 || Options.Columns > 100000) {
            Fail(QStringLiteral("--columns must be a whole number from 1 to 100000"));
            return 2;
        }
    }
    Options.Bold = Parser.isSet(BoldOpt);
    Options.Italic = Parser.isSet(ItalicOpt);
    Options.Underline = Parser.isSet(UnderlineOpt);
    Options.StrikeOut = Parser.isSet(StrikeOpt);
    Options.Invert = Parser.isSet(InvertOpt);

    const QStringList Pictures = Parser.positionalArguments();
    if (Pictures.isEmpty() && !Parser.isSet(StripOpt)) {
        Fail(QStringLiteral("no picture given (see --help)"));
        return 2;
    }

    std::FILE* Out = stdout;
    if (Parser.isSet(OutputOpt)) {
        Out = std::fopen(QFile::encodeName(Parser.value(OutputOpt)).constData(), "wb");
        if (Out == nullptr) {
            Fail(QStringLiteral("Unable to write to %1").arg(QFileInfo(Parser.value(OutputOpt)).absoluteFilePath()));
            return EXIT_FAILURE;
        }
    }

    int Status = EXIT_SUCCESS;
    try {
        TConverter Converter(Options);
        if (Parser.isSet(StripOpt))
            WritePbm(Converter.Strip(), Parser.value(StripOpt));
        bool Written = false;
        for (qsizetype I = 0; I < Pictures.size(); ++I) {
            try {
                Converter.Load(Pictures[I]);
                if (Parser.isSet(RasterOpt))
                    WritePbm(Converter.Picture(), NumberedName(Parser.value(RasterOpt), I, Pictures.size()));
                if (Written)
                    std::fputc('\n', Out);
                Written = true;
                Converter.Translate([&](const std::string& Line) {
                    std::fwrite(Line.data(), 1, Line.size(), Out);
                    std::fputc('\n', Out);
                });
            } catch (const Exception& E) {
                Fail(Pictures[I] + QStringLiteral(": ") + QString::fromStdString(E.Message()) + (E.Detail().empty() ? QString() : QStringLiteral(" (%1)").arg(QString::fromStdString(E.Detail()))));
                Status = EXIT_FAILURE;
            } catch (const std::bad_alloc&) {
                Fail(Pictures[I] + QStringLiteral(": not enough memory"));
                Status = EXIT_FAILURE;
            }
        }
    } catch (const Exception& E) {
        Fail(QString::fromStdString(E.Message()));
        Status = EXIT_FAILURE;
    }
    if (std::fflush(Out) != 0 || std::ferror(Out)) {
        Fail(QStringLiteral("cannot write the text"));
        Status = EXIT_FAILURE;
    }
    if (Out != stdout)
        std::fclose(Out);
    return Status;
}

#pragma once
// The converter's work: one picture in, lines of text out, for the command line and the window's
// art alike. Without the art options (threshold, tone, columns) the text is exactly the window's
// text.

#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "uCharMatcher.h"
#include "uGlyphStrip.h"
#include "uMonoRaster.h"
#include "uSymbolSets.h"
#include "uToneMatcher.h"

class TGraphic;
class TFont;

struct TConvertOptions {
    QString FontName = QStringLiteral("Lucida Console");
    int CharacterHeight = 11; // pixels
    bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
    unsigned Symbols = ssAscii; // the sets of characters matched against (TSymbolSet)
    int Columns = 0; // 0 with Rows 0: the picture at its own size
    int Rows = 0;    // the most rows of text; with Columns, the text fits within both
    bool Invert = false;
    int Threshold = -1;         // -1: the window's colour rule
    bool AutoThreshold = false; // Otsu's threshold per picture
    bool Tone = false;
    int Flatness = DefaultToneFlatness;
    bool ReducedDecode = true;  // a JPEG scaled down may be decoded at a reduced scale
    bool MatchWhileDecoding = true; // a JPEG at its own size is matched on a second thread
    // A scaled picture (or one drawn for the art options) of more pixels than this is never held
    // whole: it is scaled and matched a band of rows of cells at a time, its threshold and tone
    // levels from a first pass at no more than StatisticsPixels.
    long long WholePicturePixels = 1LL << 22;
    long long StatisticsPixels = 1LL << 20;
    // A tone picture (one pixel a block of the cells) of more pixels than WholePicturePixels but
    // at most this is held at a byte a pixel and decoded once; a larger one is read twice, its
    // levels from the first pass.
    long long HeldTonePixels = 1LL << 24;
    // Whether Picture() is kept when the picture goes in bands (one bit a pixel).
    bool KeepPicture = true;
};

// The most characters of text a scaled picture may give.
inline constexpr long long MaxTextCharacters = 1LL << 24;

// What the font gives the converter: the strip, the cell, and the advance and height before
// rounding. Built by drawing the font (which needs Qt's GUI) or read from the strip cache.
struct TStripData {
    TMonoRaster Strip;
    TCellSize Cell;
    double RealAdvance = 0;
    double RealHeight = 0;
    // The character of every strip cell, and the cells matched against (ascending).
    std::vector<char32_t> Codes;
    std::vector<int> Candidates;
    // Said on standard error when the face drawn is not the family asked for, or is not
    // fixed-pitch; empty when there is nothing to say. Kept with the strip, so a warm run needs
    // no font lookup to say it.
    QString FontNotice;
};

// The font of the options as the toolkit describes it.
void SetUpFont(TFont& Font, const TConvertOptions& Options);
// Draws the strip of the options' font and measures it; needs a GUI application and the engine's
// GUI part (the command line reaches it through its GUI module).
TStripData BuildStripData(const TConvertOptions& Options);
// The same for a font as the toolkit describes it (the window's text box font).
TStripData BuildStripData(const TFont& Font);

class TConverter {
public:
    // Builds the strip (needs a GUI application; not in the converter's own executable).
    explicit TConverter(const TConvertOptions& Options);
    // Takes a strip built before, such as one from the cache; needs no GUI.
    TConverter(const TConvertOptions& Options, TStripData&& Data);
    ~TConverter();

    const TConvertOptions& Options() const { return FOptions; }
    const TMonoRaster& Strip() const { return FStrip; }
    TCellSize Cell() const { return FCell; }
    const TMonoRaster& Picture() const { return FPicture; }
    // The font's advance and cell height before rounding to whole pixels.
    double RealAdvance() const { return FRealAdvance; }
    double RealHeight() const { return FRealHeight; }

    // Draws a loaded picture into the picture raster: at its own size, or scaled to the requested
    // columns with rows that keep its proportions in the font; inverted if asked.
    void Load(const TGraphic& Graphic);
    // Translates the picture raster; each line without its line break, in UTF-8.
    void Translate(const TLineSink& AppendLine) const;
    std::vector<std::string> Translate() const;
    // The same with a say between rows of cells: when Progress returns false the run ends there,
    // and the rows matched so far are still given (with their tone, when asked).
    void Translate(const TLineSink& AppendLine, const TMatchProgress& Progress) const;
    // The same as the strip cell chosen for every cell of text, and those cells' text.
    std::vector<TCellRow> MatchCells() const;
    std::string Text(const TCellRow& Cells) const;
    std::vector<std::string> Text(const std::vector<TCellRow>& Cells) const;
    // The character of every strip cell, and the cells matched against.
    const std::vector<char32_t>& Codes() const { return FCodes; }
    const std::vector<int>& Candidates() const { return FCandidates; }

    // The text's size for a picture: the options' columns, or rows, or the most that fit within
    // both, keeping the picture's proportions when shown in the font; at least one of each for a
    // picture with pixels. 0 x 0 for one without.
    void TextSize(int PictureWidth, int PictureHeight, int& Columns, int& Rows) const;
    // The picture's size in pixels for that text: whole cells.
    void TargetSize(int PictureWidth, int PictureHeight, int& Width, int& Height) const;
    // The size in pixels that Load draws a picture at (its own, or scaled to the text), and
    // whether a JPEG may be decoded at a reduced scale for it.
    void DrawnSize(const TGraphic& Graphic, int& Width, int& Height, bool& ReducedDecode) const;

private:
    TConvertOptions FOptions;
    TMonoRaster FStrip;
    TCellSize FCell;
    double FRealAdvance = 0, FRealHeight = 0;
    std::vector<char32_t> FCodes;
    std::vector<int> FCandidates;
    TMonoRaster FPicture;
    TToneGlyphs FToneGlyphs;
    // The cells, when they were matched while the picture was being decoded or by tone.
    std::vector<TCellRow> FLines;
    bool FLinesReady = false;

    // Decodes a JPEG picture at its own size and matches its cells at the same time, on a second
    // thread that follows the decoder a row of cells behind.
    void LoadAndMatch(const TGraphic& Graphic);
    // Scales, cuts and matches the picture a band of rows of cells at a time (see
    // TConvertOptions::WholePicturePixels).
    void LoadInBands(const TGraphic& Graphic, int Width, int Height, bool ReducedDecode);
    // The black and white picture of Width x Height pixels (scaled or at its own size), whole or
    // in bands, cut at the options' threshold.
    void LoadExact(const TGraphic& Graphic, int Width, int Height, bool ReducedDecode);
    // Picks the characters of FLines' cells by tone (see ApplyTone) from the picture drawn at one
    // pixel a block of the text's cells, whole or in bands.
    void MatchTone(const TGraphic& Graphic, int Width, int Height);
    // The same for a tone picture too large to hold (see TConvertOptions::HeldTonePixels).
    void MatchToneTwice(const TGraphic& Graphic, int GreyWidth, int GreyHeight, TToneOptions Tone);
    // The histogram of the picture drawn at Width x Height, taken in a first pass at no more than
    // TConvertOptions::StatisticsPixels; a JPEG shrunk for it (or any, with ReducedDecode) is
    // decoded at a reduced scale.
    TGreyHistogram FirstPassHistogram(const TGraphic& Graphic, int Width, int Height, bool ReducedDecode) const;
    // Matches a band of the tone picture, whose first row is BandTop, into FLines' rows.
    void ToneBand(const TGreyPicture& Band, int BandTop, const TToneOptions& Tone, TToneCarry& Carry);
    // The exact matcher's lines for the cells of a picture of Width x Height pixels, or, where
    // tone decides every cell, blank lines of the same shape.
    std::vector<TCellRow> ExactLines(const TMonoRaster& Picture, int Width, int Height) const;
    // The strip cell of the blank among the candidates (the lowest cell when there is none).
    std::uint16_t BlankCell() const;
    // Swaps black and white in FPicture.
    void InvertPicture();
    // Whether tone picks every cell's character (the default flatness).
    bool ToneDecidesAll() const;
};

// A one-bit raster as a binary PBM (P4), in which 1 is black.
QByteArray PbmBytes(const TMonoRaster& Raster);

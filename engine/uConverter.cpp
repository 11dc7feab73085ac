#include "uConverter.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>

#include "Graphics.h"
#include "graphics/JPEG.h"
#include "uPictureScaler.h"

TConverter::TConverter(const TConvertOptions& Options, TStripData&& Data)
    : FOptions(Options), FStrip(std::move(Data.Strip)), FCell(Data.Cell),
      FRealAdvance(Data.RealAdvance), FRealHeight(Data.RealHeight), FCodes(std::move(Data.Codes)),
      FCandidates(std::move(Data.Candidates))
{
    if (Options.Tone)
        FToneGlyphs = ToneGlyphs(FStrip, FCell.Width, FCell.Height, FCandidates);
}

TConverter::~TConverter() = default;

void TConverter::TextSize(int PictureWidth, int PictureHeight, int& Columns, int& Rows) const
{
    Columns = Rows = 0;
    if (PictureWidth <= 0 || PictureHeight <= 0 || FRealAdvance <= 0 || FRealHeight <= 0)
        return;
    // Rows of text per column that keep the picture's proportions in the font.
    const double RowsPerColumn = FRealAdvance * PictureHeight / (static_cast<double>(PictureWidth) * FRealHeight);
    // Never empty: a picture with pixels gives at least one row and one column, however thin.
    auto Whole = [](double Value) { return static_cast<int>(std::clamp<double>(std::llround(Value), 1, 1 << 30)); };
    if (FOptions.Columns > 0) {
        Columns = FOptions.Columns;
        Rows = Whole(Columns * RowsPerColumn);
        if (FOptions.Rows > 0 && Rows > FOptions.Rows) {
            Columns = std::min(Columns, Whole(FOptions.Rows / RowsPerColumn));
            Rows = std::min(FOptions.Rows, Whole(Columns * RowsPerColumn));
        }
    } else if (FOptions.Rows > 0) {
        Rows = FOptions.Rows;
        Columns = Whole(Rows / RowsPerColumn);
    }
}

void TConverter::TargetSize(int PictureWidth, int PictureHeight, int& Width, int& Height) const
{
    int Columns = 0, Rows = 0;
    TextSize(PictureWidth, PictureHeight, Columns, Rows);
    const long long W = static_cast<long long>(Columns) * FCell.Width;
    const long long H = static_cast<long long>(Rows) * FCell.Height;
    // A large scaled picture streams through in bands (see LoadInBands): only its sides and the
    // text's own size are bounded.
    if (W > MaxPictureSide || H > MaxPictureSide || static_cast<long long>(Columns) * Rows > MaxTextCharacters)
        CheckPictureSize(W, H);
    Width = static_cast<int>(W);
    Height = static_cast<int>(H);
}

void TConverter::DrawnSize(const TGraphic& Graphic, int& Width, int& Height, bool& ReducedDecode) const
{
    const bool Scaled = (FOptions.Columns > 0 || FOptions.Rows > 0) && FCell.Width > 0;
    Width = Graphic.Width();
    Height = Graphic.Height();
    if (Scaled)
        TargetSize(Graphic.Width(), Graphic.Height(), Width, Height);
    ReducedDecode = Scaled && FOptions.ReducedDecode;
}

void TConverter::Load(const TGraphic& Graphic)
{
    const bool Art = FOptions.Threshold >= 0 || FOptions.AutoThreshold || FOptions.Tone;
    const bool Scaled = (FOptions.Columns > 0 || FOptions.Rows > 0) && FCell.Width > 0;
    FLines.clear();
    FLinesReady = false;
    // A JPEG decoder hands over its rows once each, whole and in order, so the rows above the
    // one it is drawing are final: their cells can be matched meanwhile.
    const bool Pipelined = FOptions.MatchWhileDecoding && !Art && !Scaled && !FOptions.Invert && FCell.Width > 0 && FCell.Height > 0
                           && Graphic.Height() >= 2 * FCell.Height && dynamic_cast<const TJPEGImage*>(&Graphic) != nullptr;
    if (Pipelined) {
        LoadAndMatch(Graphic);
    } else if (!Art && !Scaled) {
        // The window's own path.
        FPicture.SetSize(Graphic.Width(), Graphic.Height());
        FPicture.FillRect(0, 0, FPicture.Width(), FPicture.Height());
        FPicture.Draw(Graphic);
        if (FOptions.Invert)
            InvertPicture();
    } else {
        int Width = 0, Height = 0;
        bool Reduced = false;
        DrawnSize(Graphic, Width, Height, Reduced);
        // Where tone decides every cell, the black and white picture is only an output.
        if (!ToneDecidesAll() || FOptions.KeepPicture)
            LoadExact(Graphic, Width, Height, Reduced);
        else
            FPicture.SetSize(0, 0);
        if (FOptions.Tone && FCell.Width > 0 && FCell.Height > 0) {
            if (!FLinesReady)
                FLines = ExactLines(FPicture, Width, Height);
            MatchTone(Graphic, Width, Height);
            FLinesReady = true;
        }
    }
}

void TConverter::LoadExact(const TGraphic& Graphic, int Width, int Height, bool ReducedDecode)
{
    if (static_cast<long long>(Width) * Height > FOptions.WholePicturePixels && FCell.Width > 0 && FCell.Height > 0) {
        LoadInBands(Graphic, Width, Height, ReducedDecode);
        return;
    }
    TGreyPicture Grey = ScalePictureGrey(Graphic, Width, Height, ReducedDecode);
    FPicture.SetSize(Width, Height);
    FPicture.FillRect(0, 0, FPicture.Width(), FPicture.Height());
    if (!Grey.Luma.empty()) {
        float Threshold = 127.5f;
        if (FOptions.AutoThreshold) {
            TGreyHistogram Histogram;
            for (int Y = 0; Y < Grey.Height; ++Y) {
                const size_t Row = static_cast<size_t>(Y) * static_cast<size_t>(Grey.Width);
                Histogram.AddRow(Grey.Luma.data() + Row, Grey.Opaque.data() + Row, Grey.Width);
            }
            Threshold = static_cast<float>(OtsuThreshold(Histogram));
        } else if (FOptions.Threshold >= 0) {
            Threshold = static_cast<float>(FOptions.Threshold);
        }
        ThresholdGrey(Grey, Threshold, FPicture);
    }
    if (FOptions.Invert)
        InvertPicture();
}

void TConverter::InvertPicture()
{
    for (int Y = 0; Y < FPicture.Height(); ++Y) {
        std::uint8_t* Row = FPicture.ScanLine(Y);
        for (int I = 0; I < FPicture.Stride(); ++I)
            Row[I] = static_cast<std::uint8_t>(~Row[I]);
    }
}

namespace {

// A row of brightness as shown (what is not opaque shows white), rounded to whole levels: the
// tone picture in the form in which a large one is held, a byte a pixel, so that every way of
// reading a picture gives the same text.
template <typename T>
inline __attribute__((always_inline)) void ShownLevels(const float* Luma, const std::uint8_t* Opaque, int Width, T* Out)
{
    for (int X = 0; X < Width; ++X) {
        const float V = Opaque[X] != 0 ? std::min(std::max(Luma[X], 0.0f), 255.0f) : 255.0f;
        Out[X] = static_cast<T>(static_cast<std::uint8_t>(V + 0.5f));
    }
}

__attribute__((target_clones("avx2", "default"), optimize("O3")))
void HoldRow(const float* Luma, const std::uint8_t* Opaque, int Width, std::uint8_t* Held)
{
    ShownLevels(Luma, Opaque, Width, Held);
}

__attribute__((target_clones("avx2", "default"), optimize("O3")))
void LevelRow(const float* Luma, const std::uint8_t* Opaque, int Width, float* Out)
{
    ShownLevels(Luma, Opaque, Width, Out);
}

} // namespace

void TConverter::MatchTone(const TGraphic& Graphic, int Width, int Height)
{
    // The picture at one pixel a block of the cells: a picture at its own size is reduced as a
    // whole, so its cells' blocks fall on its pixels within a block's size.
    const int GreyWidth = std::max(1, static_cast<int>(std::llround(static_cast<double>(Width) * ToneBlockColumns / FCell.Width)));
    const int GreyHeight = std::max(1, static_cast<int>(std::llround(static_cast<double>(Height) * ToneBlockRows / FCell.Height)));
    TToneOptions Tone;
    Tone.Flatness = FOptions.Flatness;
    Tone.Invert = FOptions.Invert;
    const bool Reduced = FOptions.ReducedDecode;
    if (static_cast<long long>(GreyWidth) * GreyHeight <= FOptions.WholePicturePixels) {
        TGreyPicture Grey = ScalePictureGrey(Graphic, GreyWidth, GreyHeight, Reduced);
        if (Grey.Luma.empty())
            return;
        ToneLevels(Grey, Tone.Black, Tone.White);
        for (size_t Row = 0; Row < Grey.Luma.size(); Row += static_cast<size_t>(GreyWidth))
            LevelRow(Grey.Luma.data() + Row, Grey.Opaque.data() + Row, GreyWidth, Grey.Luma.data() + Row);
        std::fill(Grey.Opaque.begin(), Grey.Opaque.end(), std::uint8_t{1});
        ApplyTone(Grey, FToneGlyphs, Tone, FLines);
        return;
    }
    if (static_cast<long long>(GreyWidth) * GreyHeight > FOptions.HeldTonePixels) {
        MatchToneTwice(Graphic, GreyWidth, GreyHeight, Tone);
        return;
    }
    // Too large to hold in floats: the picture is held at a byte a pixel, and its histogram
    // gathered as its rows come, so that it is decoded only once; then it is matched a band of
    // rows of cells at a time.
    const size_t Stride = static_cast<size_t>(GreyWidth);
    TBigVector<std::uint8_t> Held(Stride * static_cast<size_t>(GreyHeight));
    TGreyHistogram Histogram;
    StreamPictureGrey(Graphic, GreyWidth, GreyHeight, Reduced, [&](const float* Luma, const std::uint8_t* Opaque, int Y) {
        Histogram.AddRow(Luma, Opaque, GreyWidth);
        HoldRow(Luma, Opaque, GreyWidth, Held.data() + static_cast<size_t>(Y) * Stride);
    });
    ToneLevels(Histogram, Tone.Black, Tone.White);
    const int BandRows = std::max(1, (1 << 18) / (GreyWidth * ToneBlockRows)) * ToneBlockRows;
    TGreyPicture Band;
    Band.Width = GreyWidth;
    Band.Luma.assign(Stride * static_cast<size_t>(std::min(BandRows, GreyHeight)), 0.0f);
    Band.Opaque.assign(Band.Luma.size(), 1);
    TToneCarry Carry; // the tone one band owes the next
    for (int BandTop = 0; BandTop < GreyHeight; BandTop += BandRows) {
        Band.Height = std::min(BandRows, GreyHeight - BandTop);
        const std::uint8_t* From = Held.data() + static_cast<size_t>(BandTop) * Stride;
        std::copy(From, From + Stride * static_cast<size_t>(Band.Height), Band.Luma.begin());
        ToneBand(Band, BandTop, Tone, Carry);
    }
}

void TConverter::MatchToneTwice(const TGraphic& Graphic, int GreyWidth, int GreyHeight, TToneOptions Tone)
{
    // Too large to hold even at a byte a pixel: the levels from a first pass (a JPEG decoded at a
    // reduced scale), then the picture a band of rows of cells at a time.
    ToneLevels(FirstPassHistogram(Graphic, GreyWidth, GreyHeight, true), Tone.Black, Tone.White);
    const int BandRows = std::max(1, (1 << 20) / (GreyWidth * ToneBlockRows)) * ToneBlockRows;
    TGreyPicture Band;
    Band.Width = GreyWidth;
    Band.Height = std::min(BandRows, GreyHeight);
    Band.Luma.assign(static_cast<size_t>(GreyWidth) * static_cast<size_t>(Band.Height), 0.0f);
    Band.Opaque.assign(Band.Luma.size(), 1);
    TToneCarry Carry; // the tone one band owes the next
    int BandTop = 0;
    StreamPictureGrey(Graphic, GreyWidth, GreyHeight, FOptions.ReducedDecode, [&](const float* Luma, const std::uint8_t* Opaque, int Y) {
        LevelRow(Luma, Opaque, GreyWidth, Band.Luma.data() + static_cast<size_t>(Y - BandTop) * static_cast<size_t>(GreyWidth));
        if (Y + 1 - BandTop < BandRows && Y + 1 < GreyHeight)
            return;
        Band.Height = Y + 1 - BandTop;
        ToneBand(Band, BandTop, Tone, Carry);
        BandTop = Y + 1;
    });
}

TGreyHistogram TConverter::FirstPassHistogram(const TGraphic& Graphic, int Width, int Height, bool ReducedDecode) const
{
    const double Shrink = std::min(1.0, std::sqrt(static_cast<double>(FOptions.StatisticsPixels)
                                                  / (static_cast<double>(Width) * Height)));
    const int StatisticsWidth = std::max(1, static_cast<int>(Width * Shrink));
    const int StatisticsHeight = std::max(1, static_cast<int>(Height * Shrink));
    TGreyHistogram Histogram;
    StreamPictureGrey(Graphic, StatisticsWidth, StatisticsHeight, Shrink < 1 || ReducedDecode,
                      [&](const float* Luma, const std::uint8_t* Opaque, int) { Histogram.AddRow(Luma, Opaque, StatisticsWidth); });
    return Histogram;
}

void TConverter::ToneBand(const TGreyPicture& Band, int BandTop, const TToneOptions& Tone, TToneCarry& Carry)
{
    const size_t First = std::min(FLines.size(), static_cast<size_t>(BandTop / ToneBlockRows));
    const size_t Last = std::min(FLines.size(), First + static_cast<size_t>(Band.Height / ToneBlockRows));
    std::vector<TCellRow> Part(std::make_move_iterator(FLines.begin() + static_cast<std::ptrdiff_t>(First)),
                               std::make_move_iterator(FLines.begin() + static_cast<std::ptrdiff_t>(Last)));
    ApplyTone(Band, FToneGlyphs, Tone, Part, &Carry);
    std::move(Part.begin(), Part.end(), FLines.begin() + static_cast<std::ptrdiff_t>(First));
}

void TConverter::LoadInBands(const TGraphic& Graphic, int Width, int Height, bool ReducedDecode)
{
    float Threshold = FOptions.Threshold >= 0 ? static_cast<float>(FOptions.Threshold) : 127.5f;
    if (FOptions.AutoThreshold) {
        // The threshold needs the whole picture's histogram before the first band can be cut.
        Threshold = static_cast<float>(OtsuThreshold(FirstPassHistogram(Graphic, Width, Height, ReducedDecode)));
    }

    // Bands of whole rows of cells, about a megapixel each.
    const int BandRows = std::max(1, (1 << 20) / std::max(1, Width * FCell.Height)) * FCell.Height;
    TGreyPicture Band;
    Band.Width = Width;
    Band.Height = std::min(BandRows, Height);
    Band.Luma.assign(static_cast<size_t>(Width) * Band.Height, 0.0f);
    Band.Opaque.assign(Band.Luma.size(), 0);
    TMonoRaster Bits;
    Bits.SetSize(Width, Band.Height);
    if (FOptions.KeepPicture) {
        FPicture.SetSize(Width, Height);
        FPicture.FillRect(0, 0, Width, Height);
    } else {
        FPicture.SetSize(0, 0);
    }
    std::vector<TCellRow> Lines;
    int BandTop = 0;
    auto MatchBand = [&](int Rows) {
        Band.Height = Rows;
        Bits.SetSize(Width, Rows);
        Bits.FillRect(0, 0, Width, Rows);
        ThresholdGrey(Band, Threshold, Bits);
        if (FOptions.Invert)
            for (int Y = 0; Y < Rows; ++Y) {
                std::uint8_t* Row = Bits.ScanLine(Y);
                for (int I = 0; I < Bits.Stride(); ++I)
                    Row[I] = static_cast<std::uint8_t>(~Row[I]);
            }
        std::vector<TCellRow> BandLines = ExactLines(Bits, Width, Rows);
        for (TCellRow& L : BandLines)
            Lines.push_back(std::move(L));
        if (FOptions.KeepPicture)
            for (int Y = 0; Y < Rows; ++Y)
                std::memcpy(FPicture.ScanLine(BandTop + Y), Bits.ScanLine(Y), static_cast<size_t>(Bits.Stride()));
        BandTop += Rows;
    };
    StreamPictureGrey(Graphic, Width, Height, ReducedDecode, [&](const float* Luma, const std::uint8_t* Opaque, int Y) {
        const size_t At = static_cast<size_t>(Y - BandTop) * static_cast<size_t>(Width);
        std::memcpy(Band.Luma.data() + At, Luma, sizeof(float) * static_cast<size_t>(Width));
        std::memcpy(Band.Opaque.data() + At, Opaque, static_cast<size_t>(Width));
        if (Y + 1 - BandTop == BandRows || Y + 1 == Height)
            MatchBand(Y + 1 - BandTop);
    });
    FLines = std::move(Lines);
    FLinesReady = true;
}

void TConverter::LoadAndMatch(const TGraphic& Graphic)
{
    FPicture.SetSize(Graphic.Width(), Graphic.Height());
    FPicture.FillRect(0, 0, FPicture.Width(), FPicture.Height());
    std::mutex Lock;
    std::condition_variable Changed;
    int Ready = 0;       // rows before this one are drawn for good
    bool Failed = false; // the decoder gave up: the matcher stops too
    std::vector<TCellRow> Lines;
    std::exception_ptr MatchError;
    std::thread Matcher;
    try {
        Matcher = std::thread([&] {
            try {
                ::MatchCells(FPicture, FStrip, FCell.Width, FCell.Height, FCandidates,
                                 [&](const TCellRow& L) { Lines.push_back(L); },
                                 [&](int RowsDone, int) {
                                     const int Needed = std::min((RowsDone + 1) * FCell.Height, FPicture.Height());
                                     std::unique_lock<std::mutex> Guard(Lock);
                                     Changed.wait(Guard, [&] { return Failed || Ready >= Needed; });
                                     return !Failed;
                                 });
            } catch (...) {
                MatchError = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had (a process limit, too little address space for its stack): the
        // picture is drawn alone and matched afterwards, as any other.
        FPicture.Draw(Graphic);
        return;
    }
    auto Publish = [&](int Rows, bool Failure) {
        {
            const std::lock_guard<std::mutex> Guard(Lock);
            Ready = Rows;
            Failed = Failure;
        }
        Changed.notify_one();
    };
    int Next = 0; // the first row not yet drawn, while rows come in order
    try {
        FPicture.Draw(Graphic, [&](int Y) {
            if (Y != Next)
                return;
            ++Next;
            if (Next % FCell.Height == 0)
                Publish(Next, false);
        });
    } catch (...) {
        Publish(Next, true);
        Matcher.join();
        throw;
    }
    Publish(FPicture.Height(), false);
    Matcher.join();
    if (MatchError)
        std::rethrow_exception(MatchError);
    FLines = std::move(Lines);
    FLinesReady = true;
}

void TConverter::Translate(const TLineSink& AppendLine) const
{
    Translate(AppendLine, TMatchProgress());
}

void TConverter::Translate(const TLineSink& AppendLine, const TMatchProgress& Progress) const
{
    if (FLinesReady) {
        for (const TCellRow& L : FLines)
            AppendLine(Text(L));
        return;
    }
    ::MatchCells(FPicture, FStrip, FCell.Width, FCell.Height, FCandidates,
                 [&](const TCellRow& Row) { AppendLine(Text(Row)); }, Progress);
}

std::vector<std::string> TConverter::Translate() const
{
    return Text(MatchCells());
}

std::vector<TCellRow> TConverter::MatchCells() const
{
    if (FLinesReady)
        return FLines;
    std::vector<TCellRow> Rows;
    ::MatchCells(FPicture, FStrip, FCell.Width, FCell.Height, FCandidates,
                 [&](const TCellRow& Row) { Rows.push_back(Row); });
    return Rows;
}

std::string TConverter::Text(const TCellRow& Cells) const
{
    return Utf8Text(Cells, FCodes);
}

std::vector<std::string> TConverter::Text(const std::vector<TCellRow>& Cells) const
{
    std::vector<std::string> Lines;
    Lines.reserve(Cells.size());
    for (const TCellRow& Row : Cells)
        Lines.push_back(Text(Row));
    return Lines;
}

std::uint16_t TConverter::BlankCell() const
{
    for (const int Cell : FCandidates)
        if (Cell >= 0 && static_cast<size_t>(Cell) < FCodes.size() && FCodes[static_cast<size_t>(Cell)] == U' ')
            return static_cast<std::uint16_t>(Cell);
    return FCandidates.empty() ? 32 : static_cast<std::uint16_t>(*std::min_element(FCandidates.begin(), FCandidates.end()));
}

bool TConverter::ToneDecidesAll() const
{
    return FOptions.Tone && FOptions.Flatness * 2 >= 255 && FCell.Width > 0 && FCell.Height > 0;
}

std::vector<TCellRow> TConverter::ExactLines(const TMonoRaster& Picture, int Width, int Height) const
{
    std::vector<TCellRow> Lines;
    // Where tone picks every cell's character, the exact match would be thrown away: the lines
    // are only laid out, as the matcher would lay them out (the blank in every cell).
    if (ToneDecidesAll()) {
        Lines.assign(static_cast<size_t>(Height / FCell.Height), TCellRow(static_cast<size_t>(Width / FCell.Width), BlankCell()));
        return Lines;
    }
    ::MatchCells(Picture, FStrip, FCell.Width, FCell.Height, FCandidates, [&](const TCellRow& L) { Lines.push_back(L); });
    return Lines;
}

QByteArray PbmBytes(const TMonoRaster& Raster)
{
    QByteArray Out = QStringLiteral("P4\n%1 %2\n").arg(Raster.Width()).arg(Raster.Height()).toLatin1();
    const int Bytes = (Raster.Width() + 7) / 8;
    QByteArray Row(Bytes, '\0');
    for (int Y = 0; Y < Raster.Height(); ++Y) {
        const std::uint8_t* Bits = Raster.ScanLine(Y);
        for (int I = 0; I < Bytes; ++I)
            Row[I] = static_cast<char>(~Bits[I]);
        if (Raster.Width() % 8 != 0) // padding bits are zero
            Row[Bytes - 1] = static_cast<char>(Row[Bytes - 1] & (0xFF << (8 - Raster.Width() % 8)));
        Out += Row;
    }
    return Out;
}

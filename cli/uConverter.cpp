#include "uConverter.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "Consts.h"
#include "Graphics.h"
#include "graphics/JPEG.h"
#include "uOutputFile.h"
#include "uPictureInput.h"
#include "uPictureScaler.h"

TConverter::TConverter(const TConvertOptions& Options, TStripData&& Data)
    : FOptions(Options), FStrip(std::move(Data.Strip)), FCell(Data.Cell),
      FRealAdvance(Data.RealAdvance), FRealHeight(Data.RealHeight)
{
    if (Options.Tone)
        FToneGlyphs = ToneGlyphs(FStrip, FCell.Width, FCell.Height);
}

TConverter::~TConverter() = default;

void TConverter::Load(const QString& FileName)
{
    const QByteArray Native = QFile::encodeName(FileName);
    const QString Extension = NativeFileExtension(Native);
    if (TPictureFormats::Instance().Find(Extension) == nullptr)
        throw EInvalidGraphic(Format(Consts::SUnknownExtension, Extension.toUtf8().constData()));
    const TFileBytes Input = ReadPictureInput(Native);
    const std::unique_ptr<TGraphic> Graphic = LoadPictureData(Input.Bytes(), Extension, Extension);
    Load(*Graphic);
}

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

void TConverter::Load(const TGraphic& Graphic)
{
    const bool Art = FOptions.Threshold >= 0 || FOptions.AutoThreshold || FOptions.Tone;
    const bool Scaled = (FOptions.Columns > 0 || FOptions.Rows > 0) && FCell.Width > 0;
    FGrey = TGreyPicture();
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
    } else {
        int Width = Graphic.Width(), Height = Graphic.Height();
        if (Scaled)
            TargetSize(Graphic.Width(), Graphic.Height(), Width, Height);
        if (static_cast<long long>(Width) * Height > FOptions.WholePicturePixels && FCell.Width > 0 && FCell.Height > 0) {
            LoadInBands(Graphic, Width, Height, Scaled && FOptions.ReducedDecode);
            return;
        }
        TGreyPicture Grey = ScalePictureGrey(Graphic, Width, Height, Scaled && FOptions.ReducedDecode);
        FPicture.SetSize(Width, Height);
        FPicture.FillRect(0, 0, FPicture.Width(), FPicture.Height());
        if (!Grey.Luma.empty()) {
            // One histogram for the threshold and the tone levels; every other row of a picture
            // of some size says as much about them, at half the cost.
            TGreyHistogram Histogram;
            const int Step = Grey.Height >= 64 ? 2 : 1;
            if (FOptions.AutoThreshold || FOptions.Tone)
                for (int Y = 0; Y < Grey.Height; Y += Step) {
                    const size_t Row = static_cast<size_t>(Y) * static_cast<size_t>(Grey.Width);
                    Histogram.AddRow(Grey.Luma.data() + Row, Grey.Opaque.data() + Row, Grey.Width);
                }
            if (FOptions.Tone)
                ToneLevels(Histogram, FToneBlack, FToneWhite);
            float Threshold = 127.5f;
            if (FOptions.AutoThreshold)
                Threshold = static_cast<float>(OtsuThreshold(Histogram));
            else if (FOptions.Threshold >= 0)
                Threshold = static_cast<float>(FOptions.Threshold);
            // Where tone decides every cell, the black and white picture is only an output.
            if (!ToneDecidesAll() || FOptions.KeepPicture)
                ThresholdGrey(Grey, Threshold, FPicture);
        }
        if (FOptions.Tone)
            FGrey = std::move(Grey);
    }
    if (FOptions.Invert) {
        for (int Y = 0; Y < FPicture.Height(); ++Y) {
            std::uint8_t* Row = FPicture.ScanLine(Y);
            for (int I = 0; I < FPicture.Stride(); ++I)
                Row[I] = static_cast<std::uint8_t>(~Row[I]);
        }
    }
}

void TConverter::LoadInBands(const TGraphic& Graphic, int Width, int Height, bool ReducedDecode)
{
    float Threshold = FOptions.Threshold >= 0 ? static_cast<float>(FOptions.Threshold) : 127.5f;
    TToneOptions Tone;
    Tone.Flatness = FOptions.Flatness;
    Tone.Invert = FOptions.Invert;
    if (FOptions.AutoThreshold || FOptions.Tone) {
        // The threshold and the tone levels need the whole picture's histogram before the first
        // band can be cut: it is taken from a first pass at no more than the statistics' size,
        // which a JPEG decodes at a reduced scale.
        const double Shrink = std::min(1.0, std::sqrt(static_cast<double>(FOptions.StatisticsPixels)
                                                      / (static_cast<double>(Width) * Height)));
        const int StatisticsWidth = std::max(1, static_cast<int>(Width * Shrink));
        const int StatisticsHeight = std::max(1, static_cast<int>(Height * Shrink));
        TGreyHistogram Histogram;
        StreamPictureGrey(Graphic, StatisticsWidth, StatisticsHeight, Shrink < 1 || ReducedDecode,
                          [&](const float* Luma, const std::uint8_t* Opaque, int) { Histogram.AddRow(Luma, Opaque, StatisticsWidth); });
        if (FOptions.AutoThreshold)
            Threshold = static_cast<float>(OtsuThreshold(Histogram));
        ToneLevels(Histogram, Tone.Black, Tone.White);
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
    std::vector<std::string> Lines;
    TToneCarry Carry; // the tone one band owes the next
    int BandTop = 0;
    auto MatchBand = [&](int Rows) {
        Band.Height = Rows;
        Bits.SetSize(Width, Rows);
        Bits.FillRect(0, 0, Width, Rows);
        if (!ToneDecidesAll() || FOptions.KeepPicture)
            ThresholdGrey(Band, Threshold, Bits);
        if (FOptions.Invert)
            for (int Y = 0; Y < Rows; ++Y) {
                std::uint8_t* Row = Bits.ScanLine(Y);
                for (int I = 0; I < Bits.Stride(); ++I)
                    Row[I] = static_cast<std::uint8_t>(~Row[I]);
            }
        std::vector<std::string> BandLines = ExactLines(Bits);
        if (FOptions.Tone)
            ApplyTone(Band, FToneGlyphs, Tone, BandLines, &Carry);
        for (std::string& L : BandLines)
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
    std::vector<std::string> Lines;
    std::exception_ptr MatchError;
    std::thread Matcher;
    try {
        Matcher = std::thread([&] {
            try {
                TranslatePicture(FPicture, FStrip, FCell.Width, FCell.Height,
                                 [&](const std::string& L) { Lines.push_back(L); },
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
    if (FLinesReady) {
        for (const std::string& L : FLines)
            AppendLine(L);
        return;
    }
    if (!FOptions.Tone || FGrey.Luma.empty()) {
        TranslatePicture(FPicture, FStrip, FCell.Width, FCell.Height, AppendLine);
        return;
    }
    for (const std::string& Line : Translate())
        AppendLine(Line);
}

std::vector<std::string> TConverter::Translate() const
{
    if (FLinesReady)
        return FLines;
    std::vector<std::string> Lines = ExactLines(FPicture);
    if (FOptions.Tone && !FGrey.Luma.empty()) {
        TToneOptions Tone;
        Tone.Flatness = FOptions.Flatness;
        Tone.Invert = FOptions.Invert;
        Tone.Black = FToneBlack;
        Tone.White = FToneWhite;
        ApplyTone(FGrey, FToneGlyphs, Tone, Lines);
    }
    return Lines;
}

bool TConverter::ToneDecidesAll() const
{
    return FOptions.Tone && FOptions.Flatness * 2 >= 255 && FCell.Width > 0 && FCell.Height > 0;
}

std::vector<std::string> TConverter::ExactLines(const TMonoRaster& Picture) const
{
    std::vector<std::string> Lines;
    // Where tone picks every cell's character, the exact match would be thrown away: the lines
    // are only laid out, as the matcher would lay them out.
    if (ToneDecidesAll()) {
        Lines.assign(static_cast<size_t>(Picture.Height() / FCell.Height),
                     std::string(static_cast<size_t>(Picture.Width() / FCell.Width), ' '));
        return Lines;
    }
    TranslatePicture(Picture, FStrip, FCell.Width, FCell.Height, [&](const std::string& L) { Lines.push_back(L); });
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

void WritePbm(const TMonoRaster& Raster, const QString& FileName)
{
    TOutputFile File(QFile::encodeName(FileName));
    File.Write(PbmBytes(Raster));
    File.Commit();
}

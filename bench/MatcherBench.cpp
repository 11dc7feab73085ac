// The matcher on a 4000 x 3000 picture with the 11-pixel design font: the plain reference loop
// against the packed-bit fast path (and each kernel this CPU runs), plus the whole converter on a
// 24-bit bitmap of the same picture, split into load + reduce and match.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "BenchResults.h"
#include "GraphicsGui.h"
#include "uCharMatcher.h"
#include "uGlyphStrip.h"
#include "uMonoRaster.h"
#include "uPictureLoader.h"

namespace {

// Cells divides these by the cell size to count the cells in one translation.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Soft shading, discs and lines: a picture with every kind of cell, flat and busy.
QImage MakePicture()
{
    QImage Image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter P(&Image);
    QLinearGradient Sky(0, 0, kWidth, kHeight);
    Sky.setColorAt(0, QColor(240, 230, 200));
    Sky.setColorAt(1, QColor(30, 40, 90));
    P.fillRect(Image.rect(), Sky);
    for (int I = 0; I < 40; ++I) {
        const int X = (I * 733) % kWidth, Y = (I * 541) % kHeight, R = 80 + (I * 37) % 300;
        QRadialGradient G(X, Y, R);
        G.setColorAt(0, QColor((I * 50) % 256, (I * 90) % 256, (I * 130) % 256));
        G.setColorAt(1, QColor(255 - (I * 20) % 256, 200, 100));
        P.setBrush(G);
        P.setPen(QPen(Qt::black, 1 + I % 7));
        // Each ellipse is two thirds as tall as it is wide, with an outline from 1 to 7 pixels
        // thick.
        P.drawEllipse(QPoint(X, Y), R, R * 2 / 3);
    }
    for (int I = 0; I < 200; ++I)
        P.drawLine((I * 97) % kWidth, 0, (I * 389) % kWidth, kHeight);
    return Image;
}

// Lets TMonoRaster::Draw take an image that is already decoded; there are no bytes to load, so
// LoadFromBytes does nothing.
class TImageGraphic final : public TGraphic {
public:
    explicit TImageGraphic(QImage Image) : FImage(std::move(Image)) {}
    void LoadFromBytes(const QByteArray&) override {}
    int Width() const override { return FImage.width(); }
    int Height() const override { return FImage.height(); }
    void Draw(TPictureCanvas& Canvas) const override { DrawImage(Canvas, FImage); }

private:
    QImage FImage;
};

// Shared by all the benchmarks. ReferenceLines starts empty; BM_MatchReference fills it, and
// BM_MatchFast checks its own text against it.
struct TFixture {
    TMonoRaster Picture;
    TMonoRaster Strip;
    TCellSize Cell;
    QString BitmapFile;
    std::vector<std::string> ReferenceLines;

    TFixture()
    {
        const QImage Image = MakePicture();
        // The raster is sized first, so Draw renders the whole picture into one bit per pixel at
        // full size.
        Picture.SetSize(kWidth, kHeight);
        Picture.Draw(TImageGraphic(Image));
        TFont Font; // the design font of the text box
        Font.SetName("Lucida Console");
        Font.SetHeight(-11);
        Font.SetCharset(RUSSIAN_CHARSET);
        Cell = BuildGlyphStrip(Strip, Font);
        BitmapFile = QDir::temp().filePath(QStringLiteral("scriblon-bench-4000x3000.bmp"));
        // Saved as RGB888 so that BM_ConvertBitmap loads a 24-bit bitmap; the destructor removes
        // the file when the program ends.
        Image.convertToFormat(QImage::Format_RGB888).save(BitmapFile, "BMP");
    }
    ~TFixture() { QFile::remove(BitmapFile); }
};

TFixture& Fixture()
{
    // Built on the first call. Each benchmark calls Fixture() before its timed loop, so that cost
    // is not measured.
    static TFixture F;
    return F;
}

// The matched lines, from the reference loop or from the fast path with the given kernel (mkAuto
// unless one is named).
std::vector<std::string> Run(bool Reference, TMatchKernel Kernel = TMatchKernel::mkAuto)
{
    TFixture& F = Fixture();
    std::vector<std::string> Lines;
    auto Sink = [&](const std::string& L) { Lines.push_back(L); };
    if (Reference)
        TranslatePictureReference(F.Picture, F.Strip, F.Cell.Width, F.Cell.Height, Sink);
    else
        TranslatePicture(F.Picture, F.Strip, F.Cell.Width, F.Cell.Height, Sink, Kernel);
    return Lines;
}

double Cells()
{
    const TFixture& F = Fixture();
    // Only whole cells count, since the integer divisions drop a partial column or row. A 7 × 11
    // cell, for example, would give 571 × 272 = 155312 cells.
    return static_cast<double>(kWidth / F.Cell.Width) * (kHeight / F.Cell.Height);
}

// Times Fn in each iteration and returns the shortest run, so a slow outlier does not enter the
// ratio that main prints.
template <typename TFn>
double Fastest(benchmark::State& State, TFn Fn)
{
    double Best = 1e30;
    for (auto _ : State) {
        const auto T0 = std::chrono::steady_clock::now();
        Fn();
        Best = std::min(Best, std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count());
    }
    return Best;
}

void BM_MatchReference(benchmark::State& State)
{
    Fixture();
    // The last reference run's text stays in the fixture for BM_MatchFast to compare against.
    const double Seconds = Fastest(State, [] { Fixture().ReferenceLines = Run(true); });
    BenchResults()["match_reference_s"] = Seconds;
    // An iteration-invariant rate multiplies Cells() by the iteration count and divides by the
    // elapsed time, giving cells per second.
    State.counters["cells_per_s"] = benchmark::Counter(Cells(), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MatchReference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_MatchFast(benchmark::State& State)
{
    Fixture();
    std::vector<std::string> Lines;
    const double Seconds = Fastest(State, [&] { Lines = Run(false); });
    BenchResults()["match_fast_s"] = Seconds;
    State.counters["cells_per_s"] = benchmark::Counter(Cells(), benchmark::Counter::kIsIterationInvariantRate);
    // The comparison happens only if the reference benchmark ran earlier in this run; otherwise
    // nothing is checked.
    if (!Fixture().ReferenceLines.empty() && Lines != Fixture().ReferenceLines)
        State.SkipWithError("the fast matcher's text differs from the reference");
    // Labels the run with the kernel that BestMatchKernel picks on this CPU.
    State.SetLabel(MatchKernelName(BestMatchKernel()));
}
BENCHMARK(BM_MatchFast)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

void BM_MatchKernel(benchmark::State& State)
{
    const auto Kernel = static_cast<TMatchKernel>(State.range(0));
    // A kernel this CPU lacks is reported as skipped instead of being run.
    if (!MatchKernelSupported(Kernel)) {
        State.SkipWithError("not supported by this CPU");
        return;
    }
    State.SetLabel(MatchKernelName(Kernel));
    // Only the framework's own timing matters here, so the shortest time from Fastest is
    // discarded.
    Fastest(State, [&] { benchmark::DoNotOptimize(Run(false, Kernel)); });
    State.counters["cells_per_s"] = benchmark::Counter(Cells(), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MatchKernel)
    ->Arg(static_cast<int>(TMatchKernel::mkPortable))
    ->Arg(static_cast<int>(TMatchKernel::mkPopcnt))
    ->Arg(static_cast<int>(TMatchKernel::mkAVX2))
    ->Arg(static_cast<int>(TMatchKernel::mkAVX512))
    ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);

// The whole converter on a 24-bit bitmap: decode and reduce row by row, then match.
void BM_ConvertBitmap(benchmark::State& State)
{
    TFixture& F = Fixture();
    TMonoRaster Picture;
    // The fastest load and the fastest match are kept separately, so they may come from different
    // iterations.
    double Load = 1e30, Match = 1e30;
    for (auto _ : State) {
        const auto T0 = std::chrono::steady_clock::now();
        LoadPicture(Picture, F.BitmapFile);
        const auto T1 = std::chrono::steady_clock::now();
        std::size_t Chars = 0;
        TranslatePicture(Picture, F.Strip, F.Cell.Width, F.Cell.Height,
                         [&](const std::string& L) { Chars += L.size(); });
        // Keeps the character count alive so the line sink is not optimised away.
        benchmark::DoNotOptimize(Chars);
        const auto T2 = std::chrono::steady_clock::now();
        Load = std::min(Load, std::chrono::duration<double>(T1 - T0).count());
        Match = std::min(Match, std::chrono::duration<double>(T2 - T1).count());
    }
    State.counters["load_reduce_ms"] = Load * 1e3;
    State.counters["match_ms"] = Match * 1e3;
    std::fprintf(stderr, "Bitmap 4000 x 3000, 24 bits: load+reduce %.1f ms, match %.1f ms\n", Load * 1e3, Match * 1e3);
}
BENCHMARK(BM_ConvertBitmap)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

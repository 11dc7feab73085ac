// The JPEG path against libjpeg's own command-line decoder: a 4000 x 3000 baseline photograph,
// decoded by `djpeg` to /dev/null, and loaded, reduced to one bit and translated by us. The
// ratio of our time to djpeg's, both measured in this run, is printed as counters and a line.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio> // jpeglib.h needs FILE
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <spawn.h>
#include <sys/wait.h>

#include "Graphics.h"
#include "uCharMatcher.h"
#include "uGlyphStrip.h"
#include "uMonoRaster.h"
#include "uPictureLoader.h"
#include "BenchPhoto.h"

extern char** environ;

namespace {

constexpr int PhotoWidth = 4000;
constexpr int PhotoHeight = 3000;

// The photograph, written once per run into a folder that goes with the run.
const QString& PhotoFile()
{
    static QTemporaryDir Dir;
    static const QString Name = [] {
        const QString Path = Dir.filePath(QStringLiteral("photo.jpg"));
        WritePhoto(Path, PhotoWidth, PhotoHeight);
        return Path;
    }();
    return Name;
}

// djpeg decoding the photograph to /dev/null, as its own process.
void RunDjpeg()
{
    const QByteArray File = QFile::encodeName(PhotoFile());
    char* Args[] = {const_cast<char*>("djpeg"), const_cast<char*>("-outfile"),
                    const_cast<char*>("/dev/null"), const_cast<char*>(File.constData()), nullptr};
    pid_t Child = 0;
    if (posix_spawnp(&Child, "djpeg", nullptr, nullptr, Args, environ) != 0)
        std::abort();
    int Status = 0;
    if (waitpid(Child, &Status, 0) != Child || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
        std::abort();
}

// The glyph strip of the font the window starts with.
struct TStrip {
    TMonoRaster Raster;
    TCellSize Cell;
};
const TStrip& Strip()
{
    static const TStrip S = [] {
        TStrip Result;
        TFont Font;
        Font.SetName(QStringLiteral("DejaVu Sans Mono"));
        Font.SetHeight(-11);
        Result.Cell = BuildGlyphStrip(Result.Raster, Font);
        return Result;
    }();
    return S;
}

// Load and reduce: the picture raster ends as the photograph in black and white.
void LoadReduce(TMonoRaster& Picture)
{
    LoadPicture(Picture, PhotoFile());
    benchmark::DoNotOptimize(Picture.ScanLine(Picture.Height() - 1));
}

// Load, reduce and translate into lines of text.
size_t LoadReduceMatch(TMonoRaster& Picture)
{
    LoadReduce(Picture);
    size_t Characters = 0;
    const TStrip& S = Strip();
    TranslatePicture(Picture, S.Raster, S.Cell.Width, S.Cell.Height,
                     [&](const std::string& Line) { Characters += Line.size(); });
    return Characters;
}

double Seconds(std::chrono::steady_clock::duration D)
{
    return std::chrono::duration<double>(D).count();
}

void BM_Djpeg(benchmark::State& State)
{
    PhotoFile();
    for (auto _ : State)
        RunDjpeg();
}
BENCHMARK(BM_Djpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JpegLoadReduce(benchmark::State& State)
{
    TMonoRaster Picture;
    PhotoFile();
    for (auto _ : State)
        LoadReduce(Picture);
}
BENCHMARK(BM_JpegLoadReduce)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JpegLoadReduceMatch(benchmark::State& State)
{
    TMonoRaster Picture;
    PhotoFile();
    Strip();
    for (auto _ : State)
        benchmark::DoNotOptimize(LoadReduceMatch(Picture));
}
BENCHMARK(BM_JpegLoadReduceMatch)->Unit(benchmark::kMillisecond)->UseRealTime();

// The three in turn within each iteration, so that whatever else the machine is doing weighs on
// all of them alike; the ratios compare the fastest run of each.
void BM_JpegVersusDjpeg(benchmark::State& State)
{
    using Clock = std::chrono::steady_clock;
    TMonoRaster Picture;
    PhotoFile();
    Strip();
    double Djpeg = 1e9, Load = 1e9, Match = 1e9;
    for (auto _ : State) {
        const auto T0 = Clock::now();
        RunDjpeg();
        const auto T1 = Clock::now();
        LoadReduce(Picture);
        const auto T2 = Clock::now();
        benchmark::DoNotOptimize(LoadReduceMatch(Picture));
        const auto T3 = Clock::now();
        Djpeg = std::min(Djpeg, Seconds(T1 - T0));
        Load = std::min(Load, Seconds(T2 - T1));
        Match = std::min(Match, Seconds(T3 - T2));
    }
    State.counters["djpeg_ms"] = Djpeg * 1e3;
    State.counters["load_reduce_ms"] = Load * 1e3;
    State.counters["load_reduce_match_ms"] = Match * 1e3;
    State.counters["ratio_load_reduce"] = Load / Djpeg;
    State.counters["ratio_load_reduce_match"] = Match / Djpeg;
    // To standard error, so that --benchmark_format=json stays clean on standard output.
    const double Megabytes = static_cast<double>(QFileInfo(PhotoFile()).size()) / 1e6;
    std::fprintf(stderr,
                 "JPEG %d x %d, %.1f MB: djpeg %.1f ms, load+reduce %.1f ms (%.2f x djpeg), "
                 "load+reduce+match %.1f ms (%.2f x djpeg; goal at most 1.50)\n",
                 PhotoWidth, PhotoHeight, Megabytes, Djpeg * 1e3, Load * 1e3, Load / Djpeg,
                 Match * 1e3, Match / Djpeg);
}
BENCHMARK(BM_JpegVersusDjpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

// The Windows metafile object table: making an object must cost the same however many objects
// the table already holds. Makes and deletes an object 60 000 times beside 1 000 live objects
// and beside 59 000, takes off the time of making the live ones, and prints the ratio of the
// two (goal: at most 4; a table searched from its start for a free slot gives about a hundred).

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "../fuzz/CraftedMetafiles.h"
#include "graphics/Metafile.h"
#include "uMonoRaster.h"

namespace {

double SecondsToPlay(const CraftedMetafiles::TWmf& Wmf)
{
    const CraftedMetafiles::TBytes Bytes = Wmf.Bytes();
    const QByteArray Data(reinterpret_cast<const char*>(Bytes.data()), static_cast<qsizetype>(Bytes.size()));
    // Processor time: other work on the machine does not count.
    const std::clock_t Start = std::clock();
    TMetafile Picture;
    Picture.LoadFromBytes(Data);
    TMonoRaster Raster;
    Raster.SetSize(Picture.Width(), Picture.Height());
    Raster.Draw(Picture);
    return static_cast<double>(std::clock() - Start) / CLOCKS_PER_SEC;
}

// Live brushes that stay, then Churn brushes each deleted again at once.
CraftedMetafiles::TWmf Churn(int Live, int Churn)
{
    CraftedMetafiles::TWmf W = CraftedMetafiles::Brushes(64, Live);
    for (int K = 0; K < Churn; ++K)
        W.SolidBrush(0).Delete(static_cast<std::uint16_t>(Live));
    return W;
}

void BM_WmfObjectTable(benchmark::State& State)
{
    constexpr int Few = 1000, Many = 59000, Count = 60000;
    const CraftedMetafiles::TWmf FewOnly = Churn(Few, 0), FewChurn = Churn(Few, Count);
    const CraftedMetafiles::TWmf ManyOnly = Churn(Many, 0), ManyChurn = Churn(Many, Count);
    double Times[4] = {1e9, 1e9, 1e9, 1e9}; // the fastest of the runs
    for (auto _ : State) {
        Times[0] = std::min(Times[0], SecondsToPlay(FewOnly));
        Times[1] = std::min(Times[1], SecondsToPlay(FewChurn));
        Times[2] = std::min(Times[2], SecondsToPlay(ManyOnly));
        Times[3] = std::min(Times[3], SecondsToPlay(ManyChurn));
    }
    const double BesideFew = std::max(Times[1] - Times[0], 1e-6) / Count;
    const double BesideMany = std::max(Times[3] - Times[2], 1e-6) / Count;
    const double Ratio = BesideMany / BesideFew;
    State.counters["many_over_few"] = Ratio;
    std::fprintf(stderr, "Metafile object table: an object made and deleted beside %d live ones %.3f us, beside %d %.3f us, ratio %.2f (goal at most 4)\n",
                 Few, BesideFew * 1e6, Many, BesideMany * 1e6, Ratio);
}
BENCHMARK(BM_WmfObjectTable)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

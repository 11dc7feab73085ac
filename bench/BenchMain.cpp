// The benchmark program's entry: fonts need an application object, and the ratios that the
// benchmarks measured in this run are printed at the end (to standard error, so that
// --benchmark_format=json stays clean on standard output).

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "BenchResults.h"

std::map<std::string, double>& BenchResults()
{
    static std::map<std::string, double> Results;
    return Results;
}

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication App(argc, argv); // the window benchmark shows a window
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const auto& R = BenchResults();
    if (R.count("match_reference_s") && R.count("match_fast_s") && R.at("match_fast_s") > 0)
        std::fprintf(stderr, "Matcher 4000 x 3000, 11-pixel font: reference %.1f ms, fast %.2f ms, "
                             "reference / fast = %.1f (goal at least 50)\n",
                     R.at("match_reference_s") * 1e3, R.at("match_fast_s") * 1e3,
                     R.at("match_reference_s") / R.at("match_fast_s"));
    return 0;
}

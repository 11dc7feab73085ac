#pragma once
// Figures that benchmarks leave for the summary printed after the run.
#include <map>
#include <string>
std::map<std::string, double>& BenchResults();

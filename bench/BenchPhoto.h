#pragma once
// A photograph-like JPEG written for the benchmarks.
#include <QString>

// Soft light across the frame, a few objects with shaded edges, fine texture and sensor noise,
// so the coder sees the mix of flat and busy blocks a camera gives; baseline, 4:2:0, quality 90.
void WritePhoto(const QString& FileName, int PhotoWidth, int PhotoHeight);

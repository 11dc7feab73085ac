#pragma once
// The art settings of the window: what the converter offers beyond the exact translation (a
// width in characters, the brightness threshold, tone in flat areas, inversion). At their
// defaults the window does exactly what it always did.

#include <QString>

#include "uConverter.h"

struct TArtSettings {
    enum TThresholdMode { tmHalf, tmAuto, tmValue };
    int Columns = 0; // 0: the picture at its natural size
    TThresholdMode ThresholdMode = tmHalf;
    int Threshold = 128; // for tmValue: white from this brightness on (0 to 256)
    bool Tone = false;
    bool Invert = false;

    static constexpr int MaxColumns = 100000;

    bool IsDefault() const { return *this == TArtSettings(); }
    bool operator==(const TArtSettings& Other) const = default;

    // The converter's options for these settings; the font is the caller's.
    TConvertOptions ConvertOptions() const;
    // The converter's command-line options that ask for the same ("--columns 100 --tone").
    QStringList CommandLineOptions() const;

    // The section of the INI file that holds the settings; written only with what differs from
    // the defaults, and erased when nothing does. Values that cannot be read keep their defaults.
    static const char* const Section;
    void ReadIni(const QString& FileName);
    void WriteIni(const QString& FileName) const;
};

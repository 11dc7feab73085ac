/*
 * Turns the art settings into converter options, into the converter's command-line arguments, and
 * to and from one INI section. Reading starts from the defaults and takes a value only when it is
 * in range. Writing erases the section, then stores only what differs from the defaults, as one
 * update that is cancelled if a write throws.
 */
#include "uArtSettings.h"

#include <algorithm>

#include "IniFiles.h"

const char* const TArtSettings::Section = "fScriblon.ArtSettings";

namespace {
const char* const KColumns = "Columns";
const char* const KThreshold = "Threshold";
const char* const KTone = "Tone";
const char* const KInvert = "Invert";
const char* const VAuto = "auto";
} // namespace

TConvertOptions TArtSettings::ConvertOptions() const
{
    TConvertOptions O;
    O.Columns = Columns;
    O.Invert = Invert;
    O.Tone = Tone;
    O.AutoThreshold = ThresholdMode == tmAuto;
    // Only tmValue passes a number; half and auto both send -1, and auto is told apart by
    // AutoThreshold. For example, tmHalf gives AutoThreshold false and Threshold -1.
    O.Threshold = ThresholdMode == tmValue ? Threshold : -1;
    return O;
}

QStringList TArtSettings::CommandLineOptions() const
{
    QStringList Args;
    // Scaled, the converter makes art unless told otherwise; the window's settings say it all.
    if (Columns > 0)
        Args << QStringLiteral("--plain") << QStringLiteral("--columns") << QString::number(Columns);
    if (ThresholdMode == tmAuto)
        Args << QStringLiteral("--threshold") << QString::fromLatin1(VAuto);
    else if (ThresholdMode == tmValue)
        Args << QStringLiteral("--threshold") << QString::number(Threshold);
    if (Tone)
        Args << QStringLiteral("--tone");
    if (Invert)
        Args << QStringLiteral("--invert");
    return Args;
}

void TArtSettings::ReadIni(const QString& FileName)
{
    TIniFile Ini(FileName);
    const QString S = QString::fromLatin1(Section);
    *this = TArtSettings();
    const int C = Ini.ReadInteger(S, KColumns, 0);
    // A width outside 1 to MaxColumns, such as 0 or 200000, keeps Columns at 0, the natural size.
    if (C > 0 && C <= MaxColumns)
        Columns = C;
    const QString T = Ini.ReadString(S, KThreshold, QString()).trimmed();
    bool Number = false;
    const int N = T.toInt(&Number);
    // "auto" matches in any case. A number from 0 to 256 selects tmValue. Anything else, such as
    // "300", "x" or no key, leaves tmHalf with 128.
    if (T.compare(QLatin1String(VAuto), Qt::CaseInsensitive) == 0) {
        ThresholdMode = tmAuto;
    } else if (Number && N >= 0 && N <= 256) {
        ThresholdMode = tmValue;
        Threshold = N;
    }
    Tone = Ini.ReadBool(S, KTone, false);
    Invert = Ini.ReadBool(S, KInvert, false);
}

void TArtSettings::WriteIni(const QString& FileName) const
{
    TIniFile Ini(FileName);
    const QString S = QString::fromLatin1(Section);
    // Nothing to store and nothing stored: the file is not touched at all.
    if (IsDefault() && !Ini.SectionExists(S))
        return;
    Ini.BeginUpdate();
    try {
        // Erasing first is what drops the key of a setting that went back to its default: turning
        // Tone off leaves no Tone key.
        Ini.EraseSection(S);
        if (Columns > 0)
            Ini.WriteInteger(S, KColumns, Columns);
        if (ThresholdMode == tmAuto)
            Ini.WriteString(S, KThreshold, QString::fromLatin1(VAuto));
        else if (ThresholdMode == tmValue)
            Ini.WriteInteger(S, KThreshold, Threshold);
        if (Tone)
            Ini.WriteBool(S, KTone, true);
        if (Invert)
            Ini.WriteBool(S, KInvert, true);
        Ini.EndUpdate();
    } catch (...) {
        // The update begun above is cancelled and the error goes on to the caller.
        Ini.CancelUpdate();
        throw;
    }
}

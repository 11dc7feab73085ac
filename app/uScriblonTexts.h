/*
 * Holds the program's visible strings as UTF-8 constants, which callers read through
 * QString::fromUtf8 or pass to Format. Several are format patterns: their %s and %d slots must
 * match, in order and type, the arguments their callers pass.
 */
#pragma once
// The program's texts that its form description does not hold.

namespace Texts {
inline constexpr const char* STitle = "tvx Scriblon";
// The lines end in \r\n and the text goes to the help message box unchanged.
inline constexpr const char* SHelp =
    "Application converts image to text representation. \r\n"
    "It splits all the image into squares with the size of font and selects most apropriate "
    "symbol.\r\n"
    "So the smaller font-size, the better result is.\r\n"
    "Not all the pictures demonstrate appropriate result.\r\n"
    "Experiment and enjoy.\r\n"
    "\r\n"
    "(c) Tarvex. All rights reserved.";

// The text box's context menu, beyond the platform's own entries.
inline constexpr const char* SSaveTextAs = "Save text as\u2026";
// A checkable entry; the menu sets its tick from the text box's wrap state each time it opens.
inline constexpr const char* SWrapLines = "Wrap lines";
// The dialog that asks where to save the text.
inline constexpr const char* SSaveTextTitle = "Save text as";
// Qt separates file filters with ";;"; the first one is the dialog's starting choice.
inline constexpr const char* SSaveTextFilter = "Text files (*.txt);;All files (*)";
// Saving the text.
inline constexpr const char* SCannotWriteText = "Unable to write to %s. %s";
// The %s receives the character as UTF-8 and the %d the line number counted from 1.
inline constexpr const char* SCharNotInCharset =
    "The text was not saved: \"%s\" in line %d is not in the font's character set";

// The art settings dialog.
inline constexpr const char* SSettingsTitle = "Settings";
inline constexpr const char* SSettingsWidth = "Width in characters";
// An "&" marks the next letter as the control's keyboard mnemonic, so no two controls in one
// dialog should share a letter.
inline constexpr const char* SSettingsNaturalSize = "&Natural size";
inline constexpr const char* SSettingsColumns = "&Characters:";
inline constexpr const char* SSettingsThreshold = "Brightness threshold";
inline constexpr const char* SSettingsHalf = "&Half brightness";
inline constexpr const char* SSettingsAuto = "&Automatic";
inline constexpr const char* SSettingsValue = "&Value:";
inline constexpr const char* SSettingsTone = "&Tone in flat areas";
inline constexpr const char* SSettingsInvert = "&Invert (light text on a dark background)";

// The command line.
inline constexpr const char* SProgramName = "scriblon";
// The text ends with a newline because main prints it after an error line with nothing following
// it.
inline constexpr const char* SCommandLineUsage =
    "Usage: scriblon [OPTION]... [PICTURE]...\n"
    "Opens the window that turns pictures into text art, with PICTURE loaded as\n"
    "\"Open image\" would load it (the first one when several are named).\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and stop\n"
    "  -V, --version  show the version and stop\n";
// The %s receives the option's bytes exactly as they were typed.
inline constexpr const char* SUnknownOption = "unknown option '%s'";
} // namespace Texts

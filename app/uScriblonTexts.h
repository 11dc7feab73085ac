#pragma once
// Every text of the program that a user sees, in one place.

namespace Texts {
inline constexpr const char* STitle = "tvx Scriblon";
inline constexpr const char* SHelp =
    "Application converts image to text representation. \r\n"
    "It splits all the image into squares with the size of font and selects most apropriate "
    "symbol.\r\n"
    "So the smaller font-size, the better result is.\r\n"
    "Not all the pictures demonstrate appropriate result.\r\n"
    "Experiment and enjoy.\r\n"
    "\r\n"
    "(c) Tarvex. All rights reserved.";
inline constexpr const char* SImageOpen = "Open image";
inline constexpr const char* SImageConvert = "Translate to text";
inline constexpr const char* SInfo = "Info";
inline constexpr const char* SHelpCaption = "Help";
inline constexpr const char* SBarImageOpen = "&Open image";
inline constexpr const char* SBarImageConvert = "&Translate to text";
inline constexpr const char* SBarInfo = "&Info";
inline constexpr const char* SFontLabel = "Font";
inline constexpr const char* SFontButton = "...";
inline constexpr const char* SPanel1 = "Panel1";
inline constexpr const char* SActionToolBar1 = "ActionToolBar1";
inline constexpr const char* SStyleName = "XP Style";
} // namespace Texts

#pragma once
// The program's texts that its form description does not hold.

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
} // namespace Texts

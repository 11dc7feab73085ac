/*
 * Formats printf-style text into a std::string: one pass measures the length, and a second writes
 * into a string sized to match.
 */
#include "SysUtils.h"

#include <cstdio>
#include <vector>

std::string FormatV(const char* Fmt, va_list Args)
{
    va_list Copy;
    // Measuring consumes the argument list, so it runs on a copy and Args stays usable for the
    // real write.
    va_copy(Copy, Args);
    const int N = std::vsnprintf(nullptr, 0, Fmt, Copy);
    va_end(Copy);
    if (N <= 0)
        return {};
    std::string Result(static_cast<size_t>(N), '\0');
    std::vsnprintf(Result.data(), Result.size() + 1, Fmt, Args);
    return Result;
}

std::string Format(const char* Fmt, ...)
{
    va_list Args;
    va_start(Args, Fmt);
    std::string Result = FormatV(Fmt, Args);
    va_end(Args);
    return Result;
}

/*
 * Formats printf-style text into a std::string, and converts file names between the system's bytes
 * and UTF-16. DecodeFileName reads valid UTF-8 as text and keeps each other byte as U+DC00 plus
 * that byte. EncodeFileName turns those back into the same bytes and writes everything else as
 * UTF-8 through AppendUtf8, so a decoded name encodes back to its original bytes.
 */
#include "SysUtils.h"

#include <cstdio>
#include <vector>

std::string FormatV(const char* Fmt, va_list Args)
{
    va_list Copy;
    // The copy is needed because the measuring call consumes a va_list and Args must stay usable
    // for the second call; a null buffer of size 0 makes vsnprintf return the length without the
    // terminator.
    va_copy(Copy, Args);
    const int N = std::vsnprintf(nullptr, 0, Fmt, Copy);
    va_end(Copy);
    if (N <= 0)
        return {};
    std::string Result(static_cast<size_t>(N), '\0');
    // Size + 1 lets vsnprintf write its terminator into the slot std::string keeps past size().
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

std::u16string DecodeFileName(std::string_view Native)
{
    std::u16string Out;
    Out.reserve(Native.size());
    const auto* B = reinterpret_cast<const unsigned char*>(Native.data());
    const std::size_t N = Native.size();
    std::size_t I = 0;
    while (I < N) {
        const unsigned char C = B[I];
        std::size_t Length = 0;
        char32_t Code = 0, Least = 0;
        if (C < 0x80) {
            Out.push_back(C);
            ++I;
            continue;
        }
        // Lead bytes 0xC0, 0xC1 and 0xF5..0xFF, and lone continuation bytes, keep Length 0 and are
        // never valid. Example: 0xC3 0xA9 gives (0x03 << 6) | 0x29 = U+00E9.
        if (C >= 0xC2 && C <= 0xDF) {
            Length = 2; Code = C & 0x1F; Least = 0x80;
        } else if (C >= 0xE0 && C <= 0xEF) {
            Length = 3; Code = C & 0x0F; Least = 0x800;
        } else if (C >= 0xF0 && C <= 0xF4) {
            Length = 4; Code = C & 0x07; Least = 0x10000;
        }
        bool Valid = Length != 0 && I + Length <= N;
        for (std::size_t K = 1; Valid && K < Length; ++K) {
            if ((B[I + K] & 0xC0) != 0x80)
                Valid = false;
            else
                Code = (Code << 6) | (B[I + K] & 0x3F);
        }
        // Overlong forms, encoded surrogates and values past U+10FFFF are not valid UTF-8.
        Valid = Valid && Code >= Least && Code <= 0x10FFFF && (Code < 0xD800 || Code > 0xDFFF);
        // Only the lead byte is kept, and the next byte is read again on its own, so 0xE2 0x41
        // yields U+DCE2 then 'A'.
        if (!Valid) {
            Out.push_back(static_cast<char16_t>(0xDC00 + C));
            ++I;
            continue;
        }
        if (Code >= 0x10000) {
            // Example: U+1F600 less 0x10000 is 0xF600, giving 0xD83D and 0xDE00.
            Code -= 0x10000;
            Out.push_back(static_cast<char16_t>(0xD800 + (Code >> 10)));
            Out.push_back(static_cast<char16_t>(0xDC00 + (Code & 0x3FF)));
        } else {
            Out.push_back(static_cast<char16_t>(Code));
        }
        I += Length;
    }
    return Out;
}

void AppendUtf8(std::string& Out, char32_t Code)
{
    if (Code < 0x80) {
        Out.push_back(static_cast<char>(Code));
    } else if (Code < 0x800) {
        Out.push_back(static_cast<char>(0xC0 | (Code >> 6)));
        Out.push_back(static_cast<char>(0x80 | (Code & 0x3F)));
    } else if (Code < 0x10000) {
        Out.push_back(static_cast<char>(0xE0 | (Code >> 12)));
        Out.push_back(static_cast<char>(0x80 | ((Code >> 6) & 0x3F)));
        Out.push_back(static_cast<char>(0x80 | (Code & 0x3F)));
    } else {
        Out.push_back(static_cast<char>(0xF0 | (Code >> 18)));
        Out.push_back(static_cast<char>(0x80 | ((Code >> 12) & 0x3F)));
        Out.push_back(static_cast<char>(0x80 | ((Code >> 6) & 0x3F)));
        Out.push_back(static_cast<char>(0x80 | (Code & 0x3F)));
    }
}

std::string EncodeFileName(std::u16string_view Name)
{
    std::string Out;
    Out.reserve(Name.size());
    for (std::size_t I = 0; I < Name.size(); ++I) {
        const char16_t C = Name[I];
        if (C >= 0xD800 && C <= 0xDBFF && I + 1 < Name.size() && Name[I + 1] >= 0xDC00 && Name[I + 1] <= 0xDFFF) {
            AppendUtf8(Out, 0x10000 + ((static_cast<char32_t>(C) - 0xD800) << 10) + (Name[I + 1] - 0xDC00));
            ++I;
        } else if (C >= 0xDC80 && C <= 0xDCFF) {
            Out.push_back(static_cast<char>(C - 0xDC00)); // a byte kept from a name that was not UTF-8
        } else if (C >= 0xD800 && C <= 0xDFFF) {
            AppendUtf8(Out, 0xFFFD); // any other lone surrogate cannot be written
        } else {
            AppendUtf8(Out, C);
        }
    }
    return Out;
}

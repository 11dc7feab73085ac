#pragma once
// The upper halves (codes 128 to 255) of the 8-bit code pages behind the font character sets.
// Character sets without a table of their own (symbol and the double-byte Asian sets, whose
// single bytes are Latin) fall back to Windows-1252.
const char16_t* CodePageHigh(int Charset);

#pragma once
// The base of every failure the system raises: an exception that carries the text the user sees.
// Kept free of Qt so that Qt-free parts of the engine can raise and catch it too.

#include <cstdarg>
#include <exception>
#include <string>
#include <string_view>

class Exception : public std::exception {
public:
    explicit Exception(std::string Message, std::string Detail = {})
        : FMessage(std::move(Message)), FDetail(std::move(Detail))
    {
    }
    const std::string& Message() const noexcept { return FMessage; }
    // What a library said in its own words, where the message alone is terse ("JPEG error #53");
    // empty when there is nothing to add. Windows show the message only.
    const std::string& Detail() const noexcept { return FDetail; }
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
    std::string FDetail;
};

// Failures of the stream layer ("Stream read error", "Cannot open file ...").
class EStreamError : public Exception { using Exception::Exception; };
class EFOpenError : public EStreamError { using EStreamError::EStreamError; };
class EReadError : public EStreamError { using EStreamError::EStreamError; };
// Failures of the graphics layer (damaged pictures, unknown formats).
class EInvalidGraphic : public Exception { using Exception::Exception; };
class EInvalidGraphicOperation : public Exception { using Exception::Exception; };
class EOutOfResources : public Exception { using Exception::Exception; };

// printf-style formatting into a std::string.
std::string Format(const char* Fmt, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* Fmt, va_list Args);

// File names as text and as the file system's bytes. Names are bytes on this system and need not
// be UTF-8; a byte that is not part of valid UTF-8 is held as the lone surrogate U+DC80 + its
// value (U+DC80..U+DCFF), so that any name survives the way from the command line or a drop to
// the open call unchanged. Valid UTF-8 reads as the text it encodes.
std::u16string DecodeFileName(std::string_view Native);
std::string EncodeFileName(std::u16string_view Name);
// Appends a code point to Out in UTF-8.
void AppendUtf8(std::string& Out, char32_t Code);

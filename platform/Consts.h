/*
 * Collects the platform layer's message texts as constexpr C strings in the Consts namespace.
 * Several are printf-style formats that callers fill through Format, so the placeholders must
 * match the arguments passed.
 */
#pragma once
// Every text of the platform layer that a user can see, in one place.

namespace Consts {
inline constexpr const char* SScanLineOutOfRange = "Scan line index out of range";
inline constexpr const char* SUnknownExtension = "Unknown picture file extension (.%s)";
// The first %s takes the absolute path in UTF-8 and the second the reason text, as ReadFileBytes
// passes them.
inline constexpr const char* SFOpenErrorEx = "Cannot open file \"%s\". %s";
inline constexpr const char* SReadError = "Stream read error";
inline constexpr const char* SInvalidBitmap = "Bitmap image is not valid";
inline constexpr const char* SInvalidIcon = "Icon image is not valid";
inline constexpr const char* SInvalidMetafile = "Metafile is not valid";
inline constexpr const char* SJPEGError = "JPEG error #%d";
inline constexpr const char* SGIFInvalidSignature = "Invalid GIF signature";
inline constexpr const char* SGIFUnsupportedVersion = "Unsupported GIF version";
inline constexpr const char* SGIFPrematureEnd = "Premature end of data";
// %lld matches the long long width and height that CheckPictureSize passes.
inline constexpr const char* SPictureTooLarge = "Picture is too large (%lld x %lld pixels)";
inline constexpr const char* SFormatNotSupportedYet = "%s pictures are not supported yet";
inline constexpr const char* SOutOfMemory = "Not enough memory for the picture";
} // namespace Consts

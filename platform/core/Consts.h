/*
 * Holds the user-visible message texts as compile-time C strings grouped by area. Many carry
 * printf-style placeholders that callers fill through Format, so the arguments passed must match
 * each string's %s, %d and %lld in count, order and type. Being inline constexpr in a header, each
 * constant is a single definition shared by every translation unit that includes it.
 */
#pragma once
// Every text of the platform layer that a user can see, in one place.

namespace Consts {
inline constexpr const char* SScanLineOutOfRange = "Scan line index out of range";
// The %s gets the extension without its dot, as TPicture::LoadFromFile passes
// ExtractFileExtension's result in UTF-8, so a name with no extension shows "(.)".
inline constexpr const char* SUnknownExtension = "Unknown picture file extension (.%s)";
// ReadFileBytes fills the first %s with the file's absolute path and the second with the reason,
// either a strerror text or SNotRegularFile.
inline constexpr const char* SFOpenErrorEx = "Cannot open file \"%s\". %s";
// Takes no arguments; it is thrown when a read fails with any error other than EINTR.
inline constexpr const char* SReadError = "Stream read error";
// Passed to FailOpen as a reason rather than formatted on its own, so in ReadFileBytes it shows up
// as the second %s of SFOpenErrorEx.
inline constexpr const char* SNotRegularFile = "Not a regular file";
inline constexpr const char* SInvalidBitmap = "Bitmap image is not valid";
inline constexpr const char* SInvalidIcon = "Icon image is not valid";
inline constexpr const char* SInvalidMetafile = "Metafile is not valid";
inline constexpr const char* SMetafileTooComplex = "Metafile is too complex to draw";
inline constexpr const char* SJPEGError = "JPEG error #%d";
inline constexpr const char* SJPEGWarning = "JPEG warning #%d (%s)";
inline constexpr const char* SJPEGTooManyScans = "JPEG picture has more than %d scans";
inline constexpr const char* SGIFInvalidSignature = "Invalid GIF signature";
inline constexpr const char* SGIFUnsupportedVersion = "Unsupported GIF version";
inline constexpr const char* SGIFPrematureEnd = "Premature end of data";
inline constexpr const char* SGIFCorruptData = "GIF image data is corrupt";
inline constexpr const char* SGIFNoImage = "GIF file contains no image";
inline constexpr const char* SPNGError = "PNG image is not valid: %s";
inline constexpr const char* SPNGEndOfData = "the file ends before the picture does";
// Both values are long long, matching CheckPictureSize's parameters, so an int argument here would
// not fit %lld.
inline constexpr const char* SPictureTooLarge = "Picture is too large (%lld x %lld pixels)";
inline constexpr const char* SFormatNotSupportedYet = "%s pictures are not supported yet";
inline constexpr const char* SOutOfMemory = "Not enough memory for the picture";
// Filled with MaxPictureFileBytes, both when fstat reports a larger file and when reading grows
// past that limit.
inline constexpr const char* SPictureFileTooLarge = "The picture's file is larger than %lld bytes";
// TPicture::SetData throws this when the leading name-length byte is zero or points past the end
// of the data.
inline constexpr const char* SInvalidPictureData = "Picture data is not valid";
// The translation.
inline constexpr const char* SEmptyCharacterCell =
    "Cannot translate: the font's character cell is %d x %d pixels";
inline constexpr const char* SNoCandidates = "Cannot translate: there are no characters to choose from";
// Components, properties and form descriptions.
inline constexpr const char* SInvalidName = "'%s' is not a valid component name";
inline constexpr const char* SDuplicateName = "A component named %s already exists";
// The %d is the rejected index itself, an int, passed by TStringList::CheckIndex.
inline constexpr const char* SListIndexError = "List index out of bounds (%d)";
inline constexpr const char* SAssignError = "Cannot assign a %s to a %s";
inline constexpr const char* SInvalidPropertyElement = "Invalid property element: %s";
inline constexpr const char* SUnknownProperty = "Unknown property %s of %s";
inline constexpr const char* SReadOnlyProperty = "Property %s of %s cannot be set";
inline constexpr const char* SInvalidPropertyValue = "Invalid value for property %s of %s";
inline constexpr const char* SMethodNotFound = "Method %s not found in %s";
inline constexpr const char* SMethodMismatch = "Method %s of %s does not fit the event";
// TPicture::LoadFromBytes fills the %s with the class name in UTF-8 when no registered format
// carries that class name.
inline constexpr const char* SClassNotFound = "Class %s not found";
inline constexpr const char* SCannotCreateItem = "Cannot create an item of class %s";
inline constexpr const char* SComponentNotFound = "Component %s not found";
// The %d comes before the %s, so the line number is passed first and the message text second.
inline constexpr const char* SFormLineError = "Line %d: %s";
inline constexpr const char* SExpected = "%s expected";
inline constexpr const char* SUnterminatedString = "Unterminated string";
inline constexpr const char* SInvalidCharacter = "Invalid character %s";
inline constexpr const char* SInvalidNumber = "Invalid number %s";
inline constexpr const char* SInvalidBinary = "Invalid binary value";
inline constexpr const char* SInheritedNotSupported = "Inherited and inline descriptions are not supported";
inline constexpr const char* SRootClassMismatch = "The description is of %s, not of %s";
inline constexpr const char* SFormTooDeep = "Objects nested too deeply";
inline constexpr const char* SFormResourceNotFound = "Form description %s not found";
// Controls, forms and dialogs.
inline constexpr const char* SUnknownException = "An unknown error occurred";
inline constexpr const char* SCannotShowModal = "Cannot make a visible window modal";
inline constexpr const char* SControlParentSelf = "A control cannot be its own parent";
inline constexpr const char* SFontDialogTitle = "Font";
inline constexpr const char* SFontDialogFont = "&Font:";
inline constexpr const char* SFontDialogSize = "&Size:";
inline constexpr const char* SFontDialogBold = "&Bold";
inline constexpr const char* SFontDialogItalic = "&Italic";
inline constexpr const char* SFontDialogEffects = "Effects";
inline constexpr const char* SFontDialogUnderline = "&Underline";
inline constexpr const char* SFontDialogStrikeOut = "Stri&keout";
inline constexpr const char* SFontDialogColor = "&Colour...";
inline constexpr const char* SFontDialogScript = "Sc&ript:";
inline constexpr const char* SFontDialogSample = "Sample";
inline constexpr const char* SFontDialogOtherCharset = "Character set %d";
inline constexpr const char* SValueListKeyTitle = "Key";
inline constexpr const char* SValueListValueTitle = "Value";
inline constexpr const char* SActionBarMore = "More commands";
// INI files.
inline constexpr const char* SIniFileWriteError = "Unable to write to %s";
// The %s precedes the %d, so arguments go in that order: the text first, then the int.
inline constexpr const char* SIniFileTooLarge =
    "%s is larger than %d MB: the settings in it were not read and will not be saved";
} // namespace Consts

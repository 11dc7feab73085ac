#pragma once
// What the converter needs of Qt's GUI library, kept in a module that is opened only when needed:
// drawing a glyph strip that is not cached, the installed fixed-pitch families, the face a font is
// drawn with (for the web page) and the pictures decoded with the GUI (icons, metafiles). A warm
// run on a bitmap, GIF or JPEG never opens it, so never loads the GUI library.
//
// Between the converter and the module only plain data passes: C structures, bytes and UTF-8
// texts allocated by the module and given back to its Free. Errors never cross as exceptions.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" {

// The version of the interface below; the converter refuses a module of another.
#define SCRIBLON_GUI_INTERFACE 3
#define SCRIBLON_GUI_ENTRY "ScriblonGuiModule"

struct TGuiFontRequest {
    const char* FontName; // UTF-8
    int CharacterHeight;  // pixels
    int Bold, Italic, Underline, StrikeOut;
    unsigned Symbols;     // the symbol sets (TSymbolSet)
};

struct TGuiError {
    int Kind;      // 0 none, 1 a failure with Message, 2 out of memory
    char* Message; // UTF-8
};

struct TGuiStrip {
    int Width, Height, Stride;
    std::uint8_t* Bits; // Height rows of Stride bytes, as in a one-bit raster
    int CellWidth, CellHeight;
    double RealAdvance, RealHeight;
    char* Notice;   // UTF-8; empty when there is nothing to say
    char* FaceFile; // the font file drawn from, in the file system's bytes; may be empty
    std::uint32_t* Codes; // the character of each of CodeCount strip cells
    int CodeCount;
    int* Candidates;      // the CandidateCount cells matched against, ascending
    int CandidateCount;
};

struct TGuiFace {
    char* Family; // UTF-8
    char* File;   // file system bytes; empty when unknown
    int Bold, Italic;
};

// A picture read by the module: its size, and whether there is nothing to draw.
struct TGuiPicture {
    int Width, Height, Empty;
};

// Where a picture's drawing sends its rows, as they come: Row gets X, Y, Count and the pixels in
// Format (a TPixelFormat), and returns 0 to stop the drawing.
struct TGuiRowSink {
    void* Context;
    int (*Row)(void* Context, int X, int Y, const std::uint8_t* Pixels, int Count, int Format);
};

struct TGuiInterface {
    int Version;
    void (*BuildStrip)(const TGuiFontRequest* Request, TGuiStrip* Strip, TGuiError* Error);
    // The families, one a line, UTF-8.
    void (*ListFonts)(char** Families, TGuiError* Error);
    void (*FontFace)(const TGuiFontRequest* Request, TGuiFace* Face, TGuiError* Error);
    // Reads a picture of a registered format ("ico", "wmf", "emf") into a handle (null on an
    // error), draws it row by row into a sink (nothing is kept of the rows, so drawing costs no
    // memory beyond the sink's), and releases it.
    void* (*LoadPicture)(const char* Extension, const char* Bytes, std::size_t Size,
                         TGuiPicture* Picture, TGuiError* Error);
    void (*DrawPicture)(void* Handle, const TGuiRowSink* Sink, TGuiError* Error);
    void (*ReleasePicture)(void* Handle);
    void (*Free)(void* Block);
    // Ends the GUI application before the program ends.
    void (*Shutdown)();
};

using TGuiEntry = const TGuiInterface* (*)();
}

struct TConvertOptions;
struct TStripData;
class TGraphic;

// The installed module's file, beside the converter; empty when the converter's own file is
// unknown.
QString GuiModulePath();

// The calls through the module, opened on first use. Failures of the module itself (missing,
// of another version) and failures reported by it are thrown as Exception.
struct TModuleStrip {
    QString Notice;
    QByteArray FaceFile;
};
TModuleStrip GuiBuildStrip(const TConvertOptions& Options, TStripData& Data);
QStringList GuiFixedPitchFamilies();
struct TFontFace {
    QString Family;
    QByteArray File;
    bool Bold = false, Italic = false;
};
TFontFace GuiFontFace(const TConvertOptions& Options);
// A graphic of a format decoded by the module; its drawing hands the module's rows on as they
// are drawn.
std::unique_ptr<TGraphic> NewModuleGraphic(const char* Extension);
// Ends the module's GUI application, if the module was opened.
void GuiShutdown();

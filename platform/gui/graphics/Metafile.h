#pragma once
// Windows metafiles (placeable or standard, .wmf) and enhanced metafiles (.emf): one picture
// class for both, told apart by their contents, played with QPainter.

#include <QByteArray>
#include <QRectF>

#include "GraphicsGui.h"

class TMetafile : public TGraphic {
public:
    // Checks the header and that every record lies inside the file; a damaged file fails with
    // "Metafile is not valid".
    void LoadFromBytes(const QByteArray& Data) override;
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    // Plays the metafile into an image of the picture's size; what it leaves unpainted stays
    // transparent.
    void Draw(TPictureCanvas& Canvas) const override;

    bool Enhanced() const { return FEnhanced; }

private:
    void LoadEnhanced();
    void LoadWindows();

    QByteArray FData;
    bool FEnhanced = false;
    int FWidth = 0;
    int FHeight = 0;
    QRectF FFrame;        // enhanced: the picture frame in reference device units
    int FWmfStart = 0;    // Windows: where the standard header starts (after a placeable header)
    QRectF FWindow;       // Windows: the logical rectangle that fills the picture
};

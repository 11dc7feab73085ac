#pragma once
// PNG pictures through libpng. Loading keeps the file and reads its header only; the picture is
// decoded when it is drawn, row by row straight into the canvas, so a large picture never needs
// a full-colour copy in memory (an interlaced one is the exception: its rows only exist once
// every pass has been read).

#include "Graphics.h"

class TPNGImage : public TGraphic {
public:
    // Takes in the file and reads its header. Fails with "PNG image is not valid: <libpng's
    // reason>" on a damaged header and with the too-large error on absurd dimensions.
    void LoadFromBytes(const QByteArray& Data) override;
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    // Decodes every colour type and bit depth; transparent pixels (an alpha channel or a tRNS
    // colour) stay as the canvas was. Damaged image data fails with libpng's reason; the rows
    // already drawn are drawn white again first, so the canvas is left as white as it came.
    void Draw(TPictureCanvas& Canvas) const override;

private:
    QByteArray FData; // the file, shared with the caller's copy
    int FWidth = 0;
    int FHeight = 0;
};

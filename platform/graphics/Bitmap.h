#pragma once
// Placeholder until the decoder lands: reading fails with a clear error.

#include "../Graphics.h"

class TBitmap : public TGraphic {
public:
    void LoadFromBytes(const QByteArray& Data) override;
    int Width() const override { return 0; }
    int Height() const override { return 0; }
    void Draw(TPictureCanvas& Canvas) const override;
};

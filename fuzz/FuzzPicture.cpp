// libFuzzer target for every picture reader: the first byte picks the format, the rest is the file.
// A picture that loads is also drawn, since most decoders do their real work then.

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

#include "Graphics.h"
#include "uMonoRaster.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication App(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    if (Size < 1)
        return 0;
    static const char* const Extensions[] = {"bmp", "gif", "jpg", "ico", "emf", "wmf", "png"};
    const TPictureFormat* Format = TPictureFormats::Instance().Find(QString::fromLatin1(Extensions[Data[0] % 7]));
    std::unique_ptr<TGraphic> Graphic = Format->Create();
    try {
        Graphic->LoadFromBytes(QByteArray(reinterpret_cast<const char*>(Data + 1), static_cast<qsizetype>(Size - 1)));
        // Keep each run small: a stated size far beyond the input is still read, drawn clipped.
        TMonoRaster Raster;
        Raster.SetSize(std::min(Graphic->Width(), 2048), std::min(Graphic->Height(), 2048));
        Raster.Draw(*Graphic);
    } catch (const Exception&) {
    }
    return 0;
}

#include "uPictureLoader.h"

#include "Graphics.h"
#include "SysUtils.h"
#include "uMonoRaster.h"

void LoadPicture(TMonoRaster& Raster, const QString& FileName)
{
    TPicture Picture; // freed however the load ends
    Picture.LoadFromFile(FileName);
    // One resize to the final size: going through an intermediate width x old height could
    // refuse a picture that fits.
    Raster.SetSize(Picture.Width(), Picture.Height());
    Raster.FillRect(0, 0, Raster.Width(), Raster.Height());
    if (Picture.Graphic() != nullptr)
        Raster.Draw(*Picture.Graphic());
}

QString FileNameFromBytes(const QByteArray& Native)
{
    return QString::fromStdU16String(DecodeFileName(std::string_view(Native.constData(), static_cast<std::size_t>(Native.size()))));
}

QByteArray FileNameToBytes(const QString& FileName)
{
    const std::string Bytes = EncodeFileName(FileName.toStdU16String());
    return QByteArray(Bytes.data(), static_cast<qsizetype>(Bytes.size()));
}

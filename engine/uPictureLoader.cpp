#include "uPictureLoader.h"

#include "Graphics.h"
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

#pragma once
// Loading a picture file into the picture raster, and the drop of several files.

#include <QString>
#include <QStringList>

class TMonoRaster;

// Decodes FileName by its extension, sizes Raster to the picture, fills it white and draws the
// picture into it. Failures are raised; one raised while reading the file leaves Raster as it was.
void LoadPicture(TMonoRaster& Raster, const QString& FileName);

#pragma once
// Files dropped on the window: loaded one after another in the order of the drop.

#include <QStringList>

#include <functional>

class TMonoRaster;

// Loads every name into Raster through LoadPicture, in order. The first failure ends the handling:
// the names before it are loaded, those after it are not, and the failure is raised once. Release
// is called in every case before this returns or raises. Names are taken whole, never cut.
void LoadDroppedFiles(TMonoRaster& Raster, const QStringList& FileNames,
                      const std::function<void()>& Release = {});

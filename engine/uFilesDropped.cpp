/*
 * Loads dropped files into one raster in drop order, with a guard whose destructor releases the
 * drop whether the loads finish or throw.
 */
#include "uFilesDropped.h"

#include "uPictureLoader.h"

void LoadDroppedFiles(TMonoRaster& Raster, const QStringList& FileNames,
                      const std::function<void()>& Release)
{
    // The drop is released however the loads end.
    struct TReleaser {
        const std::function<void()>& Fn;
        ~TReleaser()
        {
            if (Fn)
                Fn();
        }
    } Releaser{Release};
    // A throwing LoadPicture ends the loop here, so later names are skipped while the guard still
    // releases.
    for (const QString& Name : FileNames)
        LoadPicture(Raster, Name);
}

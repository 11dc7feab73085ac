#pragma once
// Reading the shared picture corpus and comparing decoded rasters with its reference pictures.

#include <QImage>
#include <QString>
#include <QStringList>

#include <QTemporaryDir>

#include <map>
#include <string>
#include <vector>

class TGraphic;
class TMonoRaster;

// The corpus folder (SCRIBLON_CORPUS_DIR when set, else the one the build names), and a path
// inside it. Inside a test, a missing corpus throws with CorpusMissingMessage.
QString CorpusDir();
std::string CorpusMissingMessage(const QString& Dir);
QString CorpusPath(const QString& Relative);

// The files of <Kind>/<Group> (Group "good" or "bad"), as paths relative to the corpus, sorted.
QStringList CorpusFiles(const QString& Kind, const QString& Group);

// MANIFEST.tsv as rows keyed by their relative path, each row a map from column name to value.
const std::map<QString, std::map<QString, QString>>& CorpusManifest();

// Whether Pillow or ImageMagick accepted a corpus file, as MANIFEST.tsv records it.
bool AcceptedByOtherDecoders(const QString& Relative);

// Loads a file into Raster; the error text, or an empty text when it loaded.
std::string LoadFileError(TMonoRaster& Raster, const QString& Path);

// The reference picture of a good file (ref/<path>.png); null when there is none.
QImage CorpusReference(const QString& Relative);

// The reference reduced by the colour rule onto a white raster (transparent pixels stay white).
TMonoRaster ReduceReference(const QImage& Reference);

// The share of pixels (0..1) in which two rasters agree; -1 when their sizes differ.
double Agreement(const TMonoRaster& A, const TMonoRaster& B);

// The raster as rows of '#' (black) and '.' (white), for readable comparisons in tests.
std::vector<std::string> RasterRows(const TMonoRaster& Raster);

// Reads Bytes into Graphic and draws it on a fresh white raster of its size, as loading a file does.
TMonoRaster DrawBytes(TGraphic& Graphic, const QByteArray& Bytes);

// Writes Bytes to a file named Name in Dir and loads it into Raster through LoadPicture.
void LoadFixture(TMonoRaster& Raster, const QTemporaryDir& Dir, const QString& Name,
                 const QByteArray& Bytes);

// The raster as a QImage, for saving a picture of a failing comparison.
QImage RasterToImage(const TMonoRaster& Raster);

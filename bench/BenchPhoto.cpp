/*
 * Writes a synthetic JPEG through libjpeg's compressor, one RGB scan line at a time, with no image
 * held in memory beyond a single row. Disc placement, colours and noise come from a generator with
 * a fixed seed, so repeated runs draw the same scene for the same size.
 */
#include "BenchPhoto.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio> // jpeglib.h needs FILE
#include <cstdlib>
#include <random>
#include <vector>

#include <jpeglib.h>

// A photograph-like picture: soft light across the frame, a few objects with shaded edges, fine
// texture and sensor noise, so the coder sees the mix of flat and busy blocks a camera gives.
void WritePhoto(const QString& FileName, int PhotoWidth, int PhotoHeight)
{
    std::FILE* Out = std::fopen(QFile::encodeName(FileName).constData(), "wb");
    // A file that cannot be opened ends the process at once rather than returning.
    if (Out == nullptr)
        std::abort();
    jpeg_compress_struct Info{};
    jpeg_error_mgr Err{};
    Info.err = jpeg_std_error(&Err);
    jpeg_create_compress(&Info);
    jpeg_stdio_dest(&Info, Out);
    // Size, component count and colour space must be set before jpeg_set_defaults, which reads
    // in_color_space to choose the output colour space.
    Info.image_width = PhotoWidth;
    Info.image_height = PhotoHeight;
    Info.input_components = 3;
    Info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&Info); // baseline, 4:2:0
    jpeg_set_quality(&Info, 90, TRUE);
    jpeg_start_compress(&Info, TRUE);

    struct TDisc {
        double X, Y, R;
        double Cr, Cg, Cb;
    };
    std::mt19937 Random(4711);
    std::uniform_real_distribution<double> U(0.0, 1.0);
    std::vector<TDisc> Discs;
    // Forty discs, each centred anywhere in the frame, with a radius of 80 to 580 pixels.
    for (int I = 0; I < 40; ++I)
        Discs.push_back({U(Random) * PhotoWidth, U(Random) * PhotoHeight, 80 + U(Random) * 500,
                         U(Random) * 255, U(Random) * 255, U(Random) * 255});
    std::normal_distribution<double> Noise(0.0, 6.0);
    std::vector<double> Texture(PhotoWidth);
    for (int X = 0; X < PhotoWidth; ++X)
        Texture[static_cast<size_t>(X)] = 18 * std::sin(X * 0.05) * std::sin(X * 0.011);

    std::vector<std::uint8_t> Row(static_cast<size_t>(PhotoWidth) * 3);
    for (int Y = 0; Y < PhotoHeight; ++Y) {
        const double Fy = static_cast<double>(Y) / PhotoHeight;
        for (int X = 0; X < PhotoWidth; ++X) {
            const double Fx = static_cast<double>(X) / PhotoWidth;
            // Sky-to-ground light with a vignette.
            const double Light = 1.0 - 0.45 * ((Fx - 0.5) * (Fx - 0.5) + (Fy - 0.5) * (Fy - 0.5));
            double R = (200 - 120 * Fy) * Light, G = (190 - 90 * Fy) * Light, B = (230 - 170 * Fy) * Light;
            // Later discs overwrite earlier ones, so where they overlap the last one in the list
            // shows.
            for (const TDisc& D : Discs) {
                const double Dx = X - D.X, Dy = Y - D.Y;
                const double Dist = std::abs(Dx) + std::abs(Dy); // cheap, and gives diagonal edges
                if (Dist < D.R) {
                    // Shade runs from 1.0 at a disc's centre to 0.6 at its rim.
                    const double Shade = 0.6 + 0.4 * (1.0 - Dist / D.R);
                    R = D.Cr * Shade;
                    G = D.Cg * Shade;
                    B = D.Cb * Shade;
                }
            }
            const double Fine = Texture[static_cast<size_t>(X)] * std::sin(Y * 0.07) + Noise(Random);
            std::uint8_t* P = Row.data() + 3 * static_cast<size_t>(X);
            // Clamping before the cast keeps sums below 0 or above 255 from wrapping around.
            P[0] = static_cast<std::uint8_t>(std::clamp(R + Fine, 0.0, 255.0));
            P[1] = static_cast<std::uint8_t>(std::clamp(G + Fine, 0.0, 255.0));
            P[2] = static_cast<std::uint8_t>(std::clamp(B + Fine, 0.0, 255.0));
        }
        JSAMPROW Rows[1] = {Row.data()};
        jpeg_write_scanlines(&Info, Rows, 1);
    }
    jpeg_finish_compress(&Info);
    jpeg_destroy_compress(&Info);
    std::fclose(Out);
}


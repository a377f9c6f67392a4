// colour-centre IMAGE RRGGBB TOLERANCE X0 Y0 X1 Y1: finds the pixels of one colour (each channel
// within TOLERANCE) in the rectangle [X0, X1) x [Y0, Y1) of an image (PNG or binary PPM) and prints
// "centre X Y pixels N", the centre in pixel units where pixel n covers [n, n + 1). Used to check
// where a marker a game drew shows in its window. Exit code 0 when some pixel matched, 1 when
// none did, 2 on a bad command line or an unreadable image.
#include "tools/imaging/image_io.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 8) {
        std::fprintf(stderr, "usage: colour-centre IMAGE RRGGBB TOLERANCE X0 Y0 X1 Y1\n");
        return 2;
    }
    tarvex::imaging::Image image;
    std::string error;
    if (!tarvex::imaging::ReadImage(argv[1], image, &error)) {
        std::fprintf(stderr, "colour-centre: %s\n", error.c_str());
        return 2;
    }
    const unsigned long colour = std::strtoul(argv[2], nullptr, 16);
    const int target[3] = {static_cast<int>(colour >> 16 & 0xFF), static_cast<int>(colour >> 8 & 0xFF),
                           static_cast<int>(colour & 0xFF)};
    const int tolerance = std::atoi(argv[3]);
    long bounds[4];
    for (int i = 0; i < 4; ++i)
        bounds[i] = std::strtol(argv[4 + i], nullptr, 10);
    double sx = 0, sy = 0;
    long count = 0;
    for (long y = bounds[1] < 0 ? 0 : bounds[1]; y < bounds[3] && y < static_cast<long>(image.height); ++y)
        for (long x = bounds[0] < 0 ? 0 : bounds[0]; x < bounds[2] && x < static_cast<long>(image.width);
             ++x) {
            const uint8_t* p = image.Pixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
            bool match = true;
            for (int c = 0; c < 3; ++c)
                match = match && std::abs(p[c] - target[c]) <= tolerance;
            if (match) {
                sx += x + 0.5;
                sy += y + 0.5;
                ++count;
            }
        }
    if (count == 0) {
        std::printf("centre - - pixels 0\n");
        return 1;
    }
    std::printf("centre %.2f %.2f pixels %ld\n", sx / count, sy / count, count);
    return 0;
}

// The image codecs against each other and against ImageMagick, an independent PNG codec.
#include "tools/imaging/image_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>

using namespace tarvex::imaging;

namespace {

std::string TempPath(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/tarvex-imaging-" + std::to_string(::getpid()) + "-" + name;
}

Image Pattern(uint32_t w, uint32_t h, bool withAlpha) {
    Image image = MakeImage(w, h);
    std::mt19937 random(7);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = image.Pixel(x, y);
            // Flat areas, gradients and noise exercise matches, literals and every filter path.
            p[0] = static_cast<uint8_t>(x < w / 3 ? 200 : x * 255 / (w ? w : 1));
            p[1] = static_cast<uint8_t>(y * 3);
            p[2] = static_cast<uint8_t>(y > h / 2 ? random() : 0);
            p[3] = withAlpha ? static_cast<uint8_t>(x ^ y) : 255;
        }
    return image;
}

void ExpectSame(const Image& a, const Image& b) {
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    EXPECT_TRUE(a.rgba == b.rgba);
}

int Shell(const std::string& command) { return std::system(command.c_str()); }

} // namespace

TEST(ImageIo, RoundTripsThroughBothFormats) {
    struct Case { uint32_t w, h; const char* ext; bool alpha; };
    const Case cases[] = {{1, 1, ".png", true}, {37, 5, ".png", true}, {640, 360, ".png", true},
                          {1, 1, ".ppm", false}, {33, 17, ".ppm", false}};
    for (const Case& c : cases) {
        const Image original = Pattern(c.w, c.h, c.alpha);
        const std::string path = TempPath(std::to_string(c.w) + c.ext);
        std::string error;
        ASSERT_TRUE(WriteImage(path, original, &error)) << error;
        Image back;
        ASSERT_TRUE(ReadImage(path, back, &error)) << error;
        ExpectSame(original, back);
        std::remove(path.c_str());
    }
}

TEST(ImageIo, PngMatchesImageMagickBothWays) {
    const Image original = Pattern(301, 123, false);
    const std::string ours = TempPath("ours.png"), theirsPpm = TempPath("theirs.ppm"), theirsPng = TempPath("theirs.png");
    ASSERT_TRUE(WriteImage(ours, original));
    // ImageMagick decodes our PNG...
    ASSERT_EQ(Shell("convert '" + ours + "' -depth 8 '" + theirsPpm + "'"), 0);
    Image decoded;
    ASSERT_TRUE(ReadImage(theirsPpm, decoded));
    ExpectSame(original, decoded);
    // ...and we decode its PNG, written with dynamic Huffman codes and adaptive filters.
    ASSERT_EQ(Shell("convert '" + ours + "' -define png:compression-level=9 '" + theirsPng + "'"), 0);
    std::string error;
    ASSERT_TRUE(ReadImage(theirsPng, decoded, &error)) << error;
    ExpectSame(original, decoded);
    for (const std::string& p : {ours, theirsPpm, theirsPng}) std::remove(p.c_str());
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(file);
    }
    return bytes;
}

// Every colour type and bit depth ImageMagick writes, each read as ImageMagick itself decodes it
// (8-bit RGBA, 16-bit samples rounded). The header check proves the case is the one it names.
TEST(ImageIo, ReadsEveryPngImageMagickWrites) {
    Image colour = Pattern(29, 11, true), grey = colour, binary = colour;
    for (size_t i = 0; i < colour.rgba.size(); i += 4) {
        grey.rgba[i + 1] = grey.rgba[i + 2] = grey.rgba[i];
        binary.rgba[i + 3] = binary.rgba[i + 3] < 128 ? 0 : 255;
        for (int c = 0; c < 3; ++c) binary.rgba[i + c] &= 0xC0; // few colours: a palette holds them
    }
    // Samples that are not multiples of 257, so that ImageMagick keeps 16 bits and the reader's
    // rounding to 8 bits shows.
    const std::string sixteen = " -depth 16 -evaluate add 0.1% -define png:bit-depth=16";
    struct Case {
        const char* label;
        const Image* source;
        std::string settings; // ImageMagick's output settings
        const char* format;   // its output format prefix, or ""
        int depth, colourType, interlace;
        bool transparencyChunk;
    };
    const Case cases[] = {
        {"grey", &grey, "-alpha off -define png:color-type=0 -depth 8", "", 8, 0, 0, false},
        {"grey 1-bit", &binary, "-alpha off -colorspace gray -threshold 50% -define png:color-type=0 -define png:bit-depth=1", "", 1, 0,
         0, false},
        {"grey 16-bit", &grey, "-alpha off -define png:color-type=0" + sixteen, "", 16, 0, 0, false},
        {"grey+alpha", &grey, "-define png:color-type=4 -depth 8", "", 8, 4, 0, false},
        {"grey+alpha 16-bit", &grey, "-define png:color-type=4" + sixteen, "", 16, 4, 0, false},
        {"RGB", &colour, "-alpha off -define png:color-type=2 -depth 8", "", 8, 2, 0, false},
        {"RGB 16-bit", &colour, "-alpha off" + sixteen, "PNG48:", 16, 2, 0, false},
        {"RGBA", &colour, "-define png:color-type=6 -depth 8", "", 8, 6, 0, false},
        {"RGBA 16-bit", &colour, sixteen, "PNG64:", 16, 6, 0, false},
        {"palette", &binary, "-alpha off", "PNG8:", 8, 3, 0, false},
        {"palette with transparency", &binary, "", "PNG8:", 8, 3, 0, true},
        {"interlaced RGB", &colour, "-alpha off -interlace PNG -define png:color-type=2 -depth 8", "", 8, 2, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string source = TempPath("source.png"), png = TempPath("magick.png"), raw = TempPath("magick.rgba");
        ASSERT_TRUE(WriteImage(source, *c.source));
        ASSERT_EQ(Shell("convert '" + source + "' " + c.settings + " '" + c.format + png + "'"), 0);
        const std::vector<uint8_t> bytes = FileBytes(png);
        ASSERT_GT(bytes.size(), 29u);
        EXPECT_EQ(bytes[24], c.depth);
        EXPECT_EQ(bytes[25], c.colourType);
        EXPECT_EQ(bytes[28], c.interlace);
        const char* trns = "tRNS";
        EXPECT_EQ(std::search(bytes.begin(), bytes.end(), trns, trns + 4) != bytes.end(), c.transparencyChunk);
        ASSERT_EQ(Shell("convert '" + png + "' -depth 8 'rgba:" + raw + "'"), 0);
        Image ours;
        std::string error;
        ASSERT_TRUE(ReadImage(png, ours, &error)) << error;
        EXPECT_EQ(ours.width, c.source->width);
        EXPECT_EQ(ours.height, c.source->height);
        EXPECT_TRUE(ours.rgba == FileBytes(raw)) << "differs from ImageMagick's own decoding";
        for (const std::string& p : {source, png, raw}) std::remove(p.c_str());
    }
}

// The file of the simplest kind ImageMagick writes: a 1x1 image, stored as a 1-bit palette.
TEST(ImageIo, ReadsAOnePixelImageMagickPng) {
    const std::string png = TempPath("one.png");
    ASSERT_EQ(Shell("convert -size 1x1 xc:'rgb(255,0,0)' '" + png + "'"), 0);
    Image image;
    std::string error;
    ASSERT_TRUE(ReadImage(png, image, &error)) << error;
    ASSERT_EQ(image.width, 1u);
    ASSERT_EQ(image.height, 1u);
    EXPECT_EQ(image.rgba, (std::vector<uint8_t>{255, 0, 0, 255}));
    std::remove(png.c_str());
}

TEST(ImageIo, DamagedFilesAreRefusedWithAReason) {
    const std::vector<uint8_t> png = EncodePng(Pattern(20, 20, true));
    struct Case { const char* label; std::vector<uint8_t> bytes; };
    std::vector<uint8_t> truncated(png.begin(), png.begin() + png.size() / 2);
    std::vector<uint8_t> badCrc = png;
    badCrc[png.size() / 2] ^= 0x10; // a byte of the image data: only the checksum tells
    const Case cases[] = {{"empty", {}}, {"truncated", truncated}, {"bad checksum", badCrc},
                          {"not png", {'P', '6', '\n'}}};
    for (const Case& c : cases) {
        Image image;
        std::string error;
        EXPECT_FALSE(DecodePng(c.bytes, image, &error)) << c.label;
        EXPECT_FALSE(error.empty()) << c.label;
    }
    const std::vector<uint8_t> shortPpm = {'P', '6', ' ', '4', ' ', '4', ' ', '2', '5', '5', '\n', 1, 2, 3};
    Image image;
    EXPECT_FALSE(DecodePpm(shortPpm, image));
    const std::vector<uint8_t> sixteenBit = {'P', '6', ' ', '1', ' ', '1', ' ', '6', '5', '5', '3', '5', '\n', 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(DecodePpm(sixteenBit, image));
    EXPECT_FALSE(ReadImage(TempPath("x.bmp"), image));
}

TEST(ImageIo, PpmHeaderMayCarryComments) {
    const std::vector<uint8_t> bytes = {'P', '6', '\n', '#', ' ', 'h', 'i', '\n', '2', ' ', '1', '\n', '2', '5', '5', '\n',
                                        10, 20, 30, 40, 50, 60};
    Image image;
    ASSERT_TRUE(DecodePpm(bytes, image));
    EXPECT_EQ(image.width, 2u);
    EXPECT_EQ(image.Pixel(1, 0)[2], 60);
    EXPECT_EQ(image.Pixel(1, 0)[3], 255);
}

TEST(ImageIo, CompressesFlatImages) {
    Image flat = MakeImage(1920, 1080);
    for (size_t i = 0; i < flat.rgba.size(); ++i) flat.rgba[i] = i % 4 == 3 ? 255 : 128;
    EXPECT_LT(EncodePng(flat).size(), flat.rgba.size() / 50);
}

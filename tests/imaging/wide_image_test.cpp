// The lossless PPM of more than 8 bits per channel, against itself and against ImageMagick.
#include "tools/imaging/wide_image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace tarvex::imaging;

namespace {

std::string TempPath(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/tarvex-wide-" + std::to_string(::getpid()) + "-" + name;
}

// Every 10-bit code appears, in every channel.
WideImage TenBitPattern() {
    WideImage image = MakeWideImage(64, 17, 1023);
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x) {
            uint16_t* p = image.Pixel(x, y);
            const uint32_t i = y * image.width + x;
            p[0] = static_cast<uint16_t>(i % 1024);
            p[1] = static_cast<uint16_t>((i * 7 + 3) % 1024);
            p[2] = static_cast<uint16_t>(1023 - i % 1024);
        }
    return image;
}

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

} // namespace

TEST(WideImage, TenBitCodesRoundTripLosslessly) {
    const WideImage image = TenBitPattern();
    const std::vector<uint8_t> bytes = EncodeWidePpm(image);
    const std::string header = "P6\n64 17\n1023\n";
    ASSERT_EQ(bytes.size(), header.size() + 64 * 17 * 6);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + header.size()), header);
    // Two bytes per sample, most significant first: pixel 1's red is code 1.
    EXPECT_EQ(bytes[header.size() + 6], 0);
    EXPECT_EQ(bytes[header.size() + 7], 1);
    WideImage back;
    std::string error;
    ASSERT_TRUE(DecodeWidePpm(bytes, back, &error)) << error;
    EXPECT_EQ(back.width, 64u);
    EXPECT_EQ(back.height, 17u);
    EXPECT_EQ(back.maxValue, 1023u);
    EXPECT_EQ(back.rgb, image.rgb);
}

TEST(WideImage, ImageMagickReadsTheSamplesWeWrite) {
    // An independent reader: ImageMagick scales each sample to 16 bits as code * 65535 / 1023.
    const WideImage image = TenBitPattern();
    const std::string ppm = TempPath("a.ppm"), raw = TempPath("a.rgb");
    ASSERT_TRUE(WriteBytes(ppm, EncodeWidePpm(image)));
    ASSERT_EQ(std::system(("convert '" + ppm + "' -depth 16 -endian MSB 'rgb:" + raw + "'").c_str()), 0);
    FILE* file = std::fopen(raw.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::vector<uint8_t> samples(image.rgb.size() * 2);
    const size_t got = std::fread(samples.data(), 1, samples.size(), file);
    std::fclose(file);
    std::remove(ppm.c_str());
    std::remove(raw.c_str());
    ASSERT_EQ(got, samples.size());
    for (size_t i = 0; i < image.rgb.size(); ++i) {
        const uint32_t magick = samples[2 * i] << 8 | samples[2 * i + 1]; // -endian MSB
        const uint32_t code = (magick * 1023 + 32767) / 65535;
        ASSERT_EQ(code, image.rgb[i]) << "sample " << i;
    }
}

TEST(WideImage, DamagedFilesAreRefusedWithAReason) {
    const std::vector<uint8_t> good = EncodeWidePpm(TenBitPattern());
    struct Case {
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    const Case cases[] = {
        {{'P', '3'}, "not a binary PPM (P6)"},
        {{'P', '6', ' ', '1'}, "damaged PPM header"},
        {std::vector<uint8_t>(good.begin(), good.end() - 1), "PPM pixel data is truncated"},
        {Bytes("P6\n1 1\n1023\n" + std::string("\x04\x00\0\0\0\0", 6)), "PPM sample above the maximum value"}, // red 1024
        {Bytes("P6\n1 1\n70000\n"), "bad PPM maximum value"},
        {Bytes("P6\n0 1\n1023\n"), "bad PPM size"},
    };
    for (const Case& c : cases) {
        WideImage image;
        std::string error;
        EXPECT_FALSE(DecodeWidePpm(c.bytes, image, &error)) << c.reason;
        EXPECT_EQ(error, c.reason);
    }
    EXPECT_TRUE(EncodeWidePpm(WideImage{}).empty());
    WideImage noMax = MakeWideImage(2, 2, 0);
    EXPECT_TRUE(EncodeWidePpm(noMax).empty());
}

TEST(WideImage, EightBitMaximumReadsOneBytePerSample) {
    const std::string samples("\x01\x02\x03\xfa\xfb\xfc", 6);
    const std::vector<uint8_t> bytes = Bytes("P6\n# comment\n2 1\n255\n" + samples);
    WideImage image;
    std::string error;
    ASSERT_TRUE(DecodeWidePpm(bytes, image, &error)) << error;
    EXPECT_EQ(image.maxValue, 255u);
    EXPECT_EQ(image.rgb, (std::vector<uint16_t>{1, 2, 3, 250, 251, 252}));
    EXPECT_EQ(EncodeWidePpm(image), Bytes("P6\n2 1\n255\n" + samples));
}

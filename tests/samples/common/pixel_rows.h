// Moving pictures between images and the rows of 4-byte pixels that graphics APIs map.
#pragma once

#include "tools/imaging/image_io.h"
#include "tools/imaging/wide_image.h"

#include <cstddef>
#include <cstdint>

namespace tarvex::samples {

// Rgb10a2: R10G10B10A2_UNORM words, converted to and from 8 bits per channel by rounding.
enum class ChannelOrder { Rgba, Bgra, Rgb10a2 };

// Reads width x height pixels from rows rowPitch bytes apart. Alpha comes out opaque: what the
// screen shows has none, and a frame's alpha is not part of the picture.
imaging::Image ImageFromRows(const void* rows, uint32_t width, uint32_t height, size_t rowPitch,
                             ChannelOrder order);

// Reads R10G10B10A2_UNORM rows as they are: codes 0 to 1023, alpha dropped.
imaging::WideImage WideImageFromRgb10a2Rows(const void* rows, uint32_t width, uint32_t height, size_t rowPitch);

// Writes the image into rows rowPitch bytes apart.
void ImageToRows(const imaging::Image& image, void* rows, size_t rowPitch, ChannelOrder order);

} // namespace tarvex::samples

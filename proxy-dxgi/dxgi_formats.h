// The formats of the render-size texture and of the filter's views for a swap-chain format.
#pragma once

#include <dxgiformat.h>

namespace tarvex::dxgi {

// The typeless family of a swap-chain format, so that views of either colour space can be made.
DXGI_FORMAT TypelessOf(DXGI_FORMAT format);
// The format the filter reads and writes through: sRGB formats lose their conversion.
DXGI_FORMAT ViewFormatOf(DXGI_FORMAT format);
// A format a view description may leave for the proxy to choose on the published texture.
bool IsUnresolvedViewFormat(DXGI_FORMAT format);

} // namespace tarvex::dxgi

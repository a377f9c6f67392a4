#include "d3d12/d3d12_list_math.h"

#include <algorithm>

namespace tarvex::dxgi {

bool ScaleScissorRects(const D3D12_RECT* rects, uint32_t count, const D3D12_VIEWPORT* viewports,
                       uint32_t viewportCount, Size render, Size reference, D3D12_RECT* out) {
    bool anyScaled = false;
    const int64_t rw = render.width, rh = render.height, wr = reference.width, hr = reference.height;
    for (uint32_t i = 0; i < count; ++i) {
        const D3D12_RECT& r = rects[i];
        out[i] = r;
        if (viewportCount) {
            const D3D12_VIEWPORT& v = viewports[i < viewportCount ? i : 0];
            const auto left = static_cast<int64_t>(v.TopLeftX), top = static_cast<int64_t>(v.TopLeftY);
            const auto right = static_cast<int64_t>(v.TopLeftX + v.Width);
            const auto bottom = static_cast<int64_t>(v.TopLeftY + v.Height);
            if (left == r.left && top == r.top && right == r.right && bottom == r.bottom) continue;
        }
        out[i].left = static_cast<LONG>(rw * r.left / wr);
        out[i].top = static_cast<LONG>(rh * r.top / hr);
        out[i].right = static_cast<LONG>((rw * r.right + wr - 1) / wr);
        out[i].bottom = static_cast<LONG>((rh * r.bottom + hr - 1) / hr);
        anyScaled = true;
    }
    return anyScaled;
}

Size MipExtent(const D3D12_RESOURCE_DESC& desc, uint32_t subresource) {
    const uint32_t mips = desc.MipLevels ? desc.MipLevels : 1;
    const uint32_t mip = std::min<uint32_t>(subresource % mips, 31);
    const uint64_t width = desc.Width >> mip;
    const uint32_t height = desc.Height >> mip;
    return {static_cast<uint32_t>(std::max<uint64_t>(width, 1)), std::max<uint32_t>(height, 1)};
}

bool IsBlockCompressed(DXGI_FORMAT format) {
    return (format >= DXGI_FORMAT_BC1_TYPELESS && format <= DXGI_FORMAT_BC5_SNORM) ||
           (format >= DXGI_FORMAT_BC6H_TYPELESS && format <= DXGI_FORMAT_BC7_UNORM_SRGB);
}

CopyClip ClipCopyBox(Size destination, uint32_t x, uint32_t y, Size source, const D3D12_BOX* box) {
    CopyClip clip;
    const D3D12_BOX requested = box ? *box : D3D12_BOX{0, 0, 0, source.width, source.height, 1};
    D3D12_BOX b = requested;
    b.right = std::min<UINT>(b.right, source.width);
    b.bottom = std::min<UINT>(b.bottom, source.height);
    const uint64_t roomX = x < destination.width ? destination.width - x : 0;
    const uint64_t roomY = y < destination.height ? destination.height - y : 0;
    b.right = static_cast<UINT>(std::min<uint64_t>(b.right, uint64_t{b.left} + roomX));
    b.bottom = static_cast<UINT>(std::min<uint64_t>(b.bottom, uint64_t{b.top} + roomY));
    auto span = [](UINT from, UINT to) { return to > from ? to - from : 0u; };
    clip.box = b;
    clip.requested = {span(requested.left, requested.right), span(requested.top, requested.bottom)};
    clip.clipped = {span(b.left, b.right), span(b.top, b.bottom)};
    clip.changed = b.right != requested.right || b.bottom != requested.bottom;
    clip.empty = clip.clipped.width == 0 || clip.clipped.height == 0;
    return clip;
}

} // namespace tarvex::dxgi

/*
 * Moves pixels between CPU images and D3D12 textures for the tests. Uploading goes through a
 * temporary upload buffer and a copy recorded with the game's RunOnce; reading back fetches the
 * chain's current buffer with the real GetBuffer and hands it to ReadD3D12Texture. Both wait for
 * the GPU, so they suit checks between frames.
 */
#include "d3d12_images.h"

#include "proxy-dxgi/dxgi_slots.h"
#include "runtime/vtable_hooks.h"

#include <cstring>

namespace tarvex::dxgi::test {

void UploadD3D12Texture(D3D12Game& game, ID3D12Resource* texture, const imaging::Image& picture) {
    const D3D12_RESOURCE_DESC desc = texture->GetDesc();
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint{};
    UINT64 total = 0;
    game.device->GetCopyableFootprints(&desc, 0, 1, 0, &footprint, nullptr, nullptr, &total);
    ID3D12Resource* upload = MakeBuffer(game, D3D12_HEAP_TYPE_UPLOAD, total, D3D12_RESOURCE_STATE_GENERIC_READ);
    if (!upload) return;
    void* mapped = nullptr;
    if (SUCCEEDED(upload->Map(0, nullptr, &mapped))) {
        // Rows are copied one by one because D3D12 aligns the row pitch to 256 bytes: a 100-pixel
        // row holds 400 bytes but starts 512 after the previous one. Height is bounded by both
        // sides, width by the picture alone, so the picture must not be wider than the texture.
        for (uint32_t y = 0; y < picture.height && y < desc.Height; ++y)
            std::memcpy(static_cast<uint8_t*>(mapped) + footprint.Offset + y * footprint.Footprint.RowPitch,
                        picture.Pixel(0, y), static_cast<size_t>(picture.width) * 4);
        upload->Unmap(0, nullptr);
    }
    game.RunOnce([&](ID3D12GraphicsCommandList* list) {
        D3D12_RESOURCE_BARRIER barrier{};
        barrier.Transition = {texture, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, D3D12_RESOURCE_STATE_COMMON,
                              D3D12_RESOURCE_STATE_COPY_DEST};
        list->ResourceBarrier(1, &barrier);
        D3D12_TEXTURE_COPY_LOCATION to{texture, D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX, {}};
        D3D12_TEXTURE_COPY_LOCATION from{upload, D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT, {}};
        from.PlacedFootprint = footprint;
        list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
        // Swapping the states returns the texture to COMMON, which the next upload's first barrier
        // expects.
        std::swap(barrier.Transition.StateBefore, barrier.Transition.StateAfter);
        list->ResourceBarrier(1, &barrier);
    });
    // Safe to release only because RunOnce has waited for the copy that reads this buffer.
    upload->Release();
}

imaging::Image RealD3D12BackBuffer(D3D12Game& game, IDXGISwapChain3* chain) {
    using Fn = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain*, UINT, REFIID, void**);
    imaging::Image image;
    ID3D12Resource* buffer = nullptr;
    RealMethod<Fn>(chain, slots::kSwapChainGetBuffer)(chain, chain->GetCurrentBackBufferIndex(),
                                                      __uuidof(ID3D12Resource), reinterpret_cast<void**>(&buffer));
    if (!buffer) return image;
    game.WaitIdle();
    const D3D12_RESOURCE_DESC desc = buffer->GetDesc();
    const std::vector<uint8_t> rows = ReadD3D12Texture(game, buffer, D3D12_RESOURCE_STATE_PRESENT);
    buffer->Release();
    if (rows.empty()) return image;
    image.width = static_cast<uint32_t>(desc.Width);
    image.height = desc.Height;
    // Four bytes a pixel are copied unconverted, so channel order and encoding stay those of the
    // buffer's format.
    image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
    const size_t pitch = rows.size() / desc.Height;
    for (uint32_t y = 0; y < image.height; ++y)
        std::memcpy(image.Pixel(0, y), &rows[y * pitch], static_cast<size_t>(image.width) * 4);
    return image;
}

} // namespace tarvex::dxgi::test

#include "d3d9_fixture.h"

#include "proxy-d3d9/d3d9_interception.h"
#include "proxy-d3d9/d3d9_slots.h"
#include "runtime/runtime_settings.h"
#include "runtime/vtable_hooks.h"
#include "tests/samples/common/pixel_rows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

namespace tarvex::d3d9::test {
namespace {

constexpr DWORD kImageFvf = D3DFVF_XYZRHW | D3DFVF_TEX1;
struct ImageVertex {
    float x, y, z, rhw, u, v;
};

using PresentFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, const RECT*, const RECT*, HWND, const RGNDATA*);
PresentFn realPresent = nullptr;
imaging::Image presented;

HRESULT STDMETHODCALLTYPE ReadingPresent(IDirect3DDevice9* device, const RECT* source, const RECT* dest, HWND window,
                                         const RGNDATA* dirty) {
    IDirect3DSurface9* backBuffer = RealBackBuffer(device);
    presented = ReadSurface(device, backBuffer);
    backBuffer->Release();
    presentedWithSource = source != nullptr;
    if (source) presentedSource = *source;
    return realPresent(device, source, dest, window, dirty);
}

// The interface table of IDirect3D9 objects is shared: for a device without the proxy, the real
// creation methods stand in their slots while it is made.
struct PlainCreation {
    void** table = nullptr;
    PlainCreation(void* direct3d, bool plain) {
        if (!plain)
            return;
        table = MethodTableOf(direct3d);
        SetMethodTableHooksApplied(hookTable, table, false);
    }
    ~PlainCreation() {
        if (table)
            SetMethodTableHooksApplied(hookTable, table, true);
    }
    PlainCreation(const PlainCreation&) = delete;
    PlainCreation& operator=(const PlainCreation&) = delete;
};

} // namespace

RECT presentedSource{};
bool presentedWithSource = false;

ScopedRealMethod::ScopedRealMethod(void* object, uint32_t slot, void* replacement) {
    void** table = *static_cast<void***>(object);
    for (int32_t i = 0; i < hookTable.entryCount.load(); ++i)
        if (hookTable.entries[i].table == table) recorded = &hookTable.entries[i].realMethods[slot];
    if (!recorded || !recorded->load()) {
        ADD_FAILURE() << "slot " << slot << " is not hooked";
        recorded = nullptr;
        return;
    }
    previous = recorded->exchange(replacement);
}

ScopedRealMethod::~ScopedRealMethod() {
    if (recorded) recorded->store(previous);
}

imaging::Image PresentAndReadBackBuffer(IDirect3DDevice9* device, const RECT* source) {
    presented = {};
    ScopedRealMethod swap(device, slots::kDevicePresent, reinterpret_cast<void*>(&ReadingPresent));
    if (!swap.recorded) return presented;
    realPresent = reinterpret_cast<PresentFn>(swap.previous);
    EXPECT_HRESULT_SUCCEEDED(device->Present(source, nullptr, nullptr, nullptr));
    return presented;
}

void StartRuntime() {
    static const bool started = RunRuntimeStartup(ApiId::D3d9, "d3d9");
    ASSERT_TRUE(started);
}

EventMark::EventMark() {
    StartRuntime();
    start = GetStatusBlock() ? GetStatusBlock()->eventCount : 0;
}

std::vector<StatusEvent> EventMark::WithCode(uint16_t code) const {
    std::vector<StatusEvent> events;
    const StatusBlock* block = GetStatusBlock();
    if (!block)
        return events;
    for (uint32_t n = start; n < block->eventCount; ++n)
        if (block->events[n % kEventSlots].code == code)
            events.push_back(block->events[n % kEventSlots]);
    return events;
}

std::vector<uint32_t> EventMark::Words(uint16_t code) const {
    const std::vector<StatusEvent> events = WithCode(code);
    if (events.size() != 1)
        return {};
    return std::vector<uint32_t>(events[0].words, events[0].words + events[0].wordCount);
}

D3D9Game::D3D9Game(const DeviceOptions& o) : options(o) {
    StartRuntime();
    window =
        CreateWindowExW(0, L"STATIC", L"d3d9 test", WS_POPUP | WS_VISIBLE, 0, 0, static_cast<int>(o.width),
                        static_cast<int>(o.height), nullptr, nullptr, nullptr, nullptr);
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = o.width;
    p.BackBufferHeight = o.height;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = o.backBuffers;
    p.MultiSampleType = o.multiSample;
    p.SwapEffect = o.multiSample != D3DMULTISAMPLE_NONE ? D3DSWAPEFFECT_DISCARD
                   : o.backBuffers > 1                  ? D3DSWAPEFFECT_FLIP
                                                        : o.swapEffect;
    p.hDeviceWindow = window;
    p.Windowed = TRUE;
    p.Flags = o.lockable ? D3DPRESENTFLAG_LOCKABLE_BACKBUFFER : 0;
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    if (o.ex || o.exObjectPlainCreate) {
        if (FAILED(Direct3DCreate9Ex(D3D_SDK_VERSION, &d3dEx)))
            return;
        if (!o.plain)
            AttachDirect3DInterception(d3dEx, true);
        const PlainCreation plainCreation(d3dEx, o.plain);
        if (o.ex) {
            created = d3dEx->CreateDeviceEx(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, o.flags, &p, nullptr,
                                            &deviceEx);
            if (SUCCEEDED(created)) {
                device = deviceEx;
                device->AddRef();
            }
            return;
        }
        created = d3dEx->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, o.flags, &p, &device);
        if (SUCCEEDED(created))
            device->QueryInterface(IID_IDirect3DDevice9Ex, reinterpret_cast<void**>(&deviceEx));
        return;
    }
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d)
        return;
    if (!o.plain)
        AttachDirect3DInterception(d3d, false);
    const PlainCreation plainCreation(d3d, o.plain);
    created = d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, o.flags, &p, &device);
}

ULONG D3D9Game::ReleaseDevice() {
    if (deviceEx) {
        deviceEx->Release();
        deviceEx = nullptr;
    }
    ULONG n = 0;
    if (device)
        n = device->Release();
    device = nullptr;
    return n;
}

D3D9Game::~D3D9Game() {
    ReleaseDevice();
    if (d3d)
        d3d->Release();
    if (d3dEx)
        d3dEx->Release();
    if (window)
        DestroyWindow(window);
}

IDirect3DSurface9* RealBackBuffer(IDirect3DDevice9* device) {
    OwnCall own;
    IDirect3DSurface9* surface = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface);
    return surface;
}

D3DVIEWPORT9 RealViewport(IDirect3DDevice9* device) {
    OwnCall own;
    D3DVIEWPORT9 viewport{};
    device->GetViewport(&viewport);
    return viewport;
}

RECT RealScissor(IDirect3DDevice9* device) {
    OwnCall own;
    RECT rect{};
    device->GetScissorRect(&rect);
    return rect;
}

imaging::Image ReadSurface(IDirect3DDevice9* device, IDirect3DSurface9* surface) {
    D3DSURFACE_DESC desc{};
    surface->GetDesc(&desc);
    IDirect3DSurface9* copy = nullptr;
    imaging::Image image;
    if (FAILED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                   &copy, nullptr)))
        return image;
    // A multisampled surface is read through a resolved copy; the proxy makes one for its render
    // surface itself.
    IDirect3DSurface9* source = surface;
    IDirect3DSurface9* resolved = nullptr;
    if (desc.MultiSampleType != D3DMULTISAMPLE_NONE && surface != deviceState.renderSurface &&
        SUCCEEDED(device->CreateRenderTarget(desc.Width, desc.Height, desc.Format, D3DMULTISAMPLE_NONE, 0,
                                             FALSE, &resolved, nullptr)) &&
        SUCCEEDED(device->StretchRect(surface, nullptr, resolved, nullptr, D3DTEXF_NONE)))
        source = resolved;
    D3DLOCKED_RECT locked{};
    if (SUCCEEDED(device->GetRenderTargetData(source, copy)) &&
        SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        image = samples::ImageFromRows(locked.pBits, desc.Width, desc.Height, locked.Pitch, samples::ChannelOrder::Bgra);
        copy->UnlockRect();
    }
    copy->Release();
    if (resolved)
        resolved->Release();
    return image;
}

uint32_t PixelAt(IDirect3DDevice9* device, IDirect3DSurface9* surface, uint32_t x, uint32_t y) {
    const imaging::Image image = ReadSurface(device, surface);
    if (x >= image.width || y >= image.height)
        return 0xFFFFFFFF;
    const uint8_t* p = image.Pixel(x, y);
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

void DrawImage(IDirect3DDevice9* device, const imaging::Image& image) {
    // Ex devices have no managed pool: upload through system memory.
    IDirect3DTexture9 *staging = nullptr, *texture = nullptr;
    ASSERT_HRESULT_SUCCEEDED(device->CreateTexture(image.width, image.height, 1, 0, D3DFMT_A8R8G8B8,
                                                   D3DPOOL_SYSTEMMEM, &staging, nullptr));
    ASSERT_HRESULT_SUCCEEDED(device->CreateTexture(image.width, image.height, 1, 0, D3DFMT_A8R8G8B8,
                                                   D3DPOOL_DEFAULT, &texture, nullptr));
    D3DLOCKED_RECT locked{};
    ASSERT_HRESULT_SUCCEEDED(staging->LockRect(0, &locked, nullptr, 0));
    samples::ImageToRows(image, locked.pBits, locked.Pitch, samples::ChannelOrder::Bgra);
    staging->UnlockRect(0);
    device->UpdateTexture(staging, texture);
    staging->Release();
    // Pixel centres sit on integers: the quad's edges half a pixel out put texel centres on them.
    const float w = static_cast<float>(image.width) - 0.5f, h = static_cast<float>(image.height) - 0.5f;
    const ImageVertex quad[4] = {{-0.5f, -0.5f, 0.5f, 1, 0, 0},
                                 {w, -0.5f, 0.5f, 1, 1, 0},
                                 {-0.5f, h, 0.5f, 1, 0, 1},
                                 {w, h, 0.5f, 1, 1, 1}};
    device->BeginScene();
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetFVF(kImageFvf);
    device->SetTexture(0, texture);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(quad[0]));
    device->SetTexture(0, nullptr);
    device->EndScene();
    texture->Release();
}

} // namespace tarvex::d3d9::test

// What older Direct3D 9 games do that the sample does not: fill a lockable back buffer on the CPU,
// draw their HUD from vertex buffers of pre-transformed vertices, count their back buffers by
// asking until one fails, and check the reference counts of the device and its back buffer. Each
// is compared with what the game sees without the proxy.
#include "d3d9_fixture.h"

#include "proxy-d3d9/d3d9_event_codes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

using namespace tarvex;
using namespace tarvex::d3d9;
using namespace tarvex::d3d9::test;

namespace {

using Words = std::vector<uint32_t>;

D3DPRESENT_PARAMETERS Parameters(const D3D9Game& game, DWORD flags) {
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = game.options.width;
    p.BackBufferHeight = game.options.height;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = game.options.backBuffers;
    p.SwapEffect = game.options.backBuffers > 1 ? D3DSWAPEFFECT_FLIP : D3DSWAPEFFECT_COPY;
    p.hDeviceWindow = game.window;
    p.Windowed = TRUE;
    p.Flags = flags;
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return p;
}

HRESULT Reset(D3D9Game& game, DWORD flags = 0) {
    D3DPRESENT_PARAMETERS p = Parameters(game, flags);
    return game.deviceEx && game.options.ex ? game.deviceEx->ResetEx(&p, nullptr) : game.device->Reset(&p);
}

// ---- A lockable back buffer, filled row by row on the CPU as 2D games and emulators do.

struct LockableCase {
    const char* name;
    bool ex;
    bool byReset; // made plain, then reset with the lockable flag
};

class LockableBackBufferTest : public testing::TestWithParam<LockableCase> {};

TEST_P(LockableBackBufferTest, FilledAtTheRequestedSizeAndShownAsWritten) {
    const LockableCase& c = GetParam();
    EventMark mark;
    D3D9Game game({.ex = c.ex, .lockable = !c.byReset});
    ASSERT_HRESULT_SUCCEEDED(game.created);
    if (c.byReset) {
        ASSERT_TRUE(deviceState.scaling);
        ASSERT_HRESULT_SUCCEEDED(Reset(game, D3DPRESENTFLAG_LOCKABLE_BACKBUFFER));
    }
    EXPECT_EQ(mark.Words(events::kLeftUnscaled), (Words{0, 1920, 1080}));
    EXPECT_FALSE(deviceState.scaling);

    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_HRESULT_SUCCEEDED(game.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer));
    D3DSURFACE_DESC desc{};
    backBuffer->GetDesc(&desc);
    // Only a surface of the asked size may be written as one: anything else would be overrun.
    ASSERT_EQ(desc.Width, 1920u);
    ASSERT_EQ(desc.Height, 1080u);
    D3DLOCKED_RECT locked{};
    ASSERT_HRESULT_SUCCEEDED(backBuffer->LockRect(&locked, nullptr, 0));
    ASSERT_GE(locked.Pitch, 1920 * 4);
    for (uint32_t y = 0; y < 1080; ++y) {
        auto* row =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + size_t{y} * locked.Pitch);
        for (uint32_t x = 0; x < 1920; ++x)
            row[x] = (x * 7 + y * 3) % 256 << 16 | (y % 256) << 8 | (x % 256);
    }
    ASSERT_HRESULT_SUCCEEDED(backBuffer->UnlockRect());
    backBuffer->Release();

    const imaging::Image shown = PresentAndReadBackBuffer(game.device);
    ASSERT_EQ(shown.width, 1920u);
    ASSERT_EQ(shown.height, 1080u);
    int64_t wrong = 0;
    for (uint32_t y = 0; y < 1080; ++y)
        for (uint32_t x = 0; x < 1920; ++x) {
            const uint8_t* p = shown.Pixel(x, y);
            wrong += p[0] != (x * 7 + y * 3) % 256 || p[1] != y % 256 || p[2] != x % 256;
        }
    EXPECT_EQ(wrong, 0) << "pixels not as the game wrote them";
    EXPECT_EQ(game.ReleaseDevice(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Games, LockableBackBufferTest,
                         testing::Values(LockableCase{"created", false, false},
                                         LockableCase{"ex", true, false}, LockableCase{"reset", false, true},
                                         LockableCase{"resetex", true, true}),
                         [](const testing::TestParamInfo<LockableCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- A HUD marker drawn from a vertex buffer of pre-transformed vertices, in full-size pixels.

struct MarkerVertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
};
constexpr DWORD kMarkerFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
constexpr D3DCOLOR kMarker = D3DCOLOR_XRGB(255, 128, 0);
constexpr float kMarkerSize = 6;

enum class BufferKind {
    Fvf,              // made with the pre-transformed format: known from its creation
    ReadableDeclared, // no format, readable, drawn through a declaration: read at its first draw
    Indexed,          // made with the format, drawn through an index buffer at a base vertex
    Dynamic,          // written with discard before every frame, at another place each time
    WriteOnlyUnknown, // no format, write-only, filled before its first draw: contents cannot be known
};

struct MarkerCase {
    const char* name;
    bool ex;
    BufferKind kind;
};

void Quad(float left, float top, MarkerVertex* quad) {
    const float right = left + kMarkerSize, bottom = top + kMarkerSize;
    quad[0] = {left, top, 0.5f, 1, kMarker};
    quad[1] = {right, top, 0.5f, 1, kMarker};
    quad[2] = {left, bottom, 0.5f, 1, kMarker};
    quad[3] = {right, bottom, 0.5f, 1, kMarker};
}

struct Centre {
    double x = -1, y = -1;
    int64_t pixels = 0;
};
// The centre of the pixels of the marker's colour (the filter's edges included), in pixel units
// whose pixel n covers [n, n + 1).
Centre MarkerCentre(const imaging::Image& image) {
    Centre c;
    double sx = 0, sy = 0;
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x) {
            const uint8_t* p = image.Pixel(x, y);
            if (p[0] > 128 && p[1] > 40 && p[1] < 216 && p[2] < 64) {
                sx += x + 0.5;
                sy += y + 0.5;
                ++c.pixels;
            }
        }
    if (c.pixels > 0) {
        c.x = sx / c.pixels;
        c.y = sy / c.pixels;
    }
    return c;
}

class VertexBufferMarkerTest : public testing::TestWithParam<MarkerCase> {
  protected:
    void Fill(IDirect3DVertexBuffer9* buffer, UINT offsetVertices, float left, float top, DWORD flags) {
        MarkerVertex quad[4];
        Quad(left, top, quad);
        void* mapped = nullptr;
        ASSERT_HRESULT_SUCCEEDED(
            buffer->Lock(offsetVertices * sizeof(MarkerVertex), sizeof(quad), &mapped, flags));
        std::memcpy(mapped, quad, sizeof(quad));
        buffer->Unlock();
    }
    // One frame in full-size coordinates with the marker at (left, top); the window it shows.
    imaging::Image Frame(D3D9Game& game, IDirect3DVertexBuffer9* buffer, IDirect3DIndexBuffer9* indices,
                         const MarkerCase& c) {
        IDirect3DDevice9* device = game.device;
        const D3DVIEWPORT9 full{0, 0, 1920, 1080, 0, 1};
        device->SetViewport(&full);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 0), 1, 0);
        device->BeginScene();
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        device->SetTexture(0, nullptr);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        IDirect3DVertexDeclaration9* declaration = nullptr;
        if (c.kind == BufferKind::ReadableDeclared || c.kind == BufferKind::WriteOnlyUnknown) {
            const D3DVERTEXELEMENT9 elements[] = {
                {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
                {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
                D3DDECL_END()};
            device->CreateVertexDeclaration(elements, &declaration);
            device->SetVertexDeclaration(declaration);
        } else {
            device->SetFVF(kMarkerFvf);
        }
        device->SetStreamSource(0, buffer, 0, sizeof(MarkerVertex));
        HRESULT drawn;
        if (indices) {
            device->SetIndices(indices);
            drawn = device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 3, 2, 4, 0, 2);
        } else {
            drawn = device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        }
        EXPECT_HRESULT_SUCCEEDED(drawn);
        // The game's stream is its own again after the draw.
        IDirect3DVertexBuffer9* stream = nullptr;
        UINT offset = 1, stride = 0;
        device->GetStreamSource(0, &stream, &offset, &stride);
        EXPECT_EQ(stream, buffer);
        EXPECT_EQ(offset, 0u);
        EXPECT_EQ(stride, sizeof(MarkerVertex));
        if (stream)
            stream->Release();
        device->EndScene();
        if (declaration)
            declaration->Release();
        return PresentAndReadBackBuffer(device);
    }
};

TEST_P(VertexBufferMarkerTest, MarkerSitsWhereTheGameMeantIt) {
    const MarkerCase& c = GetParam();
    EventMark mark;
    D3D9Game game({.ex = c.ex});
    ASSERT_TRUE(deviceState.scaling);
    IDirect3DDevice9* device = game.device;
    const bool fvf =
        c.kind == BufferKind::Fvf || c.kind == BufferKind::Indexed || c.kind == BufferKind::Dynamic;
    const DWORD usage = c.kind == BufferKind::Dynamic            ? D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY
                        : c.kind == BufferKind::ReadableDeclared ? 0
                                                                 : D3DUSAGE_WRITEONLY;
    const D3DPOOL pool = c.ex || c.kind == BufferKind::Dynamic ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
    const UINT vertices = 16;
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_HRESULT_SUCCEEDED(device->CreateVertexBuffer(vertices * sizeof(MarkerVertex), usage,
                                                        fvf ? kMarkerFvf : 0, pool, &buffer, nullptr));
    IDirect3DIndexBuffer9* indices = nullptr;
    // Base vertex 3 and minimum index 2: the quad is vertices 5 to 8.
    const UINT first = c.kind == BufferKind::Indexed ? 5 : 0;
    if (c.kind == BufferKind::Indexed) {
        ASSERT_HRESULT_SUCCEEDED(device->CreateIndexBuffer(4 * sizeof(uint16_t), D3DUSAGE_WRITEONLY,
                                                           D3DFMT_INDEX16, pool, &indices, nullptr));
        void* mapped = nullptr;
        indices->Lock(0, 0, &mapped, 0);
        const uint16_t list[4] = {2, 3, 4, 5};
        std::memcpy(mapped, list, sizeof(list));
        indices->Unlock();
    }
    struct Place {
        float left, top;
    };
    const Place places[] = {{1200, 676}, {300, 150}};
    const int frames = c.kind == BufferKind::Dynamic ? 2 : 1;
    for (int frame = 0; frame < frames; ++frame) {
        SCOPED_TRACE(frame);
        const Place at = places[frame];
        Fill(buffer, first, at.left, at.top, c.kind == BufferKind::Dynamic ? D3DLOCK_DISCARD : 0);
        const imaging::Image shown = Frame(game, buffer, indices, c);
        ASSERT_EQ(shown.width, 1920u);
        const Centre centre = MarkerCentre(shown);
        const double x = at.left + kMarkerSize / 2, y = at.top + kMarkerSize / 2;
        if (c.kind == BufferKind::WriteOnlyUnknown) {
            // Drawn as it is this once, then the device gives up scaling at its next reset.
            EXPECT_EQ(mark.Words(events::kVertexBufferPretransformed),
                      (Words{0, vertices * sizeof(MarkerVertex), D3DUSAGE_WRITEONLY}));
            break;
        }
        EXPECT_GT(centre.pixels, 16);
        EXPECT_LE(std::fabs(centre.x - x), 1.0) << "marker centre " << centre.x << "," << centre.y;
        EXPECT_LE(std::fabs(centre.y - y), 1.0) << "marker centre " << centre.x << "," << centre.y;
    }
    if (c.kind == BufferKind::WriteOnlyUnknown) {
        buffer->Release();
        buffer = nullptr;
        EventMark reset;
        ASSERT_HRESULT_SUCCEEDED(Reset(game));
        EXPECT_EQ(reset.Words(events::kLeftUnscaled), (Words{1, 1920, 1080}));
        EXPECT_FALSE(deviceState.scaling);
        ASSERT_HRESULT_SUCCEEDED(
            device->CreateVertexBuffer(vertices * sizeof(MarkerVertex), usage, 0, pool, &buffer, nullptr));
        Fill(buffer, 0, 1200, 676, 0);
        const Centre centre = MarkerCentre(Frame(game, buffer, nullptr, c));
        EXPECT_LE(std::fabs(centre.x - 1203), 1.0) << "unscaled marker centre " << centre.x;
        EXPECT_LE(std::fabs(centre.y - 679), 1.0) << "unscaled marker centre " << centre.y;
    } else {
        EXPECT_EQ(mark.WithCode(events::kFirstVertexBufferConverted).size(), 1u);
        EXPECT_TRUE(mark.WithCode(events::kVertexBufferPretransformed).empty());
    }
    if (c.kind == BufferKind::ReadableDeclared) {
        // What the game reads back from its buffer is what it wrote.
        void* mapped = nullptr;
        ASSERT_HRESULT_SUCCEEDED(buffer->Lock(0, sizeof(MarkerVertex), &mapped, D3DLOCK_READONLY));
        EXPECT_EQ(static_cast<const MarkerVertex*>(mapped)->x, 1200.0f);
        buffer->Unlock();
    }
    if (indices)
        indices->Release();
    buffer->Release();
    EXPECT_EQ(game.ReleaseDevice(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Buffers, VertexBufferMarkerTest,
    testing::Values(MarkerCase{"fvf", false, BufferKind::Fvf}, MarkerCase{"fvf_ex", true, BufferKind::Fvf},
                    MarkerCase{"declared", false, BufferKind::ReadableDeclared},
                    MarkerCase{"indexed", false, BufferKind::Indexed},
                    MarkerCase{"dynamic", false, BufferKind::Dynamic},
                    MarkerCase{"dynamic_ex", true, BufferKind::Dynamic},
                    MarkerCase{"write_only_unknown", false, BufferKind::WriteOnlyUnknown}),
    [](const testing::TestParamInfo<MarkerCase>& info) { return std::string(info.param.name); });

// ---- The game's counts: the same sequence of calls on a device without the proxy and with it.

ULONG DeviceCount(IDirect3DDevice9* device) {
    device->AddRef();
    return device->Release();
}

enum class Step {
    AddRef,
    Release,
    HoldBackBuffer,
    DropBackBuffer,
    HoldTexture,
    DropTexture,
    HoldSwapChain,
    DropSwapChain
};

struct CountCase {
    const char* name;
    bool ex;
    std::vector<Step> steps;
};

// Every count the game is told along the way, ending with its last Release.
std::vector<ULONG> RunSteps(D3D9Game& game, const std::vector<Step>& steps) {
    IDirect3DDevice9* device = game.device;
    std::vector<ULONG> told;
    IDirect3DSurface9* backBuffer = nullptr;
    IDirect3DTexture9* texture = nullptr;
    IDirect3DSwapChain9* swapChain = nullptr;
    // The count the object's Release answers, and the device's after it.
    const auto drop = [&](IUnknown* object) {
        told.push_back(object->Release());
        told.push_back(DeviceCount(device));
    };
    for (const Step step : steps) {
        switch (step) {
        case Step::AddRef:
            told.push_back(device->AddRef());
            break;
        case Step::Release:
            told.push_back(device->Release());
            break;
        case Step::HoldBackBuffer:
            EXPECT_HRESULT_SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer));
            told.push_back(DeviceCount(device));
            told.push_back(backBuffer->AddRef());
            told.push_back(backBuffer->Release());
            break;
        case Step::DropBackBuffer:
            drop(backBuffer);
            break;
        case Step::HoldTexture:
            EXPECT_HRESULT_SUCCEEDED(
                device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &texture, nullptr));
            told.push_back(DeviceCount(device));
            break;
        case Step::DropTexture:
            drop(texture);
            break;
        case Step::HoldSwapChain:
            EXPECT_HRESULT_SUCCEEDED(device->GetSwapChain(0, &swapChain));
            told.push_back(DeviceCount(device));
            break;
        case Step::DropSwapChain:
            drop(swapChain);
            break;
        }
    }
    told.push_back(game.ReleaseDevice());
    if (backBuffer && std::find(steps.begin(), steps.end(), Step::DropBackBuffer) == steps.end())
        told.push_back(backBuffer->Release()); // the back buffer outlived the game's device references
    return told;
}

class ReferenceSequenceTest : public testing::TestWithParam<CountCase> {};

TEST_P(ReferenceSequenceTest, CountsAreThoseWithoutTheProxy) {
    const CountCase& c = GetParam();
    std::vector<ULONG> plain, proxied;
    {
        D3D9Game game({.ex = c.ex, .plain = true});
        ASSERT_HRESULT_SUCCEEDED(game.created);
        ASSERT_EQ(deviceState.device, nullptr);
        plain = RunSteps(game, c.steps);
    }
    EventMark mark;
    {
        D3D9Game game({.ex = c.ex});
        ASSERT_TRUE(deviceState.scaling);
        proxied = RunSteps(game, c.steps);
    }
    EXPECT_EQ(proxied, plain);
    EXPECT_EQ(mark.WithCode(events::kTornDown).size(), 1u);
    EXPECT_EQ(deviceState.device, nullptr);
    // The next device is hooked and set up again: nothing of the last one was left behind.
    EventMark next;
    D3D9Game again;
    EXPECT_EQ(next.WithCode(events::kActivated).size(), 1u);
}

using S = Step;
INSTANTIATE_TEST_SUITE_P(
    Sequences, ReferenceSequenceTest,
    testing::Values(
        CountCase{
            "addref_release", false, {S::AddRef, S::AddRef, S::Release, S::AddRef, S::Release, S::Release}},
        CountCase{"back_buffer", false, {S::AddRef, S::HoldBackBuffer, S::Release, S::DropBackBuffer}},
        CountCase{"back_buffer_outlives", false, {S::HoldBackBuffer}},
        CountCase{
            "resources",
            false,
            {S::HoldTexture, S::HoldSwapChain, S::AddRef, S::DropTexture, S::Release, S::DropSwapChain}},
        CountCase{
            "ex",
            true,
            {S::AddRef, S::HoldBackBuffer, S::HoldTexture, S::DropBackBuffer, S::Release, S::DropTexture}}),
    [](const testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

// ---- Back buffers by index and type, as a game that counts them asks for them.

struct BackBufferCase {
    const char* name;
    bool ex;
    uint32_t backBuffers;
};

struct Answer {
    HRESULT hr;
    bool surface;
    uint32_t width; // 0 for the game's back buffer 0 (its size is the render size with the proxy)
    ULONG deviceCount, surfaceCount;
    bool operator==(const Answer&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Answer& a) {
    return out << "{hr " << std::hex << a.hr << std::dec << ", surface " << a.surface << ", width " << a.width
               << ", device " << a.deviceCount << ", surface count " << a.surfaceCount << "}";
}

// Indices 0 to 2 of both kinds of call and both types; then a Reset while the game holds what it
// got and one after it let go.
std::vector<Answer> AskForBackBuffers(D3D9Game& game) {
    IDirect3DDevice9* device = game.device;
    IDirect3DSwapChain9* swapChain = nullptr;
    device->GetSwapChain(0, &swapChain);
    std::vector<Answer> answers;
    std::vector<IDirect3DSurface9*> held;
    for (const bool fromSwapChain : {false, true})
        for (const D3DBACKBUFFER_TYPE type : {D3DBACKBUFFER_TYPE_MONO, D3DBACKBUFFER_TYPE_LEFT})
            for (UINT index = 0; index < 3; ++index) {
                IDirect3DSurface9* surface = nullptr;
                const HRESULT hr = fromSwapChain ? swapChain->GetBackBuffer(index, type, &surface)
                                                 : device->GetBackBuffer(0, index, type, &surface);
                Answer a{hr, surface != nullptr, 0, DeviceCount(device), 0};
                if (surface) {
                    D3DSURFACE_DESC desc{};
                    surface->GetDesc(&desc);
                    a.width = index == 0 ? 0 : desc.Width;
                    surface->AddRef();
                    a.surfaceCount = surface->Release();
                    held.push_back(surface);
                }
                answers.push_back(a);
            }
    // The device form knows swap chain 0 only.
    IDirect3DSurface9* other = nullptr;
    answers.push_back(
        {device->GetBackBuffer(1, 0, D3DBACKBUFFER_TYPE_MONO, &other), other != nullptr, 0, 0, 0});
    swapChain->Release();
    answers.push_back({Reset(game), false, 0, DeviceCount(device), 0});
    for (IDirect3DSurface9* surface : held)
        answers.push_back({S_OK, true, 0, surface->Release(), 0});
    answers.push_back({Reset(game), false, 0, DeviceCount(device), 0});
    return answers;
}

class BackBufferIndexTest : public testing::TestWithParam<BackBufferCase> {};

TEST_P(BackBufferIndexTest, AnswersAreThoseOfTheRealDevice) {
    const BackBufferCase& c = GetParam();
    std::vector<Answer> plain, proxied;
    {
        D3D9Game game({.ex = c.ex, .plain = true, .backBuffers = c.backBuffers});
        ASSERT_HRESULT_SUCCEEDED(game.created);
        plain = AskForBackBuffers(game);
    }
    EventMark mark;
    {
        D3D9Game game({.ex = c.ex, .backBuffers = c.backBuffers});
        ASSERT_TRUE(deviceState.scaling);
        proxied = AskForBackBuffers(game);
        EXPECT_TRUE(deviceState.scaling); // the last Reset set the device up again
        EXPECT_EQ(game.ReleaseDevice(), 0u);
    }
    ASSERT_EQ(proxied.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i)
        EXPECT_EQ(proxied[i], plain[i]) << "answer " << i;
    EXPECT_HRESULT_SUCCEEDED(plain.back().hr);
    EXPECT_EQ(mark.WithCode(events::kTornDown).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Devices, BackBufferIndexTest,
                         testing::Values(BackBufferCase{"one", false, 1}, BackBufferCase{"two", false, 2},
                                         BackBufferCase{"one_ex", true, 1},
                                         BackBufferCase{"two_ex", true, 2}),
                         [](const testing::TestParamInfo<BackBufferCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

// proxy-probe API PROXY [COPY] [--inert]: loads a proxy library into this process the way a
// game would and checks what its start-up published and that its exports reach the real library.
//   API    dxgi | d3d9 | vulkan (the status block's API word)
//   PROXY  path of the proxy to load
//   COPY   a second copy of the same proxy under another path: it must find the name taken
//   --inert  this program sits beside a Unity data folder: the proxy must stay inert
// Exit code 0 when every check holds; each failed check prints one line.
#include "probe_vulkan_exports.h"
#include "tools/status-dump/status_reader.h"

#include <d3d11.h>
#include <d3d9.h>
#include <dxgi.h>
#include <vulkan/vulkan.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int failures = 0;

void Check(bool ok, const char* what) {
    if (!ok) {
        std::printf("FAIL: %s\n", what);
        ++failures;
    }
}

std::wstring Widen(const char* text) {
    std::wstring wide;
    for (; *text; ++text) wide += static_cast<wchar_t>(*text);
    return wide;
}

template <typename Fn> Fn Export(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

bool InModule(HMODULE module, const void* address) {
    HMODULE owner = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCWSTR>(address), &owner);
    return owner == module;
}

const tarvex::StatusEvent* Find(const tarvex::StatusSnapshot& s, uint16_t code) {
    for (const auto& e : s.events)
        if (e.code == code) return &e;
    return nullptr;
}

bool HasWords(const tarvex::StatusEvent* e, std::vector<uint32_t> words) {
    if (!e || e->wordCount != words.size()) return false;
    for (size_t i = 0; i < words.size(); ++i)
        if (e->words[i] != words[i]) return false;
    return true;
}

void CheckStartupEvents(const char* api, const tarvex::StatusSnapshot& s) {
    const uint32_t apiId = !std::strcmp(api, "dxgi") ? 0 : !std::strcmp(api, "d3d9") ? 1 : 2;
    Check(s.valid, "status block exists with magic and size");
    Check(s.size == tarvex::kStatusBlockSize, "block size 7184");
    Check(s.mode == 0, "mode 0 before any swap chain");
    Check(HasWords(Find(s, 100), {apiId}), "event 100 with the API identifier");
    Check(HasWords(Find(s, 102), {60, 50, 90, 75}), "event 102 with 60 50 90 75");
    if (apiId == 1) Check(HasWords(Find(s, 624), {64}), "event 624 with 64");
    for (const auto& e : s.events) std::printf("event %s\n", tarvex::FormatStatusEvent(e).c_str());
}

void CheckDxgiCalls(HMODULE proxy) {
    auto create1 = Export<HRESULT(WINAPI*)(REFIID, void**)>(proxy, "CreateDXGIFactory1");
    Check(create1 != nullptr, "CreateDXGIFactory1 exported");
    if (create1) {
        IDXGIFactory1* factory = nullptr;
        Check(SUCCEEDED(create1(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(&factory))) && factory,
              "CreateDXGIFactory1 returns a factory");
        IDXGIAdapter1* adapter = nullptr;
        if (factory) Check(SUCCEEDED(factory->EnumAdapters1(0, &adapter)), "the factory enumerates an adapter");
        if (adapter) adapter->Release();
        if (factory) Check(factory->Release() == 0, "the factory's last reference is the game's");
    }
    Check(GetProcAddress(proxy, "DXGID3D10CreateDevice") != nullptr, "forwarder DXGID3D10CreateDevice resolves");
}

void CheckD3d9Calls(HMODULE proxy) {
    auto create = Export<IDirect3D9*(WINAPI*)(UINT)>(proxy, "Direct3DCreate9");
    Check(create != nullptr, "Direct3DCreate9 exported");
    if (IDirect3D9* d3d = create ? create(D3D_SDK_VERSION) : nullptr) {
        Check(d3d->GetAdapterCount() >= 1, "the Direct3D 9 object has an adapter");
        Check(d3d->Release() == 0, "the Direct3D 9 object's last reference is the game's");
    } else {
        Check(false, "Direct3DCreate9 returns an object");
    }
    auto createEx = Export<HRESULT(WINAPI*)(UINT, IDirect3D9Ex**)>(proxy, "Direct3DCreate9Ex");
    IDirect3D9Ex* ex = nullptr;
    Check(createEx && SUCCEEDED(createEx(D3D_SDK_VERSION, &ex)) && ex, "Direct3DCreate9Ex returns an object");
    if (ex) ex->Release();
    auto perf = Export<DWORD(WINAPI*)()>(proxy, "D3DPERF_GetStatus");
    Check(perf != nullptr, "forwarder D3DPERF_GetStatus resolves");
    if (perf) perf();
}

// The system's loader, which the proxy loaded from the system directory.
HMODULE RealVulkanLoader() {
    wchar_t path[MAX_PATH];
    const UINT length = GetSystemDirectoryW(path, MAX_PATH - 16);
    if (!length) return nullptr;
    wcscpy(path + length, L"\\vulkan-1.dll");
    return GetModuleHandleW(path);
}

void CheckVulkanCalls(HMODULE proxy, bool inert) {
    auto version = Export<PFN_vkEnumerateInstanceVersion>(proxy, "vkEnumerateInstanceVersion");
    uint32_t v = 0;
    Check(version && version(&v) == VK_SUCCESS && VK_API_VERSION_MAJOR(v) == 1, "vkEnumerateInstanceVersion forwards");
    auto gipa = Export<PFN_vkGetInstanceProcAddr>(proxy, "vkGetInstanceProcAddr");
    Check(gipa != nullptr, "vkGetInstanceProcAddr exported");
    if (!gipa) return;
    auto self = reinterpret_cast<void*>(gipa(nullptr, "vkGetInstanceProcAddr"));
    Check(self != nullptr, "vkGetInstanceProcAddr finds itself");
    if (inert) Check(!InModule(proxy, self), "inert: the real loader's vkGetInstanceProcAddr is handed out");
    else Check(InModule(proxy, self), "active: the proxy's vkGetInstanceProcAddr is handed out");
    HMODULE real = RealVulkanLoader();
    Check(real != nullptr, "the proxy loaded the system's vulkan-1");
    if (real) {
        failures += CheckVulkanExportTargets(proxy, real, inert);
        if (inert) {
            Check(self == reinterpret_cast<void*>(GetProcAddress(real, "vkGetInstanceProcAddr")),
                  "inert: vkGetInstanceProcAddr hands out the real loader's own");
            Check(reinterpret_cast<void*>(gipa(nullptr, "vkCreateInstance")) ==
                      reinterpret_cast<void*>(GetProcAddress(real, "vkCreateInstance")),
                  "inert: vkCreateInstance through vkGetInstanceProcAddr is the real loader's");
        }
    }
    Check(gipa(nullptr, nullptr) == nullptr, "a null name gives null");
    Check(gipa(nullptr, "vkNoSuchFunction") == nullptr, "an unknown name gives null");

    auto createInstance = reinterpret_cast<PFN_vkCreateInstance>(gipa(nullptr, "vkCreateInstance"));
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.apiVersion = VK_API_VERSION_1_0;
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &app;
    VkInstance instance = VK_NULL_HANDLE;
    Check(createInstance && createInstance(&info, nullptr, &instance) == VK_SUCCESS, "vkCreateInstance works");
    auto enumerate = Export<PFN_vkEnumeratePhysicalDevices>(proxy, "vkEnumeratePhysicalDevices");
    uint32_t count = 0;
    if (instance) Check(enumerate && enumerate(instance, &count, nullptr) == VK_SUCCESS && count > 0,
                        "vkEnumeratePhysicalDevices through the stub finds a device");
    auto destroy = Export<PFN_vkDestroyInstance>(proxy, "vkDestroyInstance");
    if (instance && destroy) destroy(instance, nullptr);
}

// A device made before the proxy is loaded, so that d3d11 is bound to the system's dxgi and
// nothing but the probe holds the proxy.
ID3D11Device* MakeDevice() {
    ID3D11Device* device = nullptr;
    D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &device,
                      nullptr, nullptr);
    return device;
}

// After the game's FreeLibrary the real factory's method table still leads into the proxy's
// hooks: the proxy must still be mapped and a swap chain made through the system's dxgi works.
void CheckDxgiAfterFreeLibrary(ID3D11Device* device) {
    Check(device != nullptr, "a D3D11 device for the swap chain");
    wchar_t path[MAX_PATH];
    const UINT length = GetSystemDirectoryW(path, MAX_PATH - 10);
    wcscpy(path + length, L"\\dxgi.dll");
    HMODULE real = length ? GetModuleHandleW(path) : nullptr;
    auto create1 = real ? Export<HRESULT(WINAPI*)(REFIID, void**)>(real, "CreateDXGIFactory1") : nullptr;
    Check(create1 != nullptr, "the system's dxgi is loaded");
    if (!device || !create1) return;
    IDXGIFactory* factory = nullptr;
    Check(SUCCEEDED(create1(__uuidof(IDXGIFactory), reinterpret_cast<void**>(&factory))) && factory,
          "after FreeLibrary: the system's CreateDXGIFactory1 returns a factory");
    if (!factory) return;
    HWND window = CreateWindowExW(0, L"STATIC", L"probe", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr,
                                  nullptr, nullptr, nullptr);
    DXGI_SWAP_CHAIN_DESC desc{};
    desc.BufferDesc.Width = 800;
    desc.BufferDesc.Height = 600;
    desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 2;
    desc.OutputWindow = window;
    desc.Windowed = TRUE;
    desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    IDXGISwapChain* swapChain = nullptr;
    Check(SUCCEEDED(factory->CreateSwapChain(device, &desc, &swapChain)) && swapChain,
          "after FreeLibrary: CreateSwapChain through the hooked factory succeeds");
    if (swapChain) {
        Check(SUCCEEDED(swapChain->Present(0, 0)), "after FreeLibrary: Present succeeds");
        swapChain->Release();
    }
    factory->Release();
    DestroyWindow(window);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: proxy-probe dxgi|d3d9|vulkan PROXY [COPY] [--inert]\n");
        return 2;
    }
    const char* api = argv[1];
    const std::wstring proxyPath = Widen(argv[2]);
    std::wstring copyPath;
    bool inert = false;
    for (int i = 3; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--inert")) inert = true;
        else copyPath = Widen(argv[i]);
    }
    const DWORD pid = GetCurrentProcessId();
    ID3D11Device* device = !std::strcmp(api, "dxgi") && !inert ? MakeDevice() : nullptr;

    HMODULE proxy = LoadLibraryW(proxyPath.c_str());
    Check(proxy != nullptr, "the proxy loads");
    if (!proxy) return 1;
    wchar_t loaded[MAX_PATH];
    GetModuleFileNameW(proxy, loaded, MAX_PATH);
    Check(_wcsicmp(loaded, proxyPath.c_str()) == 0 || wcsstr(loaded, L"system32") == nullptr,
          "the module loaded is the proxy, not the system library");

    tarvex::StatusSnapshot first = tarvex::ReadStatusSnapshot(pid, api);
    if (inert) {
        Check(!first.found, "inert: no status block");
    } else {
        CheckStartupEvents(api, first);
    }

    if (!std::strcmp(api, "dxgi")) CheckDxgiCalls(proxy);
    else if (!std::strcmp(api, "d3d9")) CheckD3d9Calls(proxy);
    else CheckVulkanCalls(proxy, inert);

    if (!copyPath.empty()) {
        const uint32_t before = tarvex::ReadStatusSnapshot(pid, api).eventCount;
        HMODULE copy = LoadLibraryW(copyPath.c_str());
        Check(copy != nullptr && copy != proxy, "a second copy loads as its own module");
        const tarvex::StatusSnapshot after = tarvex::ReadStatusSnapshot(pid, api);
        Check(after.valid && after.eventCount == before, "the second copy logs nothing into the first block");
        Check(after.magic == tarvex::kStatusMagic, "the first block keeps its magic");
        if (copy) FreeLibrary(copy);
        Check(tarvex::ReadStatusSnapshot(pid, api).eventCount == before, "the second copy's detach logs nothing");
    }

    if (!inert) {
        // Hooks and handlers lead into the active proxy: FreeLibrary must leave it loaded, so its
        // detach (event 101) comes only at the end of the process.
        FARPROC entry = GetProcAddress(proxy, !std::strcmp(api, "dxgi")   ? "CreateDXGIFactory1"
                                              : !std::strcmp(api, "d3d9") ? "Direct3DCreate9"
                                                                          : "vkGetInstanceProcAddr");
        const uint32_t before = tarvex::ReadStatusSnapshot(pid, api).eventCount;
        FreeLibrary(proxy);
        Check(InModule(proxy, reinterpret_cast<const void*>(entry)),
              "the active proxy stays loaded after FreeLibrary");
        const tarvex::StatusSnapshot s = tarvex::ReadStatusSnapshot(pid, api);
        Check(s.valid && s.eventCount == before, "no detach while the process lives");
        if (!std::strcmp(api, "dxgi")) CheckDxgiAfterFreeLibrary(device);
    }
    if (device) device->Release();
    std::printf("%s: %d failed checks\n", failures ? "FAIL" : "PASS", failures);
    return failures ? 1 : 0;
}

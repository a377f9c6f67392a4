// The loader as the host tests use it: the stand-in runtime's client library named on the
// command line, called through the entry point the real loader calls.
#include "app/webview2/webview2_interfaces.h"
#include "app/webview2/webview2_loader.h"
#include "tests/shell/standin_loader.h"

namespace tarvex::test {

std::wstring standInLibrary;

HMODULE StandInModule() {
    static HMODULE module = LoadLibraryW(standInLibrary.c_str());
    return module;
}

} // namespace tarvex::test

using CreateInternal = HRESULT(STDMETHODCALLTYPE*)(bool, int, PCWSTR, IUnknown*,
                                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

HRESULT CreateCoreWebView2EnvironmentWithOptions(PCWSTR browserExecutableFolder, PCWSTR userDataFolder,
                                                 ICoreWebView2EnvironmentOptions* environmentOptions,
                                                 ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    HMODULE module = tarvex::test::StandInModule();
    auto create = module ? reinterpret_cast<CreateInternal>(
                               GetProcAddress(module, "CreateWebViewEnvironmentWithOptionsInternal"))
                         : nullptr;
    if (!create) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    return create(true, 0, userDataFolder, environmentOptions, handler);
}

#include "app/shell/explorer.h"

#include <windows.h>
#include <shellapi.h>

namespace tarvex {

void ShowInExplorer(const std::wstring& path) {
    const std::wstring parameters = ExplorerSelectParameters(path);
    ShellExecuteW(nullptr, L"open", L"explorer.exe", parameters.c_str(), nullptr, SW_SHOWNORMAL);
}

} // namespace tarvex

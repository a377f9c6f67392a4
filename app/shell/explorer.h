// Opening Windows Explorer on a game's folder with its executable selected.
#pragma once

#include <string>

namespace tarvex {

// "/select," and the quoted path: Explorer's parameters for selecting one file.
inline std::wstring ExplorerSelectParameters(const std::wstring& path) { return L"/select,\"" + path + L"\""; }
// Starts Explorer with those parameters; the outcome is not reported.
void ShowInExplorer(const std::wstring& path);

} // namespace tarvex

// "--help" and "--version": the program has no console, so both answer in a message box.
#pragma once

#include <string>

namespace tarvex {

// "Tarvex 1.0.7.0 (build 7)".
std::wstring VersionLine();

// The version line, then every verb of the command line with what it does.
std::wstring HelpText();

// Shows the text in a message box captioned "Tarvex" and returns when it is closed.
void ShowAboutBox(const std::wstring& text);

} // namespace tarvex

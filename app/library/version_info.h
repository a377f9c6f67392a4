// Version-resource strings of files, and the ownership test of this system's proxy files.
#pragma once

#include <windows.h>

#include <string>

namespace tarvex {

// The value of a StringFileInfo key under the file's first language and code page; empty
// when the file has no version resource, no translation or no such key.
std::wstring ReadVersionString(const std::wstring& path, const wchar_t* key);

// The file's CompanyName is exactly "Tarvex" and its InternalName exactly "tarvex".
bool IsOurFile(const std::wstring& path);

// The same test on an open file (read access): the version resource is read from the file behind
// the handle itself, so what is judged is what the caller goes on to replace or delete.
bool IsOurOpenFile(HANDLE file);

} // namespace tarvex

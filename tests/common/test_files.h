// Temporary folders and files for tests that need real paths.
#pragma once

#include <string>

namespace tarvex::test {

// A fresh empty folder under the temp directory, removed with everything in it on destruction.
struct TempFolder {
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::wstring path; // without a trailing backslash
    std::wstring Join(const std::wstring& relative) const { return path + L"\\" + relative; }
};

// Deletes a folder with everything in it (read-only files too); what cannot be deleted stays.
void RemoveTree(const std::wstring& path);

// Creates the folders of a relative path (backslashes) below root.
void MakeFolders(const std::wstring& path);
// Writes a file (creating its folders) with the given bytes.
void WriteFile(const std::wstring& path, const std::string& bytes = {});
// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::wstring& path);

// Turns a path given on the command line by the build (forward slashes, maybe a Unix path
// under Wine) into a Windows path.
std::wstring WindowsPathFromArgument(const char* argument);

} // namespace tarvex::test

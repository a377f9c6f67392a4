#include "boost_test_support.h"

#include "app/library/elevation.h"
#include "app/library/proxy_files.h"

#include <aclapi.h>

#include <algorithm>
#include <cstring>

namespace tarvex::test {

std::wstring BuiltProxy(const std::wstring& build, const std::wstring& name) {
    return testFiles[kBuiltBin] + L"\\" + build + L"\\" + name;
}

ProgramFolder::ProgramFolder() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    program = folder.Join(L"tarvex.exe");
    CopyTo(self, program);
    for (const wchar_t* build : {L"x64", L"Win32"}) {
        for (const wchar_t* name : kProxyFileNames) CopyTo(BuiltProxy(build, name), Source(build, name));
    }
    SetProgramPath(program);
}

ProgramFolder::~ProgramFolder() { SetProgramPath(L""); }

std::wstring ProgramFolder::Source(const std::wstring& build, const std::wstring& name) const {
    return folder.Join(L"bin\\" + build + L"\\" + name);
}

GameFolder::GameFolder(const std::wstring& exeName) : exe(folder.Join(exeName)) { WriteFile(exe, "MZ game"); }

AppEntry GameFolder::Entry(const std::wstring& api, int32_t bitness, const std::wstring& reason) const {
    AppEntry entry;
    entry.exe = exe;
    entry.title = L"Game";
    entry.api = api;
    entry.bitness = bitness;
    entry.reason = reason;
    return entry;
}

std::vector<std::wstring> GameFolder::Names() const {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW(folder.Join(L"*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::wstring> SortedNames(std::vector<std::wstring> names) {
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::wstring> WideArguments() {
    std::vector<std::wstring> arguments;
    int count = 0;
    wchar_t** split = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 0; split && i < count; ++i) arguments.push_back(split[i]);
    LocalFree(split);
    return arguments;
}

std::string Rebuilt(const std::string& dll, uint32_t stamp) {
    std::string copy = dll;
    uint32_t peOffset = 0;
    if (copy.size() < 64) return copy;
    std::memcpy(&peOffset, copy.data() + 60, 4);
    if (peOffset + 12 <= copy.size()) std::memcpy(copy.data() + peOffset + 8, &stamp, 4);
    return copy;
}

ChildProcess HoldFile(const std::wstring& mode, const std::wstring& path) {
    return StartWindowHelper(testFiles[kFileHolder], mode + L" \"" + path + L"\"");
}

FILETIME LastWriteTime(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

bool SetLastWriteTime(const std::wstring& path, const FILETIME& time) {
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool set = SetFileTime(file, nullptr, nullptr, &time) != 0;
    CloseHandle(file);
    return set;
}

bool SameTime(const FILETIME& a, const FILETIME& b) {
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

FILETIME OldTime() {
    SYSTEMTIME day{};
    day.wYear = 2001;
    day.wMonth = 1;
    day.wDay = 1;
    FILETIME time{};
    SystemTimeToFileTime(&day, &time);
    return time;
}

bool DenyWriting(const std::wstring& folder) {
    PACL current = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &current,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    EXPLICIT_ACCESSW deny{};
    deny.grfAccessPermissions = FILE_WRITE_DATA | FILE_APPEND_DATA;
    deny.grfAccessMode = DENY_ACCESS;
    deny.grfInheritance = NO_INHERITANCE;
    deny.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    deny.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    wchar_t everyone[] = L"EVERYONE";
    deny.Trustee.ptstrName = everyone;
    PACL changed = nullptr;
    const bool ok = SetEntriesInAclW(1, &deny, current, &changed) == ERROR_SUCCESS &&
                    SetNamedSecurityInfoW(const_cast<wchar_t*>(folder.c_str()), SE_FILE_OBJECT,
                                          DACL_SECURITY_INFORMATION, nullptr, nullptr, changed, nullptr) == ERROR_SUCCESS;
    LocalFree(changed);
    LocalFree(descriptor);
    return ok;
}

FolderAccess AccessCheckProbe(const std::wstring& folder) {
    constexpr SECURITY_INFORMATION kParts = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD size = 0;
    GetFileSecurityW(folder.c_str(), kParts, nullptr, 0, &size);
    std::vector<char> descriptor(size);
    if (size == 0 || !GetFileSecurityW(folder.c_str(), kParts, descriptor.data(), size, &size))
        return CanWriteFolder(folder);
    HANDLE token = nullptr, impersonation = nullptr;
    BOOL allowed = TRUE;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &token) &&
        DuplicateToken(token, SecurityImpersonation, &impersonation)) {
        GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
        PRIVILEGE_SET privileges{};
        DWORD privilegesSize = sizeof(privileges), granted = 0;
        if (!AccessCheck(descriptor.data(), impersonation, FILE_WRITE_DATA, &mapping, &privileges, &privilegesSize,
                         &granted, &allowed))
            allowed = TRUE;
    }
    if (impersonation) CloseHandle(impersonation);
    if (token) CloseHandle(token);
    return allowed ? CanWriteFolder(folder) : FolderAccess::NeedsElevation;
}

ScopedAclProbe::ScopedAclProbe() {
    if (!RunningOnWine()) return;
    printf("Wine workaround: Wine keeps a folder's ACL but does not check it when the folder is opened; "
           "the installer's folder probe is AccessCheck of that ACL in this test\n");
    SetFolderProbe(AccessCheckProbe);
}

ScopedAclProbe::~ScopedAclProbe() { SetFolderProbe(nullptr); }

LaunchRecord launched;

namespace {

DWORD launchError = ERROR_CANCELLED;

BOOL WINAPI RecordingLauncher(SHELLEXECUTEINFOW* info) {
    ++launched.calls;
    launched.mask = info->fMask;
    launched.verb = info->lpVerb ? info->lpVerb : L"";
    launched.file = info->lpFile ? info->lpFile : L"";
    launched.parameters = info->lpParameters ? info->lpParameters : L"";
    launched.show = info->nShow;
    launched.window = info->hwnd;
    SetLastError(launchError);
    return FALSE;
}

} // namespace

ScopedLauncher::ScopedLauncher(DWORD error) {
    launched = {};
    launchError = error;
    SetElevationLauncher(RecordingLauncher);
}

ScopedLauncher::~ScopedLauncher() { SetElevationLauncher(nullptr); }

} // namespace tarvex::test

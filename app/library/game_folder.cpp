#include "app/library/game_folder.h"

#include "app/library/nt_files.h"
#include "app/library/path_util.h"

#include <atomic>
#include <cwctype>

namespace tarvex {
namespace {

constexpr DWORD kFinalPathChars = 32768;
constexpr ACCESS_MASK kFolderAccess = FILE_TRAVERSE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES;
// No delete sharing: while the chain is held no component can be renamed, removed or re-pointed.
constexpr ULONG kFolderShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

std::atomic<FinalPathQuery> finalPathOverride{nullptr};

std::wstring SystemFinalPath(HANDLE folder) {
    std::wstring buffer(kFinalPathChars, L'\0');
    const DWORD length =
        GetFinalPathNameByHandleW(folder, buffer.data(), kFinalPathChars, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= kFinalPathChars) return {};
    buffer.resize(length);
    return buffer;
}

std::wstring FinalPathOf(HANDLE folder) {
    const FinalPathQuery query = finalPathOverride.load();
    return query ? query(folder) : SystemFinalPath(folder);
}

// "\\?\X:\..." becomes "X:\..."; anything else (a share, "\\?\UNC\...", a volume GUID) is not local.
std::wstring LocalFromFinal(const std::wstring& final) {
    if (final.size() < 7 || final.compare(0, 4, L"\\\\?\\") != 0) return {};
    if (!iswalpha(final[4]) || final[5] != L':' || final[6] != L'\\') return {};
    return final.substr(4);
}

bool IsLocalDrive(wchar_t letter) {
    const wchar_t root[] = {letter, L':', L'\\', 0};
    const UINT type = GetDriveTypeW(root);
    return type == DRIVE_FIXED || type == DRIVE_REMOVABLE || type == DRIVE_RAMDISK || type == DRIVE_CDROM;
}

// "X:\a\b" split into its components; false for anything that is not such a path, or that has
// empty, "." or ".." components or characters no file name may hold.
bool SplitLocalPath(const std::wstring& path, wchar_t& drive, std::vector<std::wstring>& components) {
    if (path.size() < 3 || !iswalpha(path[0]) || path[1] != L':' || (path[2] != L'\\' && path[2] != L'/'))
        return false;
    drive = path[0];
    std::wstring current;
    for (size_t i = 3; i <= path.size(); ++i) {
        const wchar_t c = i < path.size() ? path[i] : L'\\';
        if (c == L'\\' || c == L'/') {
            if (current.empty() && i == path.size()) break; // one trailing separator
            if (current.empty() || current == L"." || current == L"..") return false;
            components.push_back(current);
            current.clear();
            continue;
        }
        if (c < 0x20 || wcschr(L"<>:\"|?*", c)) return false;
        current += c;
    }
    return true;
}

struct FileIdentity {
    ULONGLONG volume = 0;
    FILE_ID_128 id{};
};

bool IdentityOf(HANDLE handle, FileIdentity& identity) {
    FILE_ID_INFO info{};
    if (!GetFileInformationByHandleEx(handle, FileIdInfo, &info, sizeof(info))) return false;
    identity.volume = info.VolumeSerialNumber;
    identity.id = info.FileId;
    return true;
}

bool SameIdentity(const FileIdentity& a, const FileIdentity& b) {
    return a.volume == b.volume && memcmp(&a.id, &b.id, sizeof(a.id)) == 0;
}

bool IsLink(HANDLE handle) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    return GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof(tag)) &&
           (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

struct ProtectedFolder {
    std::wstring path; // as its handle names it
    FileIdentity identity;
};

std::vector<ProtectedFolder> ProtectedFolders() {
    std::vector<ProtectedFolder> folders;
    for (const std::wstring& folder : {WindowsDirectory(), SystemDirectory(), SystemWow64Directory()}) {
        if (folder.empty()) continue;
        ProtectedFolder entry;
        entry.path = folder;
        HANDLE handle = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            const std::wstring local = LocalFromFinal(SystemFinalPath(handle));
            if (!local.empty()) entry.path = local;
            IdentityOf(handle, entry.identity);
            CloseHandle(handle);
        }
        folders.push_back(entry);
    }
    return folders;
}

bool AtOrBelow(const std::wstring& path, const std::wstring& folder) {
    const std::wstring p = LowerCase(path);
    std::wstring f = LowerCase(folder);
    while (f.size() > 3 && f.back() == L'\\') f.pop_back();
    if (p == f) return true;
    return p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == L'\\';
}

bool IsProtected(const CheckedFolder& folder) {
    const std::vector<ProtectedFolder> folders = ProtectedFolders();
    // Without the Windows folder nothing can be judged.
    if (folders.empty()) return true;
    for (const ProtectedFolder& candidate : folders) {
        if (AtOrBelow(folder.path, candidate.path)) return true;
        if (candidate.identity.volume == 0) continue;
        // Every handle of the chain is an ancestor of the folder (or the folder itself).
        for (HANDLE handle : folder.chain) {
            FileIdentity identity;
            if (IdentityOf(handle, identity) && SameIdentity(identity, candidate.identity)) return true;
        }
    }
    return false;
}

} // namespace

CheckedFolder::CheckedFolder(CheckedFolder&& other) noexcept : chain(std::move(other.chain)), path(std::move(other.path)) {
    other.chain.clear();
}

CheckedFolder& CheckedFolder::operator=(CheckedFolder&& other) noexcept {
    if (this != &other) {
        Close();
        chain = std::move(other.chain);
        path = std::move(other.path);
        other.chain.clear();
    }
    return *this;
}

CheckedFolder::~CheckedFolder() { Close(); }

void CheckedFolder::Close() {
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) CloseHandle(*it);
    chain.clear();
    path.clear();
}

bool RunningElevated() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return true; // not knowing is no licence
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool known = GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size) != 0;
    CloseHandle(token);
    return !known || elevation.TokenIsElevated != 0;
}

void SetFinalPathQuery(FinalPathQuery query) { finalPathOverride.store(query); }

FolderRefusal OpenCheckedFolder(const std::wstring& folder, CheckedFolder& out) {
    out.Close();
    wchar_t drive = 0;
    std::vector<std::wstring> components;
    if (!SplitLocalPath(folder, drive, components) || !IsLocalDrive(drive)) return FolderRefusal::NotLocal;
    const bool refuseLinks = RunningElevated();

    CheckedFolder opened;
    const std::wstring root = std::wstring(L"\\\\?\\") + drive + L":\\";
    HANDLE handle = CreateFileW(root.c_str(), kFolderAccess, kFolderShare, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return FolderRefusal::Unopened;
    opened.chain.push_back(handle);
    for (const std::wstring& name : components) {
        // The parent's own listing shows a link as one even where opening it follows it (Wine).
        DWORD listed = 0;
        if (!EntryAttributes(opened.Handle(), name, listed)) return FolderRefusal::Unopened;
        if (refuseLinks && (listed & FILE_ATTRIBUTE_REPARSE_POINT)) return FolderRefusal::Link;
        DWORD error = 0;
        handle = OpenRelative(opened.Handle(), name, kFolderAccess, kFolderShare, FILE_OPEN,
                              FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT, error);
        if (handle == INVALID_HANDLE_VALUE) return FolderRefusal::Unopened;
        opened.chain.push_back(handle);
        if (refuseLinks && IsLink(handle)) return FolderRefusal::Link;
    }

    const std::wstring final = FinalPathOf(opened.Handle());
    opened.path = LocalFromFinal(final);
    if (opened.path.empty() || !IsLocalDrive(opened.path[0])) return FolderRefusal::NotLocal;
    if (IsProtected(opened)) return FolderRefusal::Protected;
    out = std::move(opened);
    return FolderRefusal::None;
}

FolderRefusal CheckFolder(const std::wstring& folder) {
    CheckedFolder opened;
    return OpenCheckedFolder(folder, opened);
}

} // namespace tarvex

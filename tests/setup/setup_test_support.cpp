/*
 * Lets tests drive an installer from outside and inspect what it leaves behind. A test starts from
 * CleanSlate, runs a program through RunAndWait or RunUninstallerCopy, then compares files,
 * registry values and shortcuts with what it expects. Dialogs are found by process id: WizardOf
 * and MessageBoxOf give a window handle, which TextOf, ControlWithText and Press then work on.
 * WindowWatch polls on its own thread and shares its two lists with the test under a mutex.
 * Failures come back as values such as an empty string, a null window or a negative code.
 */
#include "tests/setup/setup_test_support.h"

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <cwctype>
#include <sstream>

namespace tarvex::setup_test {
namespace {

// Returns an empty string when the folder cannot be resolved.
std::wstring KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::wstring result;
    if (SHGetKnownFolderPath(id, 0, nullptr, &path) == S_OK)
        result = path;
    // The shell allocates the path, so it is freed on both outcomes; CoTaskMemFree accepts null.
    CoTaskMemFree(path);
    return result;
}

// Walks the tree depth first and keys each file by its path below root: with relative "sub", a
// file "a.txt" is stored as "sub\a.txt". Folders get no entry of their own, so an empty folder
// leaves no trace, and a folder that cannot be listed adds nothing.
void Collect(const std::wstring& root, const std::wstring& relative,
             std::map<std::wstring, std::string>& files) {
    WIN32_FIND_DATAW found;
    const std::wstring folder = relative.empty() ? root : root + L"\\" + relative;
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        // "." and ".." come back among the results; following them would recurse without end.
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const std::wstring child = relative.empty() ? name : relative + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            Collect(root, child, files);
        else
            files[child] = test::ReadFile(root + L"\\" + child);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

std::wstring BaseName(const std::wstring& path) {
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so a bare name is
    // returned whole.
    return path.substr(path.find_last_of(L"\\/") + 1);
}

void EndTarvexProcesses() {
    // Asked first, as the setup asks, then ended.
    if (ResidentPid() != 0 && Exists(InstalledProgram()))
        RunAndWait(InstalledProgram(), L"--quit", 15000);
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the structure's size is set beforehand.
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        // Lowered because Windows file names ignore case while the comparison below does not.
        const std::wstring name = Lower(entry.szExeFile);
        if (name != L"tarvex.exe" && name != L"tarvexsetup.exe" && name != L"tarvex-setup.exe")
            continue;
        if (const HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID)) {
            TerminateProcess(process, 99);
            // TerminateProcess returns before the process is gone, and its executable cannot be
            // deleted until then, so the wait lets CleanSlate remove the folders afterwards.
            WaitForSingleObject(process, 5000);
            CloseHandle(process);
        }
    }
    CloseHandle(snapshot);
}

} // namespace

std::wstring InstallFolder() {
    return KnownFolder(FOLDERID_LocalAppData) + L"\\Programs\\Tarvex";
}
std::wstring DataFolder() {
    return KnownFolder(FOLDERID_LocalAppData) + L"\\tarvex";
}
std::wstring ShortcutPath() {
    return KnownFolder(FOLDERID_Programs) + L"\\Tarvex.lnk";
}
std::wstring InstalledProgram() {
    return InstallFolder() + L"\\tarvex.exe";
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void CleanSlate() {
    // Must come first: a running program keeps its executable from being deleted and could write
    // its data again.
    EndTarvexProcesses();
    test::RemoveTree(InstallFolder());
    test::RemoveTree(DataFolder());
    DeleteFileW(ShortcutPath().c_str());
    RegDeleteTreeW(HKEY_CURRENT_USER, kUninstallKey);
    // Other programs keep values under the Run key too, so only this one value is deleted and the
    // key stays.
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, L"tarvex");
        RegCloseKey(key);
    }
}

std::map<std::wstring, std::string> FolderFiles(const std::wstring& folder) {
    std::map<std::wstring, std::string> files;
    Collect(folder, L"", files);
    return files;
}

std::map<std::wstring, std::string> ProgramFiles(const std::wstring& programFolder) {
    std::map<std::wstring, std::string> files = FolderFiles(programFolder);
    // Erasing a name that is not in the map does nothing, so a folder without the setup works as
    // well.
    files.erase(L"tarvex-setup.exe");
    return files;
}

// The first pass finds missing and changed files, the second those only in actual. With expected
// {a, b} and actual {b, c}, where b has the same bytes, the result is "missing a; unexpected c; ".
std::string Differences(const std::map<std::wstring, std::string>& expected,
                        const std::map<std::wstring, std::string>& actual) {
    std::ostringstream out;
    for (const auto& [path, bytes] : expected) {
        const auto found = actual.find(path);
        if (found == actual.end())
            out << "missing " << test::Narrow(path) << "; ";
        else if (found->second != bytes)
            out << "different " << test::Narrow(path) << " (" << found->second.size() << " bytes, expected "
                << bytes.size() << "); ";
    }
    for (const auto& [path, bytes] : actual)
        if (!expected.count(path))
            out << "unexpected " << test::Narrow(path) << "; ";
    return out.str();
}

RegValue ReadValue(HKEY root, const std::wstring& key, const wchar_t* name) {
    RegValue value;
    BYTE data[4096] = {};
    // Holds back one wchar_t of the zeroed buffer, so text read from it ends inside the buffer.
    // Data that does not fit in the remaining 4094 bytes makes the call fail, and the value is
    // reported as not found.
    DWORD bytes = sizeof(data) - sizeof(wchar_t);
    // RRF_NOEXPAND hands back a REG_EXPAND_SZ as stored, with variables such as %TEMP% left in
    // place.
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &value.type, data, &bytes) !=
        ERROR_SUCCESS)
        return value;
    value.found = true;
    // Values of other types set only found and type; text stays empty and number stays 0.
    if (value.type == REG_SZ || value.type == REG_EXPAND_SZ)
        value.text = reinterpret_cast<const wchar_t*>(data);
    if (value.type == REG_DWORD)
        value.number = *reinterpret_cast<const DWORD*>(data);
    return value;
}

bool KeyExists(HKEY root, const std::wstring& key) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

void WriteRunValue(const std::wstring& program) {
    HKEY key = nullptr;
    // Creates the key when it is absent and opens it otherwise.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    // The quotes keep a path with spaces together as one argument, as in "C:\My Apps\tarvex.exe"
    // --tray.
    const std::wstring data = L"\"" + program + L"\" --tray";
    // The size is in bytes and has to count the terminating null, hence the + 1.
    RegSetValueExW(key, L"tarvex", 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

std::wstring ShortcutTarget(const std::wstring& shortcut) {
    // CoInitializeEx also succeeds when COM is already running on this thread in the same mode,
    // and each success needs its own CoUninitialize. It fails when the thread uses another mode;
    // COM is usable then, so the work goes on, but there is nothing to undo.
    const bool initialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    std::wstring target;
    IShellLinkW* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            wchar_t path[MAX_PATH] = {};
            // SLGP_RAWPATH gives the target as the shortcut stores it, with environment variables
            // unexpanded.
            if (SUCCEEDED(file->Load(shortcut.c_str(), STGM_READ)) &&
                SUCCEEDED(link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH)))
                target = path;
            file->Release();
        }
        link->Release();
    }
    if (initialized)
        CoUninitialize();
    return target;
}

// Follows pointers through the other process's memory: the basic information gives the PEB's
// address, the PEB that of the process parameters, and these the command line's buffer. Each
// address is valid only in that process, so each step needs ReadProcessMemory. The result is empty
// when the process cannot be opened or a read fails.
std::wstring CommandLineOf(DWORD pid) {
    const HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (!process)
        return {};
    std::wstring text;
    PROCESS_BASIC_INFORMATION basic{};
    PEB peb{};
    RTL_USER_PROCESS_PARAMETERS parameters{};
    if (NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof(basic), nullptr) == 0 &&
        ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof(peb), nullptr) &&
        ReadProcessMemory(process, peb.ProcessParameters, &parameters, sizeof(parameters), nullptr)) {
        // Length counts bytes without a terminator: 20 bytes make 10 characters.
        text.resize(parameters.CommandLine.Length / sizeof(wchar_t));
        if (!ReadProcessMemory(process, parameters.CommandLine.Buffer, text.data(),
                               parameters.CommandLine.Length, nullptr))
            text.clear();
    }
    CloseHandle(process);
    return text;
}

std::wstring ImageOf(DWORD pid) {
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return {};
    wchar_t path[MAX_PATH] = {};
    // Counted in characters; the call replaces it with the length written.
    DWORD size = MAX_PATH;
    const bool ok = QueryFullProcessImageNameW(process, 0, path, &size) != FALSE;
    CloseHandle(process);
    return ok ? path : L"";
}

DWORD ResidentPid() {
    const HWND window = FindWindowW(L"tarvex.Main", nullptr);
    DWORD pid = 0;
    if (window)
        GetWindowThreadProcessId(window, &pid);
    return pid;
}

// Only waits: on a timeout the child is left running for its owner to deal with. -1 also stands
// for a child that has no process handle.
int WaitExit(const test::ChildProcess& child, DWORD ms) {
    if (!child.process || WaitForSingleObject(child.process, ms) != WAIT_OBJECT_0)
        return -1;
    DWORD code = 0;
    GetExitCodeProcess(child.process, &code);
    return static_cast<int>(code);
}

int RunAndWait(const std::wstring& exe, const std::wstring& arguments, DWORD ms) {
    test::ChildProcess child(exe, arguments);
    return WaitExit(child, ms);
}

// Runs the copy from the temp folder, so the installed uninstall.exe is not in use and can be
// deleted. Returns -2 when the copy cannot be made, which sets that apart from the -1 of a
// timeout.
int RunUninstallerCopy(const std::wstring& arguments, DWORD ms) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"tarvex-uninstaller-copy";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring copy = folder + L"\\uninstall.exe";
    if (!CopyFileW((InstallFolder() + L"\\uninstall.exe").c_str(), copy.c_str(), FALSE))
        return -2;
    // The folder goes last and without quotes, even if it contains spaces.
    const int code = RunAndWait(copy, arguments + L" _?=" + InstallFolder(), ms);
    test::RemoveTree(folder);
    return code;
}

namespace {

// Carries the search into FindDialog and the result back out: pid and messageBox are set by the
// caller, window stays null unless a dialog matches.
struct Found {
    DWORD pid;
    bool messageBox;
    HWND window = nullptr;
};

// Returning TRUE goes on to the next window, FALSE ends the enumeration, so the first match wins.
// #32770 is the system's class for dialogs, which wizard and message box share; the text control
// tells them apart.
BOOL CALLBACK FindDialog(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<Found*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    if (owner != search->pid || std::wstring(className) != L"#32770" || !IsWindowVisible(window))
        return TRUE;
    // A message box's text is the static control with id 0xFFFF.
    if ((GetDlgItem(window, 0xFFFF) != nullptr) != search->messageBox)
        return TRUE;
    search->window = window;
    return FALSE;
}

BOOL CALLBACK CollectControl(HWND window, LPARAM context) {
    auto* lines = reinterpret_cast<std::vector<std::wstring>*>(context);
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    lines->push_back(std::wstring(className) + L": " + TextOf(window));
    return TRUE;
}

struct TextSearch {
    std::wstring text;
    HWND found = nullptr;
};

// The whole text must match, including the & that marks an access key, and hidden controls are
// passed over.
BOOL CALLBACK FindText(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<TextSearch*>(context);
    if (TextOf(window) != search->text || !IsWindowVisible(window))
        return TRUE;
    search->found = window;
    return FALSE;
}

} // namespace

HWND WizardOf(DWORD pid) {
    Found search{pid, false};
    EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&search));
    return search.window;
}

HWND MessageBoxOf(DWORD pid) {
    Found search{pid, true};
    EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&search));
    return search.window;
}

std::wstring TextOf(HWND window) {
    // WM_GETTEXT is copied between processes by the system.
    wchar_t text[2048] = {};
    DWORD_PTR ignored = 0;
    // The timeout keeps a hung process from blocking the test: after at most 2 seconds the zeroed
    // buffer is returned as an empty string. GetWindowTextW would not do here, since it cannot
    // read a control's text in another process.
    SendMessageTimeoutW(window, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000,
                        &ignored);
    return text;
}

std::vector<std::wstring> ControlTexts(HWND window) {
    std::vector<std::wstring> lines;
    EnumChildWindows(window, CollectControl, reinterpret_cast<LPARAM>(&lines));
    return lines;
}

HWND ControlWithText(HWND window, const std::wstring& text) {
    TextSearch search{text};
    EnumChildWindows(window, FindText, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Posts rather than sends, so it returns before the dialog has acted. A sent message would block
// for as long as the button's handler runs, for instance while it shows a message box. Callers
// have to wait for the effect.
void Press(HWND dialog, int id) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// The thread starts running here, so it must be the last member declared: members are initialized
// in declaration order, and Run uses all the others.
WindowWatch::WindowWatch(std::vector<std::wstring> imageNames)
    : names(std::move(imageNames)), thread([this] { Run(); }) {}

// The join is needed because Run uses this object's members; it returns once the current round and
// its pause are over.
WindowWatch::~WindowWatch() {
    stop = true;
    thread.join();
}

// Returns a copy taken under the lock, as the thread may add lines at the same time.
std::vector<std::wstring> WindowWatch::Seen() {
    std::lock_guard<std::mutex> hold(lock);
    return seen;
}

std::vector<std::wstring> WindowWatch::CommandLines() {
    std::lock_guard<std::mutex> hold(lock);
    return commandLines;
}

// Each round first adds new processes to watched, then looks at the windows of those it holds. The
// map is used by this thread alone and needs no lock.
void WindowWatch::Run() {
    std::map<DWORD, std::wstring> watched; // pid -> image name
    while (!stop) {
        const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof(entry);
        for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
            const std::wstring name = Lower(BaseName(entry.szExeFile));
            bool wanted = false;
            for (const std::wstring& n : names)
                wanted |= name == Lower(n);
            // A process id is taken up once, so each gives a single command line however many
            // rounds it lives through.
            if (!wanted || watched.count(entry.th32ProcessID))
                continue;
            watched[entry.th32ProcessID] = name;
            // Read before the lock is taken, so that Seen and CommandLines are not held up by it.
            const std::wstring commandLine = CommandLineOf(entry.th32ProcessID);
            std::lock_guard<std::mutex> hold(lock);
            commandLines.push_back(commandLine);
        }
        CloseHandle(snapshot);
        struct Context {
            WindowWatch* self;
            std::map<DWORD, std::wstring>* watched;
        } context{this, &watched};
        // The callback cannot capture anything, so its state travels through the LPARAM.
        // EnumWindows returns only after the last callback, so the local context outlives its use.
        EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
                auto* c = reinterpret_cast<Context*>(data);
                DWORD pid = 0;
                GetWindowThreadProcessId(window, &pid);
                const auto found = c->watched->find(pid);
                if (found == c->watched->end() || !IsWindowVisible(window))
                    return TRUE;
                wchar_t className[64] = {};
                GetClassNameW(window, className, 64);
                // TextOf can take up to 2 seconds, so the line is built before locking.
                const std::wstring line = found->second + L": " + className + L": " + TextOf(window);
                std::lock_guard<std::mutex> hold(c->self->lock);
                // A window seen in many rounds is recorded once; if its title changes, the new
                // line is added beside the old one.
                bool known = false;
                for (const std::wstring& s : c->self->seen)
                    known |= s == line;
                if (!known)
                    c->self->seen.push_back(line);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&context));
        // Spaces the rounds out so that polling does not keep a processor busy.
        Sleep(20);
    }
}

} // namespace tarvex::setup_test

// Keeps a user-mode driver name registered for the display adapter while the bench runs:
// inside a Wine virtual desktop, every program that joins the desktop makes Wine rebuild the
// display adapter class key, which removes every subkey Wine did not write itself. Wine names
// no user-mode driver, and the program's game classification looks for one.
//   adapter-keeper SUBKEY DRIVER...   (the strings of UserModeDriverName, in order)
// Prints one line when the key is first written and one each time it is written again; runs
// until it is ended.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr wchar_t kDisplayClass[] =
    L"SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}";

bool HasDriverName(HKEY classKey, const std::wstring& subkey) {
    return RegGetValueW(classKey, subkey.c_str(), L"UserModeDriverName", RRF_RT_REG_MULTI_SZ, nullptr,
                        nullptr, nullptr) == ERROR_SUCCESS;
}

bool WriteDriverName(HKEY classKey, const std::wstring& subkey, const std::wstring& names) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(classKey, subkey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const LONG written = RegSetValueExW(key, L"UserModeDriverName", 0, REG_MULTI_SZ,
                                        reinterpret_cast<const BYTE*>(names.data()),
                                        static_cast<DWORD>(names.size() * sizeof(wchar_t)));
    RegCloseKey(key);
    return written == ERROR_SUCCESS;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: adapter-keeper SUBKEY DRIVER...\n");
        return 2;
    }
    const std::wstring subkey = argv[1];
    std::wstring names;
    for (int i = 2; i < argc; ++i)
        names.append(argv[i]).push_back(L'\0');
    names.push_back(L'\0');

    HKEY classKey = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kDisplayClass, 0, nullptr, 0, KEY_READ | KEY_WRITE | KEY_NOTIFY,
                        nullptr, &classKey, nullptr) != ERROR_SUCCESS ||
        !WriteDriverName(classKey, subkey, names)) {
        fprintf(stderr, "adapter-keeper: cannot write the display adapter class key\n");
        return 1;
    }
    printf("adapter-keeper: registered\n");
    fflush(stdout);

    const HANDLE changed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    for (unsigned rewrites = 1;;) {
        // Asked for before the check, so that a rebuild between the two is not missed.
        if (RegNotifyChangeKeyValue(classKey, TRUE, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET,
                                    changed, TRUE) != ERROR_SUCCESS) {
            fprintf(stderr, "adapter-keeper: cannot watch the display adapter class key\n");
            return 1;
        }
        if (!HasDriverName(classKey, subkey)) {
            if (!WriteDriverName(classKey, subkey, names)) {
                fprintf(stderr, "adapter-keeper: cannot write the display adapter class key again\n");
                return 1;
            }
            printf("adapter-keeper: registered again (%u)\n", rewrites++);
            fflush(stdout);
            continue;
        }
        WaitForSingleObject(changed, INFINITE);
    }
}

/*
 * Gives the shell tests file and argument access, a recorder for notification-area calls and a
 * thread that presses buttons in message boxes. The constructor of BoxAnswerer starts the thread,
 * which looks for matching boxes, notes them under the lock and then answers them. The destructor
 * stops and joins it.
 */
#include "shell_test_support.h"

#include <fstream>
#include <sstream>

namespace tarvex::testing {

std::wstring CommandArgument(int index) {
    int count = 0;
    // The array is one block to be released with LocalFree, so the argument is copied into a
    // string first.
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::wstring result = arguments && index < count ? arguments[index] : L"";
    LocalFree(arguments);
    return result;
}

std::string ReadBytes(const std::wstring& path) {
    std::ifstream file(path.c_str(), std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
    std::ofstream file(path.c_str(), std::ios::binary | std::ios::trunc);
    file << bytes;
}

std::vector<NotifyCall>& NotifyCalls() {
    static std::vector<NotifyCall> calls;
    return calls;
}

BOOL WINAPI RecordNotifyIcon(DWORD message, PNOTIFYICONDATAW data) {
    // The whole structure is copied, because the caller's own may be gone by the time a test looks
    // at it.
    NotifyCalls().push_back({message, *data});
    return TRUE;
}

// The thread is the last member declared, so all the fields Run uses exist before it starts.
BoxAnswerer::BoxAnswerer(std::wstring caption, int button)
    : caption(std::move(caption)), button(button), thread([this] { Run(); }) {}

// The flag is read between rounds only, so the join may first wait for boxes that are still
// closing, up to 2 seconds (100 * 20 ms) each.
BoxAnswerer::~BoxAnswerer() {
    stop = true;
    thread.join();
}

std::vector<AnsweredBox> BoxAnswerer::Answered() {
    std::lock_guard<std::mutex> hold(lock);
    return answered;
}

void BoxAnswerer::Run() {
    struct Search {
        BoxAnswerer* self;
        std::vector<HWND> boxes;
    };
    while (!stop) {
        Search search{this, {}};
        EnumWindows(
            [](HWND window, LPARAM context) -> BOOL {
                auto* search = reinterpret_cast<Search*>(context);
                wchar_t className[64] = {}, title[256] = {};
                GetClassNameW(window, className, 64);
                GetWindowTextW(window, title, 256);
                // "#32770" is the system's window class for dialogs, message boxes included.
                if (std::wstring(className) == L"#32770" && search->self->caption == title &&
                    IsWindowVisible(window))
                    search->boxes.push_back(window);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        for (HWND box : search.boxes) {
            // A message box's text is the static control with id 0xFFFF.
            wchar_t text[1024] = {};
            GetDlgItemTextW(box, 0xFFFF, text, 1024);
            DWORD pid = 0;
            GetWindowThreadProcessId(box, &pid);
            {
                std::lock_guard<std::mutex> hold(lock);
                answered.push_back({pid, caption, text});
            }
            // A box without that button (an error with only OK) gets OK.
            const int wanted = button;
            const int pressed = GetDlgItem(box, wanted) ? wanted : IDOK;
            // Posted, not sent, so this thread does not wait for the box to handle the click.
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(pressed, BN_CLICKED), 0);
            // Not answered twice while it closes.
            for (int i = 0; i < 100 && IsWindow(box) && IsWindowVisible(box); ++i)
                Sleep(20);
        }
        Sleep(50);
    }
}

} // namespace tarvex::testing

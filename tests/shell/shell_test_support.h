// Helpers of the shell tests: a recorder of the notification-area calls, and an answerer of
// message boxes that no test may leave open.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvex::testing {

// The test program's own command-line argument (1 is the first after the path); empty when absent.
std::wstring CommandArgument(int index);

// A whole file's bytes (empty when it cannot be read), and a file written with exactly these.
std::string ReadBytes(const std::wstring& path);
void WriteBytes(const std::wstring& path, const std::string& bytes);

struct NotifyCall {
    DWORD message;
    NOTIFYICONDATAW data;
};

// Shell_NotifyIconW's calls since the last Clear; always answers TRUE.
std::vector<NotifyCall>& NotifyCalls();
BOOL WINAPI RecordNotifyIcon(DWORD message, PNOTIFYICONDATAW data);

// One message box that was found and answered.
struct AnsweredBox {
    DWORD pid;
    std::wstring caption;
    std::wstring text;
};

// Watches all top-level dialogs with the caption, records their text and presses the button
// with the given id, until stopped. Every box shown while it runs is answered.
class BoxAnswerer {
  public:
    BoxAnswerer(std::wstring caption, int button);
    ~BoxAnswerer();
    std::vector<AnsweredBox> Answered();
    // The button for the boxes from now on.
    void Answer(int newButton) { button = newButton; }

  private:
    void Run();
    std::wstring caption;
    std::atomic<int> button;
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::vector<AnsweredBox> answered;
    std::thread thread;
};

} // namespace tarvex::testing

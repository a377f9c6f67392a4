// Brings a game's window to the front, as a user does who clicks back into the game: the main job's
// long controller run keeps playing behind the other parts, and the controller posts its resize for
// a new scale only to the foreground window.
//   bring-to-front TITLE    (the window's exact title)
// Exit code 0 when the window is the foreground window afterwards, 1 when there is no such window
// or it did not come to the front, 2 on a bad command line.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2 || !std::wcscmp(argv[1], L"--help")) {
        std::fprintf(argc == 2 ? stdout : stderr, "usage: bring-to-front TITLE\n");
        return argc == 2 ? 0 : 2;
    }
    HWND window = FindWindowW(nullptr, argv[1]);
    if (!window) {
        std::fprintf(stderr, "bring-to-front: no window titled \"%ls\"\n", argv[1]);
        return 1;
    }
    SetForegroundWindow(window);
    // The activation reaches the window through its own thread's messages.
    for (int i = 0; i < 20 && GetForegroundWindow() != window; ++i)
        Sleep(50);
    if (GetForegroundWindow() != window) {
        std::fprintf(stderr, "bring-to-front: \"%ls\" did not come to the front\n", argv[1]);
        return 1;
    }
    return 0;
}

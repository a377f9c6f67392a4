// Answers every message box with the given caption for a while, printing each text: for runs of
// the program outside the test programs (the desktop screenshot).
//   answer-boxes CAPTION SECONDS
#include "shell_test_support.h"

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: answer-boxes CAPTION SECONDS\n");
        return 2;
    }
    tarvex::testing::BoxAnswerer answerer(argv[1], IDNO);
    Sleep(static_cast<DWORD>(_wtoi(argv[2])) * 1000);
    for (const auto& box : answerer.Answered()) std::printf("answered: %ls\n", box.text.c_str());
    return 0;
}

// What the minimal stand-in client library records of the last environment creation, exported
// as "standInCall" for the test that loaded it.
#pragma once

#include <windows.h>

struct StandInCall {
    int calls;
    bool checkRunningInstance;
    int runtimeType;
    wchar_t userDataFolder[MAX_PATH];
    void* environmentOptions;
    void* handler;
};

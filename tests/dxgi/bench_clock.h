// The wall clock of the dxgi benchmarks, in nanoseconds.
#pragma once

#include <windows.h>

namespace tarvex::dxgi::bench {

inline double NowNs() {
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1e9 / static_cast<double>(frequency.QuadPart);
}

} // namespace tarvex::dxgi::bench

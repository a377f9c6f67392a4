// GPU timestamps around each frame and around the filter passes, read back without stalling.
#pragma once

#include <d3d11.h>

namespace tarvex::dxgi {

constexpr int kTimingSets = 4;

struct TimingSet {
    ID3D11Query* disjoint = nullptr;
    ID3D11Query* frameStart = nullptr;
    ID3D11Query* filterStart = nullptr;
    ID3D11Query* filterEnd = nullptr;
    bool begun = false;    // disjoint begun and frameStart issued
    bool inFlight = false; // ended, data not read yet
};

struct D3D11Timing {
    TimingSet sets[kTimingSets];
    int index = 0;
    bool ready = false;
};

// Creates every query; ready only when all of them exist.
void CreateTiming(ID3D11Device* device, D3D11Timing& timing);
// Marks the start of the filter passes in the current set.
void TimingFilterStarts(ID3D11DeviceContext* context, D3D11Timing& timing);
// Ends the current set, reads every finished set into the controller, starts the next frame.
void TimingFrameEnds(ID3D11DeviceContext* context, D3D11Timing& timing);
// Forgets the sets not yet ended (their frame is abandoned); sets in flight are still read.
void TimingAbandonCurrent(D3D11Timing& timing);

} // namespace tarvex::dxgi

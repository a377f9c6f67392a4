#include "controller_steering.h"

#include "runtime/platform_seam.h"

#include <mutex>

namespace tarvex::vulkan {
namespace {

// A steering swapchain that has not presented for this long hands the controller over.
constexpr double kSteeringIdleMs = 1000;

std::mutex steeringLock;
const SwapchainState* steering = nullptr; // guarded by steeringLock
double steeringLastPresent = 0;           // guarded by steeringLock

} // namespace

bool SteersController(const SwapchainState& state) {
    const double now = platform::NowMs();
    std::lock_guard<std::mutex> hold(steeringLock);
    if (steering && steering != &state && now - steeringLastPresent < kSteeringIdleMs) return false;
    steering = &state;
    steeringLastPresent = now;
    return true;
}

void ReleaseSteering(const SwapchainState& state) {
    std::lock_guard<std::mutex> hold(steeringLock);
    if (steering == &state) steering = nullptr;
}

} // namespace tarvex::vulkan

#include "vulkan_records.h"

#include "proc_address.h"

namespace tarvex::vulkan {

std::mutex recordsMutex;
std::unordered_map<DispatchKey, InstanceRecord*> instanceRecords;
std::unordered_map<DispatchKey, DeviceRecord*> deviceRecords;
std::unordered_map<VkSurfaceKHR, SurfaceEntry> surfaceEntries;
std::unordered_map<VkSwapchainKHR, SwapchainState*> swapchainStates;

InstanceRecord* FindInstanceRecord(DispatchKey key) {
    std::lock_guard<std::mutex> hold(recordsMutex);
    const auto found = instanceRecords.find(key);
    return found == instanceRecords.end() ? nullptr : found->second;
}

DeviceRecord* FindDeviceRecord(DispatchKey key) {
    std::lock_guard<std::mutex> hold(recordsMutex);
    const auto found = deviceRecords.find(key);
    return found == deviceRecords.end() ? nullptr : found->second;
}

PFN_vkVoidFunction RealLoaderExport(const char* name) {
    HMODULE loader = RealLoader();
    return loader ? reinterpret_cast<PFN_vkVoidFunction>(reinterpret_cast<void*>(GetProcAddress(loader, name)))
                  : nullptr;
}

} // namespace tarvex::vulkan

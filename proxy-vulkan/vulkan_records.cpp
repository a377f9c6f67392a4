#include "vulkan_records.h"

#include "proc_address.h"

namespace tarvex::vulkan {

std::mutex recordsMutex;
std::unordered_map<VkInstance, InstanceRecord*> instanceRecords;
std::unordered_map<VkDevice, DeviceRecord*> deviceRecords;
std::unordered_map<VkSurfaceKHR, SurfaceEntry> surfaceEntries;
std::unordered_map<VkSwapchainKHR, SwapchainState*> swapchainStates;

namespace {

uint64_t recordsCreated = 0; // guarded by recordsMutex

} // namespace

InstanceRecord* FindInstanceRecord(VkInstance instance) {
    std::lock_guard<std::mutex> hold(recordsMutex);
    const auto found = instanceRecords.find(instance);
    return found == instanceRecords.end() ? nullptr : found->second;
}

InstanceRecord* FindInstanceOfPhysicalDevice(VkPhysicalDevice physicalDevice) {
    const DispatchKey key = KeyOf(physicalDevice);
    std::lock_guard<std::mutex> hold(recordsMutex);
    InstanceRecord* newest = nullptr;
    for (const auto& [instance, record] : instanceRecords) {
        if (KeyOf(instance) == key && (!newest || record->created > newest->created)) newest = record;
    }
    return newest;
}

DeviceRecord* FindDeviceRecord(VkDevice device) {
    std::lock_guard<std::mutex> hold(recordsMutex);
    const auto found = deviceRecords.find(device);
    return found == deviceRecords.end() ? nullptr : found->second;
}

DeviceRecord* FindDeviceOfQueue(VkQueue queue) {
    const DispatchKey key = KeyOf(queue);
    std::lock_guard<std::mutex> hold(recordsMutex);
    DeviceRecord* newest = nullptr;
    for (const auto& [device, record] : deviceRecords) {
        if (record->queueFamilyOf.count(queue)) return record;
        if (KeyOf(device) == key && (!newest || record->created > newest->created)) newest = record;
    }
    return newest;
}

void InsertInstanceRecord(InstanceRecord* record) {
    std::lock_guard<std::mutex> hold(recordsMutex);
    record->created = ++recordsCreated;
    instanceRecords[record->instance] = record;
}

void InsertDeviceRecord(DeviceRecord* record) {
    std::lock_guard<std::mutex> hold(recordsMutex);
    record->created = ++recordsCreated;
    deviceRecords[record->device] = record;
}

PFN_vkVoidFunction RealLoaderExport(const char* name) {
    HMODULE loader = RealLoader();
    return loader ? reinterpret_cast<PFN_vkVoidFunction>(reinterpret_cast<void*>(GetProcAddress(loader, name)))
                  : nullptr;
}

} // namespace tarvex::vulkan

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

// The record of a handle; recordsMutex is taken here.
template <typename Map> typename Map::mapped_type FindByHandle(const Map& map, typename Map::key_type handle) {
    std::lock_guard<std::mutex> hold(recordsMutex);
    const auto found = map.find(handle);
    return found == map.end() ? nullptr : found->second;
}

} // namespace

InstanceRecord* FindInstanceRecord(VkInstance instance) { return FindByHandle(instanceRecords, instance); }

InstanceRecord* FindInstanceOfPhysicalDevice(VkPhysicalDevice physicalDevice) {
    const DispatchKey key = KeyOf(physicalDevice);
    std::lock_guard<std::mutex> hold(recordsMutex);
    InstanceRecord* newest = nullptr;
    for (const auto& [instance, record] : instanceRecords) {
        if (KeyOf(instance) == key && (!newest || record->created > newest->created)) newest = record;
    }
    return newest;
}

DeviceRecord* FindDeviceRecord(VkDevice device) { return FindByHandle(deviceRecords, device); }

DeviceRecord* FindDeviceOfQueue(VkQueue queue, int64_t* family) {
    const DispatchKey key = KeyOf(queue);
    std::lock_guard<std::mutex> hold(recordsMutex);
    DeviceRecord* newest = nullptr;
    for (const auto& [device, record] : deviceRecords) {
        const auto queued = record->queueFamilyOf.find(queue);
        if (queued != record->queueFamilyOf.end()) {
            if (family) *family = queued->second;
            return record;
        }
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

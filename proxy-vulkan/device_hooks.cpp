// Devices and queues: the device's real functions, what the filter needs to know about its
// physical device, and which family each queue the game obtained belongs to.
#include "filter_resources.h"
#include "runtime/status_block.h"
#include "vulkan_event_codes.h"
#include "vulkan_handlers.h"
#include "vulkan_records.h"

#include <cstring>

namespace tarvex::vulkan {
namespace {

// The major version sits in bits 22 to 28 and the minor in bits 12 to 21. For 0x00403000 the
// shifts and masks give 1 and 3. The 7-bit mask keeps the variant in the top three bits out of the
// major version.
uint32_t ApiMajor(uint32_t version) { return (version >> 22) & 0x7F; }
uint32_t ApiMinor(uint32_t version) { return (version >> 12) & 0x3FF; }

// Builds the record of a device that was just created. The caller receives ownership and hands it
// to InsertDeviceRecord; DestroyDeviceHandler deletes it.
DeviceRecord* MakeDeviceRecord(VkPhysicalDevice physicalDevice, VkDevice device, const VkDeviceCreateInfo* info) {
    auto* record = new DeviceRecord;
    record->physicalDevice = physicalDevice;
    record->instance = FindInstanceOfPhysicalDevice(physicalDevice);
    record->getDeviceProcAddr = RealLoaderFunction<PFN_vkGetDeviceProcAddr>("vkGetDeviceProcAddr");
    filter::LoadVulkanFilterDevice(device, record->getDeviceProcAddr, *record);
    if (record->getDeviceProcAddr) {
#define TARVEX_RESOLVE(name) record->name = reinterpret_cast<PFN_##name>(record->getDeviceProcAddr(device, #name));
        TARVEX_VK_DEVICE_FUNCTIONS(TARVEX_RESOLVE)
#undef TARVEX_RESOLVE
    }
    // The loader's own exports, so that the queues and command buffers carry its dispatch key.
    record->vkGetDeviceQueue = RealLoaderFunction<PFN_vkGetDeviceQueue>("vkGetDeviceQueue");
    record->vkGetDeviceQueue2 = RealLoaderFunction<PFN_vkGetDeviceQueue2>("vkGetDeviceQueue2");
    record->vkAllocateCommandBuffers = RealLoaderFunction<PFN_vkAllocateCommandBuffers>("vkAllocateCommandBuffers");

    if (info) {
        // Keeps one entry per created queue, since ResolveQueueFamily later has to ask for each by
        // family, index and flags. Two queues of family 0 and one of family 2 become (0, 0), (0,
        // 1) and (2, 0).
        for (uint32_t i = 0; i < info->queueCreateInfoCount && info->pQueueCreateInfos; ++i) {
            const VkDeviceQueueCreateInfo& queues = info->pQueueCreateInfos[i];
            for (uint32_t index = 0; index < queues.queueCount; ++index)
                record->createdQueues.push_back({queues.queueFamilyIndex, index, queues.flags});
        }
        for (uint32_t i = 0; i < info->enabledExtensionCount; ++i) {
            const char* name = info->ppEnabledExtensionNames ? info->ppEnabledExtensionNames[i] : nullptr;
            if (name && std::strcmp(name, VK_KHR_SWAPCHAIN_EXTENSION_NAME) == 0) record->swapchainExtension = true;
        }
    }

    const InstanceRecord* instance = record->instance;
    // Without an instance record or one of these functions, the memory properties, queue families
    // and timestamp period are not filled in here and no creation event is written.
    if (instance && instance->vkGetPhysicalDeviceMemoryProperties && instance->vkGetPhysicalDeviceQueueFamilyProperties &&
        instance->vkGetPhysicalDeviceProperties) {
        instance->vkGetPhysicalDeviceMemoryProperties(physicalDevice, &record->memory);
        uint32_t familyCount = 0;
        // The first call only obtains the count. The second fills the array and may lower the
        // count, so the vector is then cut to what was written.
        instance->vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, nullptr);
        record->queueFamilies.resize(familyCount);
        instance->vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, record->queueFamilies.data());
        record->queueFamilies.resize(familyCount);
        VkPhysicalDeviceProperties properties{};
        instance->vkGetPhysicalDeviceProperties(physicalDevice, &properties);
        // This is the number of nanoseconds per timestamp tick, needed to turn GPU timestamp
        // differences into time.
        record->timestampPeriod = properties.limits.timestampPeriod;
        LogEventWords(events::kDeviceCreated, properties.vendorID, properties.deviceID, ApiMajor(properties.apiVersion),
                      ApiMinor(properties.apiVersion), properties.driverVersion, record->swapchainExtension ? 1 : 0);
    }
    return record;
}

// Stores the family under the records lock. A device without a record is ignored, and a queue
// fetched again simply has its entry rewritten.
void RecordQueue(VkDevice device, VkQueue queue, uint32_t family) {
    std::lock_guard<std::mutex> hold(recordsMutex);
    const auto found = deviceRecords.find(device);
    if (found != deviceRecords.end()) found->second->queueFamilyOf[queue] = family;
}

} // namespace

int64_t ResolveQueueFamily(DeviceRecord& d, VkQueue queue) {
    // The wider signed type lets -1 mean that no family was found without colliding with a 32-bit
    // family index.
    int64_t family = -1;
    // Asks for each created queue again and compares handles, as the same family, index and flags
    // give the same handle. The records lock is not taken during these calls, only for storing the
    // result.
    for (const CreatedQueue& created : d.createdQueues) {
        VkQueue candidate = VK_NULL_HANDLE;
        if (created.flags == 0) {
            if (d.vkGetDeviceQueue) d.vkGetDeviceQueue(d.device, created.family, created.index, &candidate);
        } else if (d.vkGetDeviceQueue2) {
            // Queues made with flags are only reachable through the second form.
            VkDeviceQueueInfo2 info{VK_STRUCTURE_TYPE_DEVICE_QUEUE_INFO_2};
            info.flags = created.flags;
            info.queueFamilyIndex = created.family;
            info.queueIndex = created.index;
            d.vkGetDeviceQueue2(d.device, &info, &candidate);
        }
        // If the function needed is absent, candidate stays null and cannot match a valid queue,
        // so the search moves on.
        if (candidate != queue) continue;
        family = created.family;
        break;
    }
    // A queue that none matches is remembered too, as no family, so that it is asked about once.
    std::lock_guard<std::mutex> hold(recordsMutex);
    d.queueFamilyOf[queue] = family < 0 ? kNoQueueFamily : static_cast<uint32_t>(family);
    return family;
}

VKAPI_ATTR VkResult VKAPI_CALL CreateDeviceHandler(VkPhysicalDevice physicalDevice, const VkDeviceCreateInfo* info,
                                                   const VkAllocationCallbacks* allocator, VkDevice* device) {
    static const auto real = RealLoaderFunction<PFN_vkCreateDevice>("vkCreateDevice");
    if (!real) return VK_ERROR_INITIALIZATION_FAILED;
    const VkResult result = real(physicalDevice, info, allocator, device);
    // The device handle is meaningful only after success, so a failed creation returns here before
    // a record is made from it.
    if (result != VK_SUCCESS) return result;
    InsertDeviceRecord(MakeDeviceRecord(physicalDevice, *device, info));
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL DestroyDeviceHandler(VkDevice device, const VkAllocationCallbacks* allocator) {
    // Vulkan allows destroying a null device and defines it as doing nothing.
    if (!device) return;
    DeviceRecord* record = FindDeviceRecord(device);
    if (!record) {
        if (auto real = RealLoaderFunction<PFN_vkDestroyDevice>("vkDestroyDevice")) real(device, allocator);
        return;
    }
    // The filter's objects belong to the device, so they must go while it still exists.
    TearDownDeviceFilter(*record);
    {
        std::lock_guard<std::mutex> hold(recordsMutex);
        const auto found = deviceRecords.find(device);
        // The record leaves the map before the real destroy, because the driver may reuse the
        // handle value for a new device straight afterwards. Comparing the pointer keeps a
        // different record under the same handle from being erased.
        if (found != deviceRecords.end() && found->second == record) deviceRecords.erase(found);
    }
    if (record->vkDestroyDevice) record->vkDestroyDevice(device, allocator);
    // The delete comes last because the destroy function above is read from the record.
    delete record;
}

VKAPI_ATTR void VKAPI_CALL GetDeviceQueueHandler(VkDevice device, uint32_t family, uint32_t index, VkQueue* queue) {
    static const auto real = RealLoaderFunction<PFN_vkGetDeviceQueue>("vkGetDeviceQueue");
    if (!real) return;
    real(device, family, index, queue);
    // Noting the family at this point spares a later search through the created queues. A null
    // queue is not recorded.
    if (queue && *queue) RecordQueue(device, *queue, family);
}

VKAPI_ATTR void VKAPI_CALL GetDeviceQueue2Handler(VkDevice device, const VkDeviceQueueInfo2* info, VkQueue* queue) {
    static const auto real = RealLoaderFunction<PFN_vkGetDeviceQueue2>("vkGetDeviceQueue2");
    if (!real) return;
    real(device, info, queue);
    // The second form can return a null queue when the flags do not match those used at creation,
    // so the handle is checked before its family is stored.
    if (info && queue && *queue) RecordQueue(device, *queue, info->queueFamilyIndex);
}

} // namespace tarvex::vulkan

#include "swapchain/published_textures.h"

#include <atomic>

namespace tarvex::dxgi {
namespace {

// One slot per published texture. The sequence is odd while a writer changes the slot; a reader
// that saw it odd, or changed across its copy, takes the slot as not matching. Writers are
// serialised by the records lock.
struct Slot {
    std::atomic<uint32_t> sequence{0};
    std::atomic<const void*> texture{nullptr};
    std::atomic<const void*> chain{nullptr};
    std::atomic<uint32_t> format{0};
    std::atomic<uint64_t> render{0}, output{0}, scissorReference{0};
};

Slot slots[kMaxPublishedTextures];
std::atomic<uint32_t> slotsInUse{0}; // slots at or above this were never used
std::atomic<uint32_t> published{0};

void Write(Slot& slot, const PublishedTexture& entry) {
    slot.sequence.fetch_add(1, std::memory_order_acq_rel);
    std::atomic_thread_fence(std::memory_order_release);
    slot.chain.store(entry.chain, std::memory_order_relaxed);
    slot.format.store(static_cast<uint32_t>(entry.format), std::memory_order_relaxed);
    slot.render.store(PackSize(entry.render), std::memory_order_relaxed);
    slot.output.store(PackSize(entry.output), std::memory_order_relaxed);
    slot.scissorReference.store(PackSize(entry.scissorReference), std::memory_order_relaxed);
    slot.texture.store(entry.texture, std::memory_order_relaxed);
    slot.sequence.fetch_add(1, std::memory_order_release);
}

} // namespace

bool PublishTexture(const PublishedTexture& entry) {
    const uint32_t used = slotsInUse.load();
    for (uint32_t i = 0; i < used; ++i) {
        if (slots[i].texture.load(std::memory_order_relaxed) == nullptr) {
            Write(slots[i], entry);
            published.fetch_add(1);
            return true;
        }
    }
    if (used == kMaxPublishedTextures) return false;
    Write(slots[used], entry);
    slotsInUse.store(used + 1, std::memory_order_release);
    published.fetch_add(1);
    return true;
}

void UnpublishTexture(const void* texture) {
    if (!texture) return;
    const uint32_t used = slotsInUse.load();
    for (uint32_t i = 0; i < used; ++i) {
        if (slots[i].texture.load(std::memory_order_relaxed) != texture) continue;
        Write(slots[i], PublishedTexture{});
        published.fetch_sub(1);
        return;
    }
}

std::optional<PublishedTexture> FindPublishedTexture(const void* resource) {
    if (!resource || published.load(std::memory_order_relaxed) == 0) return std::nullopt;
    const uint32_t used = slotsInUse.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < used; ++i) {
        Slot& slot = slots[i];
        if (slot.texture.load(std::memory_order_relaxed) != resource) continue;
        const uint32_t before = slot.sequence.load(std::memory_order_acquire);
        if (before & 1) continue;
        PublishedTexture copy;
        copy.texture = slot.texture.load(std::memory_order_relaxed);
        copy.chain = slot.chain.load(std::memory_order_relaxed);
        copy.format = static_cast<DXGI_FORMAT>(slot.format.load(std::memory_order_relaxed));
        copy.render = UnpackSize(slot.render.load(std::memory_order_relaxed));
        copy.output = UnpackSize(slot.output.load(std::memory_order_relaxed));
        copy.scissorReference = UnpackSize(slot.scissorReference.load(std::memory_order_relaxed));
        std::atomic_thread_fence(std::memory_order_acquire);
        if (slot.sequence.load(std::memory_order_relaxed) != before || copy.texture != resource) continue;
        return copy;
    }
    return std::nullopt;
}

bool AnyPublishedTexture() { return published.load(std::memory_order_relaxed) != 0; }

} // namespace tarvex::dxgi

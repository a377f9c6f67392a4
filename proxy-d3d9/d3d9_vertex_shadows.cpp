/*
 * Keeps a readable copy of selected vertex buffers up to date by hooking their lock, unlock and
 * release. A lock by the game gets a pointer into the copy while the runtime's own pointer is
 * remembered; the matching unlock copies the range across, and the last release removes the entry.
 * Copies start either zeroed for a new buffer or filled by a read-only lock, and ReadVertexShadow
 * then serves ranges from them. Locks made while inOwnCall is set bypass the copy, and every
 * access to the map takes shadowLock.
 */
#include "d3d9_vertex_shadows.h"

#include "d3d9_device_state.h"
#include "d3d9_slots.h"
#include "runtime/vtable_hooks.h"

#include <cstring>
#include <unordered_map>

namespace tarvex::d3d9 {
namespace {

using LockFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3DVertexBuffer9*, UINT, UINT, void**, DWORD);
using UnlockFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3DVertexBuffer9*);
using ReleaseFn = ULONG(STDMETHODCALLTYPE*)(IDirect3DVertexBuffer9*);

// One lock the game has open: where the runtime mapped the range it handed out the copy of.
struct OpenLock {
    UINT offset = 0, size = 0;
    // Valid only until the runtime's unlock.
    void* mapped = nullptr;
    bool readOnly = false;
};

struct Shadow {
    // The game holds raw pointers into these bytes while a lock is open, so a reallocation would
    // leave them dangling.
    std::vector<uint8_t> bytes; // the buffer's whole contents; never resized once made
    std::vector<OpenLock> locks;
};

SRWLOCK shadowLock = SRWLOCK_INIT;
std::unordered_map<IDirect3DVertexBuffer9*, Shadow> shadows;

struct Exclusive {
    Exclusive() { AcquireSRWLockExclusive(&shadowLock); }
    ~Exclusive() { ReleaseSRWLockExclusive(&shadowLock); }
    Exclusive(const Exclusive&) = delete;
    Exclusive& operator=(const Exclusive&) = delete;
};
struct Shared {
    Shared() { AcquireSRWLockShared(&shadowLock); }
    ~Shared() { ReleaseSRWLockShared(&shadowLock); }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;
};

// The game writes into the copy; the unlock passes the range on to the runtime's memory, which is
// then only ever written (reading write-only memory is slow or undefined).
HRESULT STDMETHODCALLTYPE LockHook(IDirect3DVertexBuffer9* buffer, UINT offset, UINT size, void** data,
                                   DWORD flags) {
    const HRESULT hr =
        RealMethod<LockFn>(buffer, slots::kVertexBufferLock)(buffer, offset, size, data, flags);
    if (FAILED(hr) || !data || !*data || inOwnCall)
        return hr;
    Exclusive lock;
    const auto found = shadows.find(buffer);
    if (found == shadows.end())
        return hr;
    Shadow& shadow = found->second;
    // In a buffer of 1000 bytes, offset 200 with size 0 locks 800 bytes, while size 900 exceeds
    // the 800 left and the game keeps the runtime's pointer. Subtracting, rather than adding
    // offset and size, cannot overflow once the offset is known to be below the length.
    const auto length = static_cast<UINT>(shadow.bytes.size());
    // Size 0 locks everything from the offset on.
    if (offset >= length || (size != 0 && size > length - offset))
        return hr;
    const UINT locked = size == 0 ? length - offset : size;
    shadow.locks.push_back({offset, locked, *data, (flags & D3DLOCK_READONLY) != 0});
    *data = shadow.bytes.data() + offset;
    return hr;
}

HRESULT STDMETHODCALLTYPE UnlockHook(IDirect3DVertexBuffer9* buffer) {
    if (!inOwnCall) {
        Exclusive lock;
        const auto found = shadows.find(buffer);
        if (found != shadows.end() && !found->second.locks.empty()) {
            Shadow& shadow = found->second;
            // An unlock names no range, so it is paired with the lock opened last.
            const OpenLock open = shadow.locks.back();
            shadow.locks.pop_back();
            if (!open.readOnly)
                std::memcpy(open.mapped, shadow.bytes.data() + open.offset, open.size);
        }
    }
    // Comes after the copying, because the mapped pointer ends with this call.
    return RealMethod<UnlockFn>(buffer, slots::kVertexBufferUnlock)(buffer);
}

ULONG STDMETHODCALLTYPE ReleaseHook(IDirect3DVertexBuffer9* buffer) {
    const ULONG n = RealMethod<ReleaseFn>(buffer, slots::kVertexBufferRelease)(buffer);
    // The pointer now serves only as a key. Erasing it keeps a later buffer at the same address
    // from inheriting these contents.
    if (n == 0) {
        Exclusive lock;
        shadows.erase(buffer);
    }
    return n;
}

} // namespace

void InstallVertexShadowHooks(IDirect3DVertexBuffer9* buffer) {
    InstallHook(buffer, slots::kVertexBufferLock, reinterpret_cast<void*>(&LockHook));
    InstallHook(buffer, slots::kVertexBufferUnlock, reinterpret_cast<void*>(&UnlockHook));
    InstallHook(buffer, slots::kVertexBufferRelease, reinterpret_cast<void*>(&ReleaseHook));
}

void ShadowNewVertexBuffer(IDirect3DVertexBuffer9* buffer, UINT length) {
    InstallVertexShadowHooks(buffer);
    Shadow shadow;
    shadow.bytes.assign(length, 0);
    Exclusive lock;
    // Replaces any entry left under the same address.
    shadows[buffer] = std::move(shadow);
}

// Refuses write-only and empty buffers. The copy is filled before it enters the map, so readers
// never see it half done.
bool AdoptReadableVertexBuffer(IDirect3DVertexBuffer9* buffer) {
    D3DVERTEXBUFFER_DESC desc{};
    if (FAILED(buffer->GetDesc(&desc)) || (desc.Usage & D3DUSAGE_WRITEONLY) || desc.Size == 0)
        return false;
    Shadow shadow;
    shadow.bytes.resize(desc.Size);
    void* data = nullptr;
    {
        // The method table may already be hooked through another buffer; the flag makes LockHook
        // and UnlockHook pass these calls straight on.
        OwnCall own;
        if (FAILED(buffer->Lock(0, 0, &data, D3DLOCK_READONLY)) || !data)
            return false;
        std::memcpy(shadow.bytes.data(), data, desc.Size);
        buffer->Unlock();
    }
    InstallVertexShadowHooks(buffer);
    Exclusive lock;
    shadows[buffer] = std::move(shadow);
    return true;
}

bool HasVertexShadow(IDirect3DVertexBuffer9* buffer) {
    Shared lock;
    return shadows.count(buffer) != 0;
}

bool ReadVertexShadow(IDirect3DVertexBuffer9* buffer, uint64_t offset, uint64_t bytes,
                      std::vector<uint8_t>& out) {
    Shared lock;
    const auto found = shadows.find(buffer);
    // The offset is checked first so that the subtraction cannot wrap: of 1000 bytes, offset 960
    // allows 40 bytes but not 41.
    if (found == shadows.end() || offset > found->second.bytes.size() ||
        bytes > found->second.bytes.size() - offset)
        return false;
    const uint8_t* begin = found->second.bytes.data() + offset;
    out.insert(out.end(), begin, begin + bytes);
    return true;
}

// The hooks stay in place; with no entry to find, they simply pass calls on.
void ForgetVertexShadows() {
    Exclusive lock;
    shadows.clear();
}

} // namespace tarvex::d3d9

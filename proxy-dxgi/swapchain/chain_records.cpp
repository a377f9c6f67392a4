#include "swapchain/chain_records.h"

#include "dxgi_backend.h"
#include "runtime/render_scale_controller.h"
#include "swapchain/published_windows.h"

#include <atomic>
#include <unordered_map>
#include <vector>

namespace tarvex::dxgi {
namespace {

SRWLOCK recordsLock = SRWLOCK_INIT;
thread_local bool holdsLock = false;

struct BackendEntry {
    const void* deviceKey; // no reference
    std::unique_ptr<DxgiBackend> backend;
    int32_t chains = 0;
};

// Never destroyed: hooks may run while the process exits.
std::unordered_map<const void*, std::unique_ptr<ChainRecord>>& Records() {
    static auto* records = new std::unordered_map<const void*, std::unique_ptr<ChainRecord>>;
    return *records;
}
std::vector<BackendEntry>& Backends() {
    static auto* backends = new std::vector<BackendEntry>;
    return *backends;
}

std::atomic<size_t> recordCount{0};
uint64_t nextGeneration = 1;

struct Steering {
    const void* chain = nullptr;
    double lastPresentMs = 0;
};
Steering steering;

ULONG ReferencesOf(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

} // namespace

void NoteGameTexture(ChainTargets& targets, uint32_t index, IUnknown* texture) {
    if (index >= kMaxChainBuffers) return;
    targets.gameTextures[index] = texture;
    targets.ownReferences[index] = texture ? ReferencesOf(texture) : 0;
}

bool GameHoldsBuffers(const ChainTargets& targets) {
    for (uint32_t i = 0; i < kMaxChainBuffers; ++i) {
        IUnknown* texture = targets.gameTextures[i];
        if (texture && ReferencesOf(texture) > targets.ownReferences[i]) return true;
    }
    return false;
}

RecordsGuard::RecordsGuard() {
    AcquireSRWLockExclusive(&recordsLock);
    holdsLock = true;
}

RecordsGuard::~RecordsGuard() {
    holdsLock = false;
    ReleaseSRWLockExclusive(&recordsLock);
}

bool HoldsRecordsLock() { return holdsLock; }
bool AnyRecord() { return recordCount.load(std::memory_order_relaxed) != 0; }

ChainRecord* FindRecord(const void* chain) {
    auto& records = Records();
    const auto found = records.find(chain);
    return found == records.end() ? nullptr : found->second.get();
}

ChainRecord& AddRecord(IDXGISwapChain* chain, DxgiBackend* backend) {
    auto record = std::make_unique<ChainRecord>();
    record->chain = chain;
    record->generation = nextGeneration++;
    record->backend = backend;
    for (BackendEntry& entry : Backends())
        if (entry.backend.get() == backend) ++entry.chains;
    ChainRecord& added = *record;
    Records()[chain] = std::move(record);
    recordCount.store(Records().size());
    return added;
}

void RemoveRecord(const void* chain) {
    auto& records = Records();
    const auto found = records.find(chain);
    if (found == records.end()) return;
    std::unique_ptr<ChainRecord> record = std::move(found->second);
    records.erase(found);
    recordCount.store(records.size());
    ForgetSteering(chain);
    ForgetChainWindow(chain);
    if (record->backend) {
        record->backend->ForgetChain(*record);
        DropBackendUse(record->backend);
    }
}

DxgiBackend* FindBackend(const void* deviceKey) {
    for (BackendEntry& entry : Backends())
        if (entry.deviceKey == deviceKey) return entry.backend.get();
    return nullptr;
}

void AddBackend(const void* deviceKey, std::unique_ptr<DxgiBackend> backend) {
    Backends().push_back({deviceKey, std::move(backend), 0});
}

void DropBackendUse(DxgiBackend* backend) {
    auto& backends = Backends();
    for (size_t i = 0; i < backends.size(); ++i) {
        if (backends[i].backend.get() != backend) continue;
        if (--backends[i].chains > 0) return;
        std::unique_ptr<DxgiBackend> last = std::move(backends[i].backend);
        backends.erase(backends.begin() + static_cast<ptrdiff_t>(i));
        last->ReleaseDevice();
        return;
    }
}

bool TakesSteering(ChainRecord& record, double nowMs) {
    if (steering.chain == record.chain) {
        steering.lastPresentMs = nowMs;
        return true;
    }
    if (steering.chain && nowMs - steering.lastPresentMs < kSteeringHandoverMs) return false;
    steering = {record.chain, nowMs};
    SetSteeringWindowChain(record.chain);
    // Another chain's frames and sizes: the measurement starts over.
    ResetControllerWindow();
    return true;
}

const void* SteeringChain() { return steering.chain; }

void ForgetSteering(const void* chain) {
    if (steering.chain != chain) return;
    steering = {};
    SetSteeringWindowChain(nullptr);
}

} // namespace tarvex::dxgi

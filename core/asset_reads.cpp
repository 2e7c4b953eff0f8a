#include "core/asset_reads.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

namespace quarrion::core {

struct AssetReadObserver::Shared {
    std::map<std::filesystem::path, AssetReadCount> counts;
};

namespace {

// The installed observers. Loaders report from any thread, so this is a
// process-wide list behind one lock; the flag, read without the lock, keeps
// a read nobody observes at one atomic load.
std::atomic<bool> observed{false};
std::mutex observers_mutex;
std::vector<AssetReadObserver::Shared*> observers;

}  // namespace

void record_asset_read(const std::filesystem::path& path, bool found) {
    if (!observed.load(std::memory_order_acquire)) return;
    const std::filesystem::path key = path.lexically_normal();
    const std::lock_guard lock(observers_mutex);
    for (AssetReadObserver::Shared* observer : observers) {
        AssetReadCount& count = observer->counts[key];
        if (count.path.empty()) count.path = key;
        ++(found ? count.found : count.missed);
    }
}

AssetReadObserver::AssetReadObserver() : shared(std::make_unique<Shared>()) {
    const std::lock_guard lock(observers_mutex);
    observers.push_back(shared.get());
    observed.store(true, std::memory_order_release);
}

AssetReadObserver::~AssetReadObserver() {
    const std::lock_guard lock(observers_mutex);
    observers.erase(std::find(observers.begin(), observers.end(), shared.get()));
    observed.store(!observers.empty(), std::memory_order_release);
}

std::vector<AssetReadCount> AssetReadObserver::reads() const {
    const std::lock_guard lock(observers_mutex);
    std::vector<AssetReadCount> out;
    out.reserve(shared->counts.size());
    for (const auto& [path, count] : shared->counts)
        out.push_back(count);
    return out;
}

}  // namespace quarrion::core

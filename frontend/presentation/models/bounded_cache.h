#pragma once
// A cache of built models that remembers failures and holds a bounded number
// of entries, the least recently used leaving first. A failed build stays
// under its key (with its reason) until the key's inputs change, so a missing
// file is read once, not on every tick. Main thread only.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace quarrion::frontend {

template <class Key, class Value>
class BoundedCache {
public:
    struct Entry {
        std::optional<Value> value;  // none: the build failed
        std::string error;           // the failure's reason
        std::uint64_t last_use = 0;
    };

    explicit BoundedCache(std::size_t capacity) : capacity_(capacity < 1 ? 1 : capacity) {}

    // The entry under the key, marked as used now; null on a miss.
    const Entry* find(const Key& key) {
        const auto it = entries_.find(key);
        if (it == entries_.end()) return nullptr;
        it->second.last_use = ++use_counter_;
        return &it->second;
    }
    bool contains(const Key& key) const { return entries_.count(key) != 0; }

    const Value& insert(const Key& key, Value value) {
        return *store(key, Entry{std::move(value), {}, 0})->value;
    }
    void remember_failure(const Key& key, std::string error) {
        store(key, Entry{std::nullopt, std::move(error), 0});
    }

    // The cached value, or the build's on a miss. `build` returns an
    // optional value and writes its reason on failure; a remembered failure
    // hands back its reason without building again.
    template <class Build>
    const Value* get_or_build(const Key& key, Build&& build, std::string* error) {
        if (const Entry* entry = find(key)) {
            if (!entry->value && error) *error = entry->error;
            return entry->value ? &*entry->value : nullptr;
        }
        std::string reason;
        std::optional<Value> built = build(reason);
        if (!built) {
            if (error) *error = reason;
            remember_failure(key, std::move(reason));
            return nullptr;
        }
        return &insert(key, std::move(*built));
    }

    std::size_t size() const { return entries_.size(); }
    std::size_t capacity() const { return capacity_; }
    void clear() { entries_.clear(); }

private:
    Entry* store(const Key& key, Entry entry) {
        entries_.erase(key);
        while (entries_.size() >= capacity_)
            evict_oldest();
        entry.last_use = ++use_counter_;
        return &entries_.insert_or_assign(key, std::move(entry)).first->second;
    }
    void evict_oldest() {
        auto oldest = entries_.begin();
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->second.last_use < oldest->second.last_use) oldest = it;
        entries_.erase(oldest);
    }

    std::size_t capacity_;
    std::uint64_t use_counter_ = 0;
    std::map<Key, Entry> entries_;
};

}  // namespace quarrion::frontend

#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quarrion::frontend {

// Tells the installed observers that a key was turned into words by the
// general fallback of the built-in English text (no catalogue text, no table
// entry, no prefab name): the player sees the key's own words. Called from
// `english_text`, from any thread; with no observer installed it costs one
// atomic load.
void record_fallback_key(std::string_view key);

// Collects the keys that reached the general fallback for the life of the
// object: a test installs one to see which keys a walk through the client
// drew without a text. Observers may nest.
class FallbackKeyObserver {
public:
    FallbackKeyObserver();
    ~FallbackKeyObserver();
    FallbackKeyObserver(const FallbackKeyObserver&) = delete;
    FallbackKeyObserver& operator=(const FallbackKeyObserver&) = delete;

    // Each key once, sorted.
    std::vector<std::string> keys() const;

    struct Shared;  // the keys seen

private:
    std::unique_ptr<Shared> shared;
};

}  // namespace quarrion::frontend

#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quarrion::ui {

// 0 is no screen and is refused wherever a screen is named.
using ScreenId = std::uint32_t;

enum class ScreenCommandKind : std::uint32_t { Push = 0, Pop = 1, Replace = 2, Reset = 3 };

// One change of a screen stack. `kind` is kept as a raw number so that a value
// outside the four kinds can be carried and refused; pop ignores `screen`.
struct ScreenCommand {
    std::uint32_t kind = 0;
    ScreenId screen = 0;

    static ScreenCommand push(ScreenId id) { return {0, id}; }
    static ScreenCommand pop() { return {1, 0}; }
    static ScreenCommand replace(ScreenId id) { return {2, id}; }
    static ScreenCommand reset(ScreenId id) { return {3, id}; }
};

// A bounded stack of screens, bottom first, changed only through commands. A
// refused command returns false and leaves the stack as it was; a batch
// applies all of its commands or none. Main thread only.
class ScreenStack {
public:
    explicit ScreenStack(std::uint64_t max_depth);

    std::uint64_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }
    std::optional<ScreenId> top() const;
    std::span<const ScreenId> screens() const { return entries; }
    std::uint64_t max_depth() const { return depth; }

    // Applies one command to `screens` under this stack's depth; the stack's
    // own array is not touched.
    bool apply_to(std::vector<ScreenId>& screens, ScreenCommand command) const;
    bool apply(ScreenCommand command);
    bool apply(std::span<const ScreenCommand> commands);

private:
    std::uint64_t depth = 0;
    std::vector<ScreenId> entries;
};

}  // namespace quarrion::ui

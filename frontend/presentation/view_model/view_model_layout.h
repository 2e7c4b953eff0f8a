#pragma once
// Which view-model slot each first-person mesh takes. The weapon view model
// fills slots from 0 in order: its parts, then the sight and the sight pin
// when it has them, then the upper and lower arm when both still fit. Slot 63
// is the muzzle flash's, so the model's meshes stop at 62. The tutorial's
// three tools, arms and pistol sight sit in fixed slots.
#include <cstdint>
#include <optional>
#include <string_view>

#include "frontend/presentation/models/world_model_slots.h"

namespace quarrion::frontend {

namespace tutorial_view_model_slots {
inline constexpr std::uint32_t block = 0;  // the slot of tutorial view kind k is k
inline constexpr std::uint32_t spade = 1;
inline constexpr std::uint32_t pistol = 2;
inline constexpr std::uint32_t upper_arm = 3;
inline constexpr std::uint32_t lower_arm = 4;
inline constexpr std::uint32_t alternate_arms_first = 5;  // 5, 6, 7: odd debug view modes
inline constexpr std::uint32_t pistol_sight = 8;
inline constexpr std::uint32_t pistol_sight_pin = 9;
}  // namespace tutorial_view_model_slots

namespace view_model_messages {
inline constexpr std::string_view parts_overflow = "sandbox weapon exceeds viewmodel slots";
inline constexpr std::string_view sight_overflow = "sandbox sight exceeds viewmodel slots";
inline constexpr std::string_view pin_overflow = "sandbox sight pin exceeds viewmodel slots";
inline constexpr std::string_view arm_upload_failed = "sandbox arm upload failed";
}  // namespace view_model_messages

class ViewModelSlotAllocator {
public:
    void reset() { next_free_ = 0; }
    // The next slot for a part, sight or pin; none once slot 62 is taken.
    std::optional<std::uint32_t> take() {
        if (next_free_ > view_model_slots::last_model_slot) return std::nullopt;
        return next_free_++;
    }
    // The upper and lower arm take the next two slots while both fit below
    // the flash's slot; none (and nothing taken) otherwise.
    struct ArmSlots {
        std::uint32_t upper = 0;
        std::uint32_t lower = 0;
    };
    std::optional<ArmSlots> take_arms() {
        if (next_free_ + 2 > view_model_slots::muzzle_flash) return std::nullopt;
        const ArmSlots slots{next_free_, next_free_ + 1};
        next_free_ += 2;
        return slots;
    }
    std::uint32_t next_free() const { return next_free_; }

private:
    std::uint32_t next_free_ = 0;
};

}  // namespace quarrion::frontend

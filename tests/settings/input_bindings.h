#pragma once
#include <cstdint>

#include "settings/client_settings.h"

namespace quarrion::settings {

// The settings tests' short spellings of a binding: a keyboard key or a mouse
// button, by its code.
inline InputBinding key(std::uint32_t code) {
    return {InputBindingKind::keyboard, code};
}
inline InputBinding mouse(std::uint32_t button) {
    return {InputBindingKind::mouse, button};
}

}  // namespace quarrion::settings

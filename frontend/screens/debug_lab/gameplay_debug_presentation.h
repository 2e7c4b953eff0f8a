#pragma once
// The gameplay debug lab's screen: the lab's selections, its last status, a
// side view of its particle pool and the panel of the keys that drive it.
#include "platform/window_port.h"
#include "ui/draw_list.h"

namespace quarrion::world {
class GameplayDebugLab;
}  // namespace quarrion::world

namespace quarrion::frontend {

struct GameplayDebugPresentationContext {
    platform::WindowExtent extent;
};

// Stateless: the same lab always gives the same list.
class GameplayDebugPresentation {
public:
    // Throws std::invalid_argument "invalid gameplay debug presentation
    // context" for an empty window.
    static ui::DrawList build(const world::GameplayDebugLab& lab,
                              const GameplayDebugPresentationContext& context);
};

}  // namespace quarrion::frontend

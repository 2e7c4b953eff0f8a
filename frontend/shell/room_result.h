#pragma once
// What a room's step made of its work: nothing when it went through, else
// the sentence a player or a log sees, naming the operation and the object.
// The step returns it; the one caller that owns the outcome (the packet
// router, the step that fails the loading) reports it once.
#include <string>

namespace quarrion::frontend {

struct [[nodiscard]] RoomResult {
    std::string error;  // empty on success
};

}  // namespace quarrion::frontend

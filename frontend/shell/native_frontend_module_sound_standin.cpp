// Stands in for the live match's view until the match connection keeps the
// roster and the local player's id: no live match, nobody in the roster.
#include "frontend/shell/native_frontend_module_impl.h"

namespace quarrion::frontend {

LiveMatchView NativeFrontendModule::Impl::live_audio_view() const {
    return {};
}

}  // namespace quarrion::frontend

// Where the input routing hands over to the match connection, the lobby,
// the tutorial, the in-match menus and the map editor: each call does the
// plain model step its owner takes, or nothing where the owner's glue does
// the work.
#include "audio/openal_frontend_audio.h"
#include "frontend/shell/native_frontend_module_impl.h"

namespace quarrion::frontend {

bool NativeFrontendModule::Impl::standin_request_ugc_save(std::uint8_t) {
    return false;
}

}  // namespace quarrion::frontend

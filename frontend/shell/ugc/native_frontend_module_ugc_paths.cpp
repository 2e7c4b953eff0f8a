// Where the map editor's projects live: "hosted_ugc/maps" beside the
// settings file, the client's own folder in a packaged install.
#include "frontend/shell/native_frontend_module_impl.h"

namespace quarrion::frontend {

std::filesystem::path NativeFrontendModule::Impl::ugc_maps_root() const {
    return config.settings_file.parent_path() / "hosted_ugc" / "maps";
}

}  // namespace quarrion::frontend

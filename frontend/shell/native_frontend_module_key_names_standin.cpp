// Stand-in: the retail text lookup and the key names of the current
// bindings, which the help texts and the death hint fill their key
// placeholders with.
#include "frontend/shell/native_frontend_module_impl.h"

namespace quarrion::frontend {

settings::KeyTextLookup NativeFrontendModule::Impl::retail_string_lookup() const {
    return [this](std::string_view key) -> std::optional<std::string> {
        if (const auto text = localization.lookup(key)) return std::string(*text);
        return std::nullopt;
    };
}

ControlKeyNames NativeFrontendModule::Impl::control_key_names() const {
    return retail_control_key_names(settings.committed().controls, retail_string_lookup());
}

}  // namespace quarrion::frontend

// The server password prompt's field until the prompt's own model arrives
// with the match connection: the typed text, kept here and handed to the
// connection on Enter. The text is never logged.
#include <utility>

#include "core/utf8.h"
#include "frontend/shell/native_frontend_module_impl.h"

namespace quarrion::frontend {

namespace {
constexpr std::size_t password_max_bytes = 255;
}

void NativeFrontendModule::Impl::standin_password_prompt_append(std::string_view text) {
    // Whole, well-formed text only, and none past the field's limit.
    if (core::utf8_code_point_prefix_length(text, text.size()) != text.size()) return;
    if (standin_password_text.size() + text.size() > password_max_bytes) return;
    standin_password_text.append(text);
}

void NativeFrontendModule::Impl::standin_password_prompt_erase() {
    std::size_t end = standin_password_text.size();
    while (end > 0 && (static_cast<unsigned char>(standin_password_text[end - 1]) & 0xC0) == 0x80)
        --end;  // continuation bytes of the last code point
    standin_password_text.resize(end > 0 ? end - 1 : 0);
}

std::string NativeFrontendModule::Impl::standin_password_prompt_take() {
    return std::exchange(standin_password_text, {});
}

}  // namespace quarrion::frontend

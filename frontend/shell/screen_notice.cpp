/*
 * Keeps one line of text for a screen and logs each changed, non-empty sentence.
 */
#include "frontend/shell/screen_notice.h"

#include "core/diagnostic.h"

namespace quarrion::frontend {

void ScreenNotice::say(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    if (!text_.empty()) core::diagnostic("ui", text_);
}

}  // namespace quarrion::frontend

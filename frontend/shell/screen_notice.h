#pragma once
// A screen's notice line: the sentence its room last said under it, why a
// control did not act or what an action waits for. The room that owns the
// screen keeps it and draws it; another room asks that room to say
// something through the room's own function. Main thread only.
#include <string>

namespace quarrion::frontend {

class ScreenNotice {
public:
    // Replaces the sentence; a new one is logged under "ui" as the player
    // first reads it, so a log shows what each screen said and when.
    void say(std::string text);
    void clear() { text_.clear(); }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

}  // namespace quarrion::frontend

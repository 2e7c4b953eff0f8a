#pragma once

namespace quarrion::ui {

// White space as the markup and sheet languages count it.
inline bool is_markup_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

}  // namespace quarrion::ui

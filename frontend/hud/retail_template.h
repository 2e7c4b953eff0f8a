#pragma once
#include <span>
#include <string>
#include <string_view>

namespace quarrion::frontend {

// Fills the tokens "{0}", "{1}", ... (decimal, no leading zero) of a retail
// text template in one pass over the template: every occurrence of a token
// with an argument is replaced, a token without one stays, and inserted
// arguments are never searched again, so a player named "{1}" is shown as
// written. "{0}{1}" with "{1}" and "y" gives "{1}y".
std::string format_retail_template(std::string_view text, std::span<const std::string> arguments);

// The same fill, under the name the match result line uses.
inline std::string fill_retail_template_once(std::string_view text,
                                             std::span<const std::string> arguments) {
    return format_retail_template(text, arguments);
}

}  // namespace quarrion::frontend

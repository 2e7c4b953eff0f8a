#pragma once
#include <span>
#include <string>
#include <string_view>

namespace quarrion::frontend {

// Fills the tokens "{0}", "{1}", ... of a retail text template with the
// arguments, token by token in index order over the whole current text: every
// occurrence is replaced, a token without an argument stays, and text inserted
// for one index is searched again for the tokens of later indices.
std::string format_retail_template(std::string_view text, std::span<const std::string> arguments);

// Fills the same tokens in one pass over the template alone: text inserted
// for any token is never searched again, so arguments (such as names typed
// by players) are always shown as written.
std::string fill_retail_template_once(std::string_view text,
                                      std::span<const std::string> arguments);

}  // namespace quarrion::frontend

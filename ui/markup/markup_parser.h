#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/markup/markup_element.h"

// The markup parser: a small XHTML-like language with bare `disabled` and
// `selected` attributes, which no XML reader accepts. It builds detached
// nodes; a refusal builds nothing.
namespace quarrion::ui {

struct MarkupSheetSource {
    std::string href;  // a linked sheet, relative to the document's folder
    std::string text;  // an inline sheet
    int line = 0;      // where the link or the inline text starts
    bool is_inline = false;
};

struct ParsedMarkup {
    std::vector<std::unique_ptr<Element>> nodes;  // the body's children, or the fragment
    std::vector<MarkupAttribute> body_attributes;
    std::string title;
    std::vector<MarkupSheetSource> sheets;  // in document order
    std::size_t element_count = 0;          // every element parsed, `rml` and `body` included
    std::string error;                      // empty on success
    std::vector<std::string> ignored;       // fragments: one line per part left out
};

// A whole document: `rml`, an optional `head` and a `body`. Errors name
// `file` and the line.
ParsedMarkup parse_markup_document(std::string_view text, std::string_view file);

// Content for an element at `depth` (the body is level 2) of a document that
// may take `element_budget` more elements.
ParsedMarkup parse_markup_fragment(std::string_view text, std::size_t depth,
                                   std::size_t element_budget);

// Text made safe for markup: &, <, > and the double quote become entities.
std::string escape_markup(std::string_view text);

// Why a text past the file limit is refused, naming the line the limit
// falls on.
std::string oversize_reason(std::string_view text);

// The elements of a subtree, text nodes left out.
std::size_t count_markup_elements(const Element& node);

// Well-formed UTF-8, every invalid byte replaced by U+FFFD.
void append_valid_utf8(std::string& out, std::string_view bytes);

}  // namespace quarrion::ui

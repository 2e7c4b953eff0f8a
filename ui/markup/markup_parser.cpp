/*
 * Turns markup text into detached trees of Element nodes, either a whole document or a fragment
 * for one that exists. Parser makes a single pass with `i` and `line` as its cursor and a stack of
 * open elements that decides where the next node goes. That pass accepts a known tag in any
 * position, so a second step checks placement. A document stops at the first fault, while a
 * fragment drops unknown or misplaced elements and notes them in `ignored`; broken syntax refuses
 * both. Nodes are handed out with `parent` cleared, because the elements above them die with the
 * call.
 */
#include "ui/markup/markup_parser.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <system_error>

#include "ui/markup/markup_limits.h"
#include "ui/markup/markup_text.h"

namespace quarrion::ui {

namespace {

// The UTF-8 bytes of U+FFFD. Both the entity decoder and append_valid_utf8 emit it for input they
// cannot represent, so what they add stays well-formed.
constexpr std::string_view replacement = "\xEF\xBF\xBD";

// The colon belongs to names here, unlike in selectors, where it starts a pseudo-class. Tags and
// attributes share this set through read_name.
bool is_tag_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == ':';
}

// An empty text passes too, so callers can use this to tell layout whitespace from stray text.
bool all_space(std::string_view text) {
    return std::all_of(text.begin(), text.end(), is_markup_space);
}

// Encodes by range, with the lead byte taking the top bits and each further byte taking six.
// U+20AC (decimal 8364) falls in the three-byte range: 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C give E2
// 82 AC.
void append_code_point(std::string& out, std::uint32_t cp) {
    // Surrogates and values past U+10FFFF have no valid UTF-8 form. Zero has one, but is replaced
    // as well, so an entity cannot put a NUL into the text.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        out += replacement;
    } else if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// In document mode an unknown tag, an unknown entity or a misplaced element is an error; in
// fragment mode it is recorded and parsing goes on. The mode also decides whether head_tags are
// known and whether `<?` declarations are skipped.
enum class Mode : std::uint8_t { document, fragment };

// These tags are known in both modes. The tag tables in markup_style.cpp list them too, for the
// default display and for selectors, so a new tag has to be added in both places.
constexpr std::string_view content_tags[] = {"div",   "span",   "p",   "h1",     "h2",    "h3",
                                             "label", "button", "img", "select", "option"};
// Known in documents alone. check_content and drop_misplaced test for them again, since the pass
// itself would accept a second `head` nested in the body.
constexpr std::string_view head_tags[] = {"rml", "head", "title", "link", "style", "body"};

bool is_content_tag(std::string_view tag) {
    return std::find(std::begin(content_tags), std::end(content_tags), tag) !=
           std::end(content_tags);
}
bool is_head_tag(std::string_view tag) {
    return std::find(std::begin(head_tags), std::end(head_tags), tag) != std::end(head_tags);
}

// Good for one pass: construct it, call run once, then read `error`, or `ignored` and `count`. The
// cursor is not rewound afterwards. `text` is a view, so the source must outlive the parser.
class Parser {
public:
    // `base_depth` is the level of the element the nodes will hang under, 0 for a whole document.
    // `budget` is the number of elements this pass may create.
    Parser(std::string_view text, Mode mode, std::size_t base_depth, std::size_t budget)
        : text(text), mode(mode), base_depth(base_depth), budget(budget) {}

    // Top-level nodes, or false with `error` set.
    bool run(std::vector<std::unique_ptr<Element>>& top) {
        // An artificial parent, so that top-level nodes are appended like the others. It lives in
        // this call, which is why their `parent` is cleared before run returns.
        Element root(NodeKind::element, "#root");
        struct Open {
            Element* element;
            int line;
            bool keep;  // false: an unknown element of a fragment, dropped when closed
        };
        // The root entry stays at the bottom, so a size of 1 means that no element is open.
        std::vector<Open> stack{{&root, 0, true}};
        while (i < text.size()) {
            if (text[i] != '<') {
                const int at = line;
                std::string decoded;
                if (!read_text(decoded)) return false;
                if (!decoded.empty()) {
                    auto node = std::make_unique<Element>(NodeKind::text, "#text");
                    node->text = std::move(decoded);
                    node->source_line = at;
                    stack.back().element->append_child(std::move(node));
                }
                continue;
            }
            if (text.compare(i, 4, "<!--") == 0) {
                const std::size_t end = text.find("-->", i + 4);
                if (end == std::string_view::npos) return fail(line, "a comment is not closed");
                advance_to(end + 3);
                continue;
            }
            // Declarations are skipped only in a document and while no element is open. Elsewhere
            // `<?` reaches the opening-tag branch, where '?' is no name character and the tag is
            // refused as nameless.
            if (text.compare(i, 2, "<?") == 0 && stack.size() == 1 && mode == Mode::document) {
                const std::size_t end = text.find("?>", i + 2);
                if (end == std::string_view::npos) return fail(line, "a declaration is not closed");
                advance_to(end + 2);
                continue;
            }
            if (text.compare(i, 2, "</") == 0) {
                const int at = line;
                advance_to(i + 2);
                const std::string name = read_name();
                skip_space();
                if (i >= text.size() || text[i] != '>')
                    return fail(at, "the closing tag of " + name + " is malformed");
                advance_to(i + 1);
                if (stack.size() == 1) return fail(at, "</" + name + "> closes nothing");
                if (stack.back().element->tag != name)
                    return fail(at, "</" + name + "> closes " + stack.back().element->tag +
                                        " opened at line " + std::to_string(stack.back().line));
                // For a dropped element this destroys the node, so the stack entry is popped
                // straight after and must not be read in between.
                close(stack.back().element, stack.back().keep);
                stack.pop_back();
                continue;
            }
            // An opening tag.
            const int at = line;
            advance_to(i + 1);
            std::string name = read_name();
            if (name.empty()) return fail(at, "a tag has no name");
            bool known = is_content_tag(name) || (mode == Mode::document && is_head_tag(name));
            // In a fragment the unknown element is still parsed to its end, so that its closing
            // tag pairs up and its content goes with it when close removes it.
            if (!known) {
                if (mode == Mode::document) return fail(at, "unknown element " + name);
                ignored.push_back("markup fragment line " + std::to_string(at) +
                                  ": unknown element " + name + " left out");
            }
            auto element = std::make_unique<Element>(NodeKind::element, name);
            element->source_line = at;
            bool self_closing = false;
            if (!read_attributes(*element, self_closing, at)) return false;
            // The stack holds the root but not yet the new element, so the sum is the new
            // element's level: `rml` has 0 + 1 = 1 and `body` 0 + 2 = 2. A fragment placed under
            // the body starts at 2 + 1 = 3.
            const std::size_t depth = base_depth + stack.size();
            if (depth > markup_limits::max_depth)
                return fail(at, "elements nest deeper than " +
                                    std::to_string(markup_limits::max_depth) + " levels");
            // Elements that are dropped later count as well, so the budget limits the work of the
            // pass and not just the size of its result.
            if (++count > budget)
                return fail(at, "the document holds more than " +
                                    std::to_string(markup_limits::max_elements) + " elements");
            // Being dropped is inherited: a known element inside an unknown one is removed at its
            // own end, before its parent is.
            const bool keep = known && stack.back().keep;
            Element* raw = element.get();
            stack.back().element->append_child(std::move(element));
            if (name == "img") self_closing = true;  // never has content
            // An element without content is not pushed, so a later `</img>` meets its parent, or
            // nothing, and is refused.
            if (self_closing) {
                close(raw, keep);
                continue;
            }
            // Style content is raw: entities are not decoded and '<' opens no tag. The cursor
            // stops in front of `</style`, so the next turn of the loop handles the closing tag as
            // usual. Even an empty sheet gets its text node.
            if (name == "style") {
                const std::size_t end = text.find("</style", i);
                if (end == std::string_view::npos) return fail(at, "a style element is not closed");
                auto sheet = std::make_unique<Element>(NodeKind::text, "#text");
                sheet->source_line = line;
                append_valid_utf8(sheet->text, text.substr(i, end - i));
                raw->append_child(std::move(sheet));
                advance_to(end);
            }
            stack.push_back({raw, at, keep});
        }
        if (stack.size() > 1)
            return fail(stack.back().line,
                        "element " + stack.back().element->tag + " is not closed");
        top = std::move(root.children);
        for (auto& node : top)
            node->parent = nullptr;
        return true;
    }

    // Filled by fail as "line N: reason"; the two public parse functions put their own prefix in
    // front.
    std::string error;
    std::vector<std::string> ignored;
    // Elements created, dropped ones included, so a fragment counts its surviving nodes anew.
    std::size_t count = 0;

private:
    bool fail(int at, std::string reason) {
        error = "line " + std::to_string(at) + ": " + std::move(reason);
        return false;
    }

    // Keeps `line` in step with `i` by counting the newlines passed over; `to` must lie between
    // `i` and the end of the text. Code that moves `i` directly either steps over characters that
    // cannot be newlines or counts them itself.
    void advance_to(std::size_t to) {
        line += static_cast<int>(std::count(text.begin() + static_cast<long>(i),
                                            text.begin() + static_cast<long>(to), '\n'));
        i = to;
    }

    void skip_space() {
        while (i < text.size() && is_markup_space(text[i])) {
            if (text[i] == '\n') ++line;
            ++i;
        }
    }

    std::string read_name() {
        const std::size_t start = i;
        while (i < text.size() && is_tag_name_char(text[i]))
            ++i;
        return std::string(text.substr(start, i - start));
    }

    // Drops an unknown element of a fragment once it is complete.
    void close(Element* element, bool keep) {
        if (keep) return;
        Element* parent = element->parent;
        if (parent == nullptr) return;
        // The parent's list owns the node, so erasing the entry frees the element with its subtree
        // and leaves `element` dangling.
        std::erase_if(parent->children,
                      [&](const std::unique_ptr<Element>& c) { return c.get() == element; });
    }

    // Decodes the raw text up to `end`: entities and invalid UTF-8.
    bool decode(std::string_view raw, int at, std::string& out) {
        // Copies the run up to the next '&', resolves the entity, and repeats. Messages use `at`,
        // the line where the text or attribute began, even if the entity stands further down.
        std::size_t j = 0;
        while (j < raw.size()) {
            const std::size_t amp = raw.find('&', j);
            append_valid_utf8(out, raw.substr(j, amp == std::string_view::npos ? amp : amp - j));
            if (amp == std::string_view::npos) break;
            const std::size_t semi = raw.find(';', amp);
            // A name may have up to 15 characters, as the distance of 16 includes the '&'. This
            // keeps a bare '&' from pairing with a distant ';'. The empty view matches no branch
            // below and ends as unknown.
            const std::string_view entity = semi == std::string_view::npos || semi - amp > 16
                                                ? std::string_view{}
                                                : raw.substr(amp + 1, semi - amp - 1);
            bool ok = true;
            if (entity == "amp")
                out += '&';
            else if (entity == "lt")
                out += '<';
            else if (entity == "gt")
                out += '>';
            else if (entity == "quot")
                out += '"';
            else if (entity.size() >= 2 && entity.front() == '#') {
                std::uint32_t cp = 0;
                // Decimal digits must fill the rest of the entity: `&#65;` gives 'A', while
                // `&#x41;` fails at the 'x' and counts as unknown.
                const auto [end, e] =
                    std::from_chars(entity.data() + 1, entity.data() + entity.size(), cp);
                ok = e == std::errc() && end == entity.data() + entity.size();
                // A number too large for 32 bits is still a well-formed reference if it is all
                // digits, so `&#99999999999;` gives U+FFFD and not an unknown entity.
                if (e == std::errc::result_out_of_range &&
                    std::all_of(entity.begin() + 1, entity.end(),
                                [](char c) { return c >= '0' && c <= '9'; })) {
                    ok = true;
                    cp = 0x110000;  // beyond Unicode: drawn as U+FFFD
                }
                if (ok) append_code_point(out, cp);
            } else {
                ok = false;
            }
            if (!ok) {
                if (mode == Mode::document)
                    return fail(at,
                                "unknown entity &" +
                                    std::string(raw.substr(
                                        amp + 1, std::min<std::size_t>(12, raw.size() - amp - 1))));
                ignored.push_back("markup fragment line " + std::to_string(at) +
                                  ": an unknown entity is kept as text");
                // Just the '&' is consumed here; what follows is read again as ordinary text, so
                // `&foo;` comes out unchanged.
                out += '&';
                j = amp + 1;
                continue;
            }
            j = semi + 1;
        }
        return true;
    }

    bool read_text(std::string& out) {
        const std::size_t end = std::min(text.find('<', i), text.size());
        const int at = line;
        const std::string_view raw = text.substr(i, end - i);
        advance_to(end);
        return decode(raw, at, out);
    }

    bool read_attributes(Element& element, bool& self_closing, int at) {
        while (true) {
            skip_space();
            if (i >= text.size()) return fail(at, "the tag of " + element.tag + " is not closed");
            if (text[i] == '>') {
                ++i;
                return true;
            }
            if (text.compare(i, 2, "/>") == 0) {
                i += 2;
                self_closing = true;
                return true;
            }
            const int attribute_line = line;
            std::string name = read_name();
            if (name.empty())
                return fail(attribute_line,
                            "the tag of " + element.tag + " holds an unexpected character");
            skip_space();
            std::string value;
            if (i < text.size() && text[i] == '=') {
                ++i;
                skip_space();
                if (i >= text.size() || (text[i] != '"' && text[i] != '\''))
                    return fail(attribute_line, "attribute " + name + " has no quoted value");
                const char quote = text[i];
                const std::size_t end = text.find(quote, i + 1);
                if (end == std::string_view::npos)
                    return fail(attribute_line,
                                "the value of attribute " + name + " is not closed");
                const std::string_view raw = text.substr(i + 1, end - i - 1);
                // The raw value is tested before decoding, so `&lt;` passes. A forgotten closing
                // quote often shows up here, when the value runs on into the next tag.
                if (raw.find('<') != std::string_view::npos)
                    return fail(attribute_line, "the value of attribute " + name + " holds a '<'");
                if (!decode(raw, attribute_line, value)) return false;
                advance_to(end + 1);
            } else if (name != "disabled" && name != "selected") {
                return fail(attribute_line, "attribute " + name + " has no value");
            }
            // A bare `disabled` or `selected` arrives with an empty value; other bare names were
            // refused above.
            element.set_attribute(name, value);
        }
    }

    std::string_view text;
    Mode mode;
    std::size_t base_depth;
    std::size_t budget;
    std::size_t i = 0;
    int line = 1;
};

// Options belong in selects and selects hold options only.
bool check_content(const Element& e, Mode mode, std::vector<std::string>& ignored,
                   std::string& error) {
    for (const auto& child : e.children) {
        if (child->is_text()) {
            if (e.tag == "select" && !all_space(child->text)) {
                error = "line " + std::to_string(child->source_line) + ": a select holds text";
                return false;
            }
            continue;
        }
        // The comparison is true in both bad cases, an option outside a select and another element
        // inside one. An option in a select gives true != true, a div in a div false != false, and
        // both pass.
        const bool misplaced =
            is_head_tag(child->tag) || (child->tag == "option") != (e.tag == "select");
        if (misplaced) {
            const std::string reason = "line " + std::to_string(child->source_line) + ": element " +
                                       child->tag + " is out of place";
            if (mode == Mode::document) {
                error = reason;
                return false;
            }
            ignored.push_back("markup fragment " + reason);
        }
        if (!check_content(*child, mode, ignored, error)) return false;
    }
    return true;
}

// Applies the placement test of check_content and removes what fails it; text in a select goes
// too, blank or not. Children are removed before the descent, so dropped subtrees are not walked.
void drop_misplaced(Element& e) {
    std::erase_if(e.children, [&](const std::unique_ptr<Element>& c) {
        return !c->is_text() &&
               (is_head_tag(c->tag) || (c->tag == "option") != (e.tag == "select"));
    });
    std::erase_if(e.children, [&](const std::unique_ptr<Element>& c) {
        return c->is_text() && e.tag == "select";
    });
    for (auto& c : e.children)
        drop_misplaced(*c);
}

std::string text_of(const Element& e) {
    std::string out;
    for (const auto& c : e.children)
        out += c->is_text() ? c->text : text_of(*c);
    return out;
}

}  // namespace

std::string oversize_reason(std::string_view text) {
    const std::string_view kept = text.substr(0, markup_limits::max_file_bytes);
    const auto line = 1 + std::count(kept.begin(), kept.end(), '\n');
    return "line " + std::to_string(line) + ": the file is larger than " +
           std::to_string(markup_limits::max_file_bytes) + " bytes";
}

std::size_t count_markup_elements(const Element& node) {
    std::size_t n = node.is_text() ? 0 : 1;
    for (const auto& c : node.children)
        n += count_markup_elements(*c);
    return n;
}

// Each lead byte fixes the sequence length and the smallest code point that needs that length; the
// sequence is copied unchanged if it passes the checks.
void append_valid_utf8(std::string& out, std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t k = 0;
    while (k < n) {
        const unsigned char c = p[k];
        std::size_t length = 0;
        std::uint32_t minimum = 0;
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++k;
            continue;
        }
        // 0xC0 and 0xC1 could only begin overlong forms of ASCII, and leads above 0xF4 only values
        // past U+10FFFF. They keep length 0 and fail, as do stray continuation bytes.
        if (c >= 0xC2 && c <= 0xDF)
            length = 2, minimum = 0x80;
        else if (c >= 0xE0 && c <= 0xEF)
            length = 3, minimum = 0x800;
        else if (c >= 0xF0 && c <= 0xF4)
            length = 4, minimum = 0x10000;
        // Decided before the loop, so a sequence cut off by the end of the input is refused
        // without reading past it.
        bool ok = length != 0 && k + length <= n;
        std::uint32_t cp = length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t m = 1; ok && m < length; ++m) {
            ok = (p[k + m] & 0xC0) == 0x80;
            cp = (cp << 6) | (p[k + m] & 0x3F);
        }
        // `minimum` catches overlong forms: E0 80 80 has the shape of three bytes but decodes to
        // 0, below 0x800.
        ok = ok && cp >= minimum && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (ok) {
            out.append(bytes.substr(k, length));
            k += length;
        } else {
            // Skipping a single byte lets valid text right behind a broken sequence survive: E2 82
            // 41 becomes two U+FFFD and then 'A'.
            out += replacement;
            ++k;
        }
    }
}

// Works in one pass over the source, so the '&' of an entity just written is not escaped again.
// Apostrophes pass unchanged, so an attribute value made this way belongs in double quotes.
std::string escape_markup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

ParsedMarkup parse_markup_document(std::string_view text, std::string_view file) {
    ParsedMarkup result;
    const std::string prefix = "cannot load markup document " + std::string(file) + ": ";
    if (text.size() > markup_limits::max_file_bytes) {
        result.error = prefix + oversize_reason(text) + ".";
        return result;
    }
    Parser parser(text, Mode::document, 0, markup_limits::max_elements);
    std::vector<std::unique_ptr<Element>> top;
    // Sheets are gathered before the body is checked, so a late refusal has to clear them. `title`
    // may remain set, so success is judged by `error`. The result is moved out, which makes this
    // usable only in a return.
    auto fail = [&](const std::string& reason) {
        result.error = prefix + reason + ".";
        result.nodes.clear();
        result.sheets.clear();
        return std::move(result);
    };
    if (!parser.run(top)) return fail(parser.error);
    Element* rml = nullptr;
    for (const auto& node : top) {
        if (node->is_text()) {
            if (!all_space(node->text))
                return fail("line " + std::to_string(node->source_line) +
                            ": text stands outside the rml element");
        } else if (node->tag != "rml" || rml != nullptr) {
            return fail("line " + std::to_string(node->source_line) + ": element " + node->tag +
                        " stands outside the rml element");
        } else {
            rml = node.get();
        }
    }
    if (rml == nullptr) return fail("line 1: the document has no rml element");
    Element* body = nullptr;
    bool head_seen = false;
    for (const auto& node : rml->children) {
        const std::string where = "line " + std::to_string(node->source_line) + ": ";
        if (node->is_text()) {
            if (!all_space(node->text)) return fail(where + "text stands outside the body");
            continue;
        }
        // A second head, or one behind the body, fails this test and ends in the last branch as
        // out of place.
        if (node->tag == "head" && !head_seen && body == nullptr) {
            head_seen = true;
            for (const auto& h : node->children) {
                const std::string at = "line " + std::to_string(h->source_line) + ": ";
                if (h->is_text()) {
                    if (!all_space(h->text)) return fail(at + "text stands in the head");
                } else if (h->tag == "title") {
                    result.title = text_of(*h);
                } else if (h->tag == "link") {
                    if (!h->children.empty()) return fail(at + "a link element has content");
                    if (!h->has_attribute("href")) return fail(at + "a link element has no href");
                    if (result.sheets.size() == markup_limits::max_sheets)
                        return fail(at + "the document names too many style sheets");
                    result.sheets.push_back({h->get_attribute("href"), {}, h->source_line, false});
                } else if (h->tag == "style") {
                    if (result.sheets.size() == markup_limits::max_sheets)
                        return fail(at + "the document names too many style sheets");
                    MarkupSheetSource s;
                    s.is_inline = true;
                    s.line = h->source_line;
                    // A self-closing style has no child; otherwise run gave it one text node. That
                    // node's line is where the sheet's text begins, which suits the `first_line`
                    // of StyleSheet::parse.
                    if (!h->children.empty()) {
                        s.text = h->children.front()->text;
                        s.line = h->children.front()->source_line;
                    }
                    result.sheets.push_back(std::move(s));
                } else {
                    return fail(at + "element " + h->tag + " is out of place in the head");
                }
            }
        } else if (node->tag == "body" && body == nullptr) {
            body = node.get();
        } else {
            return fail(where + "element " + node->tag + " is out of place");
        }
    }
    if (body == nullptr) return fail("line 1: the document has no body");
    std::string error;
    if (!check_content(*body, Mode::document, result.ignored, error)) return fail(error);
    result.element_count = parser.count;
    result.body_attributes = body->attributes;
    // The children are moved out because `body` dies with `top` on return, and their `parent`
    // would otherwise point to it.
    result.nodes = std::move(body->children);
    for (auto& node : result.nodes)
        node->parent = nullptr;
    return result;
}

ParsedMarkup parse_markup_fragment(std::string_view text, std::size_t depth,
                                   std::size_t element_budget) {
    ParsedMarkup result;
    if (text.size() > markup_limits::max_file_bytes) {
        result.error = "markup fragment is larger than " +
                       std::to_string(markup_limits::max_file_bytes) + " bytes";
        return result;
    }
    Parser parser(text, Mode::fragment, depth, element_budget);
    if (!parser.run(result.nodes)) {
        result.error = "markup fragment refused: " + parser.error;
        result.nodes.clear();
        return result;
    }
    result.ignored = std::move(parser.ignored);
    // A temporary parent brings the top level under the same placement rules: an option there is
    // misplaced, because the holder is not a select.
    Element holder(NodeKind::element, "div");
    for (auto& n : result.nodes)
        holder.append_child(std::move(n));
    std::string error;
    // Called for its notes. It has to run before drop_misplaced, while the misplaced elements are
    // still there to be reported.
    check_content(holder, Mode::fragment, result.ignored, error);
    drop_misplaced(holder);
    result.nodes = std::move(holder.children);
    for (auto& node : result.nodes) {
        node->parent = nullptr;
        result.element_count += count_markup_elements(*node);
    }
    return result;
}

}  // namespace quarrion::ui

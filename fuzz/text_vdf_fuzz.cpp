// Feeds arbitrary text to the text VDF reader and, when it parses, to both
// editors: every offset must lie inside the text, an edit must never read or
// write outside it, and a successful edit must leave a tree that a fresh
// parse of the new text reproduces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "updater/steam/text_vdf.h"

namespace {

using quarrion::updater::TextVdfDocument;
using quarrion::updater::TextVdfNode;

void check_offsets(const std::vector<TextVdfNode>& nodes, std::size_t size) {
    for (const TextVdfNode& node : nodes) {
        if (node.key_offset >= node.value_offset || node.value_offset >= node.end_offset ||
            node.end_offset > size)
            std::abort();
        if (node.is_object && node.end_offset != node.close_offset + 1) std::abort();
        check_offsets(node.children, size);
    }
}

bool same_shape(const std::vector<TextVdfNode>& a, const std::vector<TextVdfNode>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].key != b[i].key || a[i].is_object != b[i].is_object || a[i].value != b[i].value ||
            a[i].key_offset != b[i].key_offset || a[i].end_offset != b[i].end_offset ||
            !same_shape(a[i].children, b[i].children))
            return false;
    }
    return true;
}

// A key path along the first children of the tree, as deep as the input says.
std::vector<std::string> first_path(const TextVdfDocument& document, std::size_t depth) {
    std::vector<std::string> path;
    const std::vector<TextVdfNode>* list = &document.nodes;
    while (path.size() < depth && !list->empty()) {
        path.push_back(list->front().key);
        list = &list->front().children;
    }
    return path;
}

void check_edit(const TextVdfDocument& document, bool ok) {
    check_offsets(document.nodes, document.text.size());
    if (!ok) return;
    std::string error;
    const std::optional<TextVdfDocument> fresh = TextVdfDocument::parse(document.text, error);
    if (!fresh || !same_shape(fresh->nodes, document.nodes)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const std::optional<TextVdfDocument> document = TextVdfDocument::parse(text, error);
    if (!document) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (document->text != text) std::abort();
    check_offsets(document->nodes, text.size());

    const std::size_t depth = size == 0 ? 1 : 1 + data[0] % 4;
    std::vector<std::string> path = first_path(*document, depth);

    TextVdfDocument edited = *document;
    check_edit(edited, edited.remove(path, error));

    edited = *document;
    check_edit(edited, edited.set_string(path, "new \"value\"\n", error));

    path.push_back("added");
    edited = *document;
    check_edit(edited, edited.set_string(path, "v", error));
    return 0;
}

/*
 * Gets a password either out of an endpoint text or from typed input, with the same limits on
 * both: 64 bytes and no control bytes. Splitting depends only on its argument, while the prompt
 * model edits one buffer in place between open and submit or close, and refuses edits while
 * closed.
 */
#include "frontend/match/server_password_prompt.h"

#include <algorithm>
#include <optional>

namespace quarrion::frontend {

namespace {

constexpr std::string_view password_marker = "?password=";
constexpr std::size_t max_password_bytes = 64;

std::optional<int> hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

bool is_control(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F;
}

// Undoes percent-encoding and gives nothing for a broken escape or a control byte, whether raw or
// escaped. For example "a%20b" becomes "a b": the digits give 2 * 16 + 0 = 32, and i skips past
// them.
std::optional<std::string> decoded(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(value[i]);
        if (value[i] == '%') {
            if (i + 2 >= value.size()) return std::nullopt;  // fewer than two digits
            const auto high = hex_digit(value[i + 1]);
            const auto low = hex_digit(value[i + 2]);
            if (!high || !low) return std::nullopt;
            byte = static_cast<unsigned char>(*high * 16 + *low);
            i += 2;
        }
        if (is_control(byte)) return std::nullopt;
        out.push_back(static_cast<char>(byte));
    }
    // The limit counts decoded bytes: 64 of them may take 192 characters when each is escaped.
    if (out.size() > max_password_bytes) return std::nullopt;
    return out;
}

}  // namespace

EndpointPassword split_endpoint_password(std::string_view text) {
    EndpointPassword whole{std::string(text), {}};
    if (text.size() < password_marker.size()) return whole;
    const std::size_t at = text.find(password_marker);
    if (at == std::string_view::npos) return whole;
    std::string_view value = text.substr(at + password_marker.size());
    // Trailing blanks go before decoding, so a password that ends in a space has to write it as
    // %20.
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r' ||
                              value.back() == '\n'))
        value.remove_suffix(1);
    if (value.empty()) return whole;
    std::optional<std::string> password = decoded(value);
    if (!password) return whole;
    return {std::string(text.substr(0, at)), std::move(*password)};
}

void ServerPasswordPromptModel::wipe() {
    // Zero first: after clear the range would be empty and the fill would touch nothing.
    std::fill(entered_text_.begin(), entered_text_.end(), '\0');
    entered_text_.clear();
}

void ServerPasswordPromptModel::open(bool wrong_password) {
    wipe();
    entered_text_.reserve(max_bytes);
    open_ = true;
    wrong_password_ = wrong_password;
}

void ServerPasswordPromptModel::close() {
    wipe();
    open_ = false;
    wrong_password_ = false;
}

std::string ServerPasswordPromptModel::masked() const {
    const auto count = std::count_if(entered_text_.begin(), entered_text_.end(), [](char c) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so the two bytes C3 A9
        // count as one.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    });
    return std::string(static_cast<std::size_t>(count), '*');
}

bool ServerPasswordPromptModel::append_text(std::string_view text) {
    if (!open_ || text.empty() || entered_text_.size() + text.size() > max_bytes) return false;
    if (std::any_of(text.begin(), text.end(),
                    [](char c) { return is_control(static_cast<unsigned char>(c)); }))
        return false;
    if (entered_text_.capacity() < max_bytes) {
        // Keep every byte in one buffer: move what is there, zeroing the old one.
        std::string grown;
        grown.reserve(max_bytes);
        grown.assign(entered_text_);
        wipe();
        entered_text_.swap(grown);
    }
    entered_text_.append(text);
    return true;
}

bool ServerPasswordPromptModel::erase_character() {
    if (!open_ || entered_text_.empty()) return false;
    // Removes a whole code point from the end: for C3 A9 the loop drops A9, and the lines after it
    // drop C3.
    while (!entered_text_.empty() &&
           (static_cast<unsigned char>(entered_text_.back()) & 0xC0) == 0x80) {
        entered_text_.back() = '\0';
        entered_text_.pop_back();
    }
    // Reached when only continuation bytes were held; back() on an empty string would be
    // undefined.
    if (entered_text_.empty()) return true;
    entered_text_.back() = '\0';
    entered_text_.pop_back();
    return true;
}

std::optional<std::string> ServerPasswordPromptModel::submit() {
    if (!open_ || entered_text_.empty()) return std::nullopt;
    // Copied before the wipe, which empties the model's own buffer.
    std::string password(entered_text_);
    wipe();
    open_ = false;
    return password;
}

}  // namespace quarrion::frontend

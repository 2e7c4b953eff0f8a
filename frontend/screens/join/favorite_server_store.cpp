/*
 * Keeps a set of server identifiers in a text file, one to a line. valid_identifier() is the
 * common gate: load() skips lines that fail it, save() leaves such entries out and change()
 * refuses to add them. The caller owns the set, while the store holds only the path and the last
 * error, which load(), save() and change() each clear at the start. change() edits the set first,
 * saves it whole and undoes the edit if the save fails.
 */
#include "frontend/screens/join/favorite_server_store.h"

#include <system_error>

#include "updater/file_util.h"

namespace quarrion::frontend {

namespace {

constexpr std::size_t min_identifier_bytes = 7;
constexpr std::size_t max_identifier_bytes = 320;
constexpr std::string_view scheme = "zhq://";

// Dropping '\r' lets a file with CRLF line ends load; '\n' is not listed because load() has
// already split on it.
std::string_view trimmed(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

// Leading zeros are allowed; the value may never pass 65535 on the way.
bool valid_port(std::string_view text) {
    if (text.empty()) return false;
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Testing after each digit keeps a long run of digits from overflowing: value is at most
        // 65535 before a step, so it reaches 655359 at most. "00080" passes as 80, "65536" fails
        // at its last digit.
        if (value > 65535) return false;
    }
    return value >= 1;
}

}  // namespace

bool FavoriteServerStore::valid_identifier(std::string_view text) {
    if (text.size() < min_identifier_bytes || text.size() > max_identifier_bytes) return false;
    // The scheme is the identifier's own spelling, lower case only: the
    // endpoint parser is the one that forgives a typed "ZHQ://".
    if (!text.starts_with(scheme)) return false;
    const std::string_view rest = text.substr(scheme.size());
    // Splits at the last colon. The host loop does not accept ':', so "a:1:2" fails on its host
    // part "a:1"; a colon at 0 means an empty host.
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    for (const char c : rest.substr(0, colon)) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!ok) return false;
    }
    return valid_port(rest.substr(colon + 1));
}

FavoriteServerSet FavoriteServerStore::load() {
    error.clear();
    FavoriteServerSet favorites;
    std::error_code status;
    // A file that does not exist yet gives an empty set with error still empty.
    if (!std::filesystem::exists(file, status)) return favorites;
    const auto size = std::filesystem::file_size(file, status);
    if (status || size > max_file_bytes) {
        error = "cannot load favourite servers: " + updater::path_to_utf8(file) +
                " is not a readable file of at most 256 KiB";
        return favorites;
    }
    const std::optional<std::string> text = updater::read_text_file(file, error);
    if (!text) {
        error = "cannot load favourite servers: " + error;
        return favorites;
    }
    std::string_view rest = *text;
    // The limit counts distinct identifiers, since the set absorbs repeated lines; comments and
    // invalid lines do not count either.
    while (!rest.empty() && favorites.size() < max_entries) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = trimmed(rest.substr(0, end));
        // A last line without a line feed is still read: end is npos, the substr above takes all
        // that is left, and rest becomes empty to end the loop.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (line.empty() || line.front() == '#' || !valid_identifier(line)) continue;
        favorites.emplace(line);
    }
    return favorites;
}

bool FavoriteServerStore::save(const FavoriteServerSet& favorites) {
    error.clear();
    // The heading starts with '#', so load() skips it. A full set of 512 entries of 320 bytes plus
    // line feeds comes to 164352 bytes, well within the 256 KiB that load() accepts.
    std::string text = "# Quarrion favourite servers v1\n";
    for (const std::string& identifier : favorites) {
        // Only what load() takes back is written: an invalid entry would be
        // dropped at the next load anyway, and one with a line break would
        // add a line of its own.
        if (!valid_identifier(identifier)) continue;
        text += identifier;
        text += '\n';
    }
    std::string write_error;
    if (updater::write_file_atomic(file, text, write_error)) return true;
    error = "cannot save favourite servers: " + write_error;
    return false;
}

FavoriteChange FavoriteServerStore::change(FavoriteServerSet& favorites,
                                           std::string_view identifier, bool favourite) {
    error.clear();
    const auto found = favorites.find(identifier);
    if (!favourite) {
        if (found == favorites.end()) return FavoriteChange::unchanged;
        // The copy is needed because erase() destroys the element, and a failed save has to put it
        // back. identifier may itself be a view of that element, so it is not used after the
        // erase.
        const std::string removed = *found;
        favorites.erase(found);
        if (save(favorites)) return FavoriteChange::saved;
        favorites.insert(removed);
        return FavoriteChange::not_saved;
    }
    if (found != favorites.end()) return FavoriteChange::unchanged;
    if (!valid_identifier(identifier)) {
        error = "cannot add a favourite server: not a server identifier";
        return FavoriteChange::invalid;
    }
    if (favorites.size() >= max_entries) {
        error = "cannot add a favourite server: the list keeps at most " +
                std::to_string(max_entries) + " servers";
        return FavoriteChange::full;
    }
    // Saving does not alter the set, so the iterator is still good for taking the entry out again
    // if the save fails.
    const auto added = favorites.emplace(identifier).first;
    if (save(favorites)) return FavoriteChange::saved;
    favorites.erase(added);
    return FavoriteChange::not_saved;
}

}  // namespace quarrion::frontend

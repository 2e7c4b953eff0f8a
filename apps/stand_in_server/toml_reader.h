#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarrion::stand_in {

// One value of the TOML subset the server's configuration uses: basic
// strings, integers, floats, booleans and arrays of strings.
using TomlValue = std::variant<std::string, std::int64_t, double, bool, std::vector<std::string>>;

// Keys as "section.key" ("key" before any section header), in file order.
struct TomlDocument {
    std::map<std::string, TomlValue> values;

    const TomlValue* find(const std::string& key) const;
};

// Reads the text strictly: a line it cannot read, a key given twice or a
// file of more than 1 MiB is refused with one sentence in `error` naming the
// line.
std::optional<TomlDocument> parse_toml(std::string_view text, std::string& error);

}  // namespace quarrion::stand_in

/*
 * Reads the generator's tab-separated input from the source tree and hands it out whole, by
 * category or as a short landscape list. Each call reads the file anew and returns its own copies.
 */
#pragma once
// The generator's input rows (scripts/ugc_prefabs/prefabs.txt), read by the
// tests that need real prefab names.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "tests/support/source_tree.h"

namespace quarrion::frontend::ugc_test {

struct PrefabRow {
    std::string name;
    std::string category;
    std::string size_key;
    std::string display_name;
};

inline std::vector<PrefabRow> prefab_rows() {
    std::ifstream in(quarrion::testing::source_dir().string() + "/scripts/ugc_prefabs/prefabs.txt");
    // EXPECT is used because ASSERT cannot return from a function with a result; an unreadable
    // file gives an empty list.
    EXPECT_TRUE(in) << "the generator's rows cannot be read";
    std::vector<PrefabRow> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line.front() == '#') continue;
        PrefabRow row;
        std::size_t start = 0;
        std::string* fields[] = {&row.name, &row.category, &row.size_key};
        for (std::string* field : fields) {
            // The first three fields each end at a tab, and start moves just past it.
            const std::size_t tab = line.find('\t', start);
            *field = line.substr(start, tab - start);
            start = tab + 1;
        }
        // For a, b, c and "Hi", start is 6 and the size 10, so two characters are taken from index
        // 7.
        row.display_name = line.substr(start + 1, line.size() - start - 2);  // unquoted
        rows.push_back(std::move(row));
    }
    return rows;
}

// The names of one category, in file order.
inline std::vector<std::string> prefab_names_of(const std::string& category) {
    std::vector<std::string> names;
    for (const PrefabRow& row : prefab_rows())
        if (row.category == category) names.push_back(row.name);
    return names;
}

// The first `count` landscape prefabs.
inline std::vector<std::string> landscape_names(std::size_t count) {
    std::vector<std::string> names = prefab_names_of("landscape");
    // Without the min, a large count would pad the list with empty names.
    names.resize(std::min(count, names.size()));
    return names;
}

}  // namespace quarrion::frontend::ugc_test

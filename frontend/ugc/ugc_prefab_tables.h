#pragma once
// The generated prefab tables behind ugc_prefab_names.cpp: every array is
// sorted by hash without repeats, and the six category arrays together hold
// exactly the hashes of `metadata`.
#include <cstdint>
#include <string_view>

namespace quarrion::frontend::ugc_prefab_tables {

struct PrefabMetadata {
    std::uint32_t name_hash = 0;
    std::string_view display_name;
    std::string_view size_key;
};

extern const PrefabMetadata metadata[448];
extern const std::uint32_t landscape[168];
extern const std::uint32_t buildings[108];
extern const std::uint32_t nature[47];
extern const std::uint32_t props[70];
extern const std::uint32_t roads[30];
extern const std::uint32_t signs[25];

}  // namespace quarrion::frontend::ugc_prefab_tables

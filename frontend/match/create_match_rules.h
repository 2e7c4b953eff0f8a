#pragma once
// The catalogue of the rules a hosted match may override, in the create-match
// screen's order.
#include <span>
#include <string_view>

namespace quarrion::frontend {

struct CreateMatchRuleDefinition {
    std::string_view category;  // "GENERAL", "CLASSES", "WEAPONS", "EQUIPMENT" or a mode key
    std::string_view key;       // unique in the catalogue
    std::string_view default_value;
};

// The 98 rules; constant for the life of the program.
std::span<const CreateMatchRuleDefinition> retail_create_match_rules();

}  // namespace quarrion::frontend

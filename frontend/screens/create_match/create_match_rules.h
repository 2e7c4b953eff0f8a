#pragma once
// The catalogue of the rules a hosted match may override, in the create-match
// screen's order: each rule's category, default, allowed values, the rulesets
// it exists in and the classes it needs.
#include <span>
#include <string_view>

namespace quarrion::frontend {

struct CreateMatchRuleDefinition {
    std::string_view category;  // "GENERAL", "CLASSES", "WEAPONS", "EQUIPMENT" or a mode key
    std::string_view key;       // unique in the catalogue
    std::string_view default_value;
    std::span<const std::string_view> values;  // display order
    bool standard = false;                     // exists in modes of the standard ruleset
    bool classic = false;
    bool corvella = false;
    std::span<const std::string_view> dependencies;  // class rule keys; one "ON" enables it
};

// The 98 rules; constant for the life of the program.
std::span<const CreateMatchRuleDefinition> retail_create_match_rules();

// The rule with that key, or null.
const CreateMatchRuleDefinition* find_create_match_rule(std::string_view key);

// The position of value in values, 0 when it is not there.
std::size_t index_of(std::span<const std::string_view> values, std::string_view value);

// Two values exactly, "ON" and "OFF" among them: the rules page shows a check box.
bool is_on_off_rule(const CreateMatchRuleDefinition& rule);

}  // namespace quarrion::frontend

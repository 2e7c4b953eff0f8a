/*
 * Builds the fixed catalogue of create-match rules at compile time and answers lookups into it.
 * Compact seed rows name their choice list, availability and class dependencies by enum;
 * build_catalogue passes each row through definition_of, which turns those enums into spans and
 * three mode flags, and then appends the bomb fuse rule. The spans and pointers handed out refer
 * to constant arrays with static storage, so they stay valid for the whole run and need no setup
 * call. Choices are plain text and their order in a list matters, since index_of translates a
 * choice into its position.
 */
#include "frontend/screens/create_match/create_match_rules.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace quarrion::frontend {
namespace {

using Text = std::string_view;

// OFF comes first, so index_of gives 0 for "OFF", 1 for "ON" and also 0, the same as OFF, for text
// it doesn't know.
constexpr std::array<Text, 2> on_off{"OFF", "ON"};
// Entry i reads 5 * i, so the respawn default "10" sits at index 2. Zero is a plain "0" here, not
// "OFF" as in some lists below.
constexpr std::array<Text, 13> zero_to_sixty_by_five{"0",  "5",  "10", "15", "20", "25", "30",
                                                     "35", "40", "45", "50", "55", "60"};
// Without the zero the positions shift by one against the list above: entry i reads 5 * (i + 1),
// and "15" is index 2 here but 3 there. An index is therefore meaningful only together with its
// own list.
constexpr std::array<Text, 12> five_to_sixty_by_five{"5",  "10", "15", "20", "25", "30",
                                                     "35", "40", "45", "50", "55", "60"};
// Entry i reads 10 + 5 * i; the crate default "25" is index 3.
constexpr std::array<Text, 11> ten_to_sixty_by_five{"10", "15", "20", "25", "30", "35",
                                                    "40", "45", "50", "55", "60"};
constexpr std::array<Text, 10> one_to_ten_choices{"1", "2", "3", "4", "5",
                                                  "6", "7", "8", "9", "10"};
// Entry i reads 10 * (i + 1); the diamond lifetime default "60" is the last one, index 5.
constexpr std::array<Text, 6> ten_to_sixty_by_ten{"10", "20", "30", "40", "50", "60"};
// The steps widen: by 5 up to 50, by 10 up to 100, then straight to 200. A position can't be
// computed from the number and has to be searched for; the team score default "200" is index 16.
constexpr std::array<Text, 17> score_targets{"OFF", "5",  "10", "15", "20", "25", "30",  "35", "40",
                                             "45",  "50", "60", "70", "80", "90", "100", "200"};
// Uneven steps again, with "OFF" at index 0; the default "30" is index 5.
constexpr std::array<Text, 11> occupation_score_targets{"OFF", "3",  "6",  "9",  "15", "30",
                                                        "45",  "60", "75", "90", "150"};
// Starts at 2, so a single active base can't be chosen for the rule that uses this list; its
// default "5" is index 3.
constexpr std::array<Text, 4> two_to_five_choices{"2", "3", "4", "5"};
constexpr std::array<Text, 5> one_to_five_choices{"1", "2", "3", "4", "5"};
constexpr std::array<Text, 3> one_to_three_choices{"1", "2", "3"};
// Differs from percentages by the extra "150%", which moves "200%" to index 3 here against index 2
// there. "100%" is index 1 in both.
constexpr std::array<Text, 4> character_speeds{"50%", "100%", "150%", "200%"};
constexpr std::array<Text, 3> percentages{"50%", "100%", "200%"};
// Steps of 30 up to 120, then of 60 up to 600; the default "240" is index 5.
constexpr std::array<Text, 12> large_intervals{"30",  "60",  "90",  "120", "180", "240",
                                               "300", "360", "420", "480", "540", "600"};
// With "OFF" in slot 0, entry i from 1 on reads 10 * i, so the default "30" is index 3.
constexpr std::array<Text, 13> build_lengths{"OFF", "10", "20", "30",  "40",  "50", "60",
                                             "70",  "80", "90", "100", "110", "120"};
// build_catalogue passes this list directly to the bomb fuse rule, whose default "10" is index 1.
constexpr std::array<Text, 4> bomb_fuses{"5", "10", "15", "20"};
// "OFF" stands in the place of zero, so each index equals the number shown; the default "3" is
// index 3.
constexpr std::array<Text, 4> spawn_protection_choices{"OFF", "1", "2", "3"};

// Ids that let a seed row name its choice list in one small value. The enumerators share their
// spelling with the arrays above, but the enum is scoped, so Values::on_off is the id and a bare
// on_off is the array. values_for ties the two together.
enum class Values : std::uint8_t {
    on_off = 0,
    zero_to_sixty_by_five,
    five_to_sixty_by_five,
    ten_to_sixty_by_five,
    one_to_ten_choices,
    ten_to_sixty_by_ten,
    score_targets,
    occupation_score_targets,
    two_to_five_choices,
    one_to_five_choices,
    one_to_three_choices,
    character_speeds,
    percentages,
    large_intervals,
    build_lengths,
    bomb_fuses,
    spawn_protection_choices
};

// Maps an id to a view of its array, without copying the texts. The arrays live at namespace
// scope, so the returned span outlives the call and can be stored in the catalogue. A new
// enumerator needs its own case here.
constexpr std::span<const Text> values_for(Values id) {
    switch (id) {
        case Values::zero_to_sixty_by_five:
            return zero_to_sixty_by_five;
        case Values::five_to_sixty_by_five:
            return five_to_sixty_by_five;
        case Values::ten_to_sixty_by_five:
            return ten_to_sixty_by_five;
        case Values::one_to_ten_choices:
            return one_to_ten_choices;
        case Values::ten_to_sixty_by_ten:
            return ten_to_sixty_by_ten;
        case Values::score_targets:
            return score_targets;
        case Values::occupation_score_targets:
            return occupation_score_targets;
        case Values::two_to_five_choices:
            return two_to_five_choices;
        case Values::one_to_five_choices:
            return one_to_five_choices;
        case Values::one_to_three_choices:
            return one_to_three_choices;
        case Values::character_speeds:
            return character_speeds;
        case Values::percentages:
            return percentages;
        case Values::large_intervals:
            return large_intervals;
        case Values::build_lengths:
            return build_lengths;
        case Values::bomb_fuses:
            return bomb_fuses;
        case Values::spawn_protection_choices:
            return spawn_protection_choices;
        // Handles Values::on_off, which has no case of its own. An enumerator added without a case
        // would also end here and quietly offer OFF and ON in place of its own list.
        default:
            return on_off;
    }
}

// The class rules; soldier is the commando class and scout the marksman.
constexpr Text commando = "RULE_ENABLE_CLASS_COMMANDO";
// Dependencies refer to class rules by key text, so these spellings have to match the keys of the
// CLASSES rows in seeds exactly. A mismatch would still compile, but find_create_match_rule would
// return null for that key.
constexpr Text marksman = "RULE_ENABLE_CLASS_MARKSMAN";
constexpr Text miner_class = "RULE_ENABLE_CLASS_MINER";
constexpr Text engineer_class = "RULE_ENABLE_CLASS_ENGINEER";
constexpr Text rocketeer_class = "RULE_ENABLE_CLASS_ROCKETEER";
constexpr Text specialist_class = "RULE_ENABLE_CLASS_SPECIALIST";
constexpr Text medic_class = "RULE_ENABLE_CLASS_MEDIC";

// One named array for each combination of classes the seeds use. Even a single key needs an array,
// because a dependency is handed out as a span and the span needs storage that lasts.
constexpr std::array<Text, 1> soldier_rules{commando};
constexpr std::array<Text, 1> scout_rules{marksman};
constexpr std::array<Text, 1> miner_rules{miner_class};
constexpr std::array<Text, 1> rocketeer_rules{rocketeer_class};
constexpr std::array<Text, 1> engineer_rules{engineer_class};
constexpr std::array<Text, 1> specialist_rules{specialist_class};
constexpr std::array<Text, 1> medic_rules{medic_class};
// Combined lists for rules tied to more than one class. Nothing here evaluates them; the catalogue
// just carries the keys.
constexpr std::array<Text, 2> soldier_rocketeer_rules{commando, rocketeer_class};
constexpr std::array<Text, 2> soldier_scout_rules{commando, marksman};
constexpr std::array<Text, 2> engineer_rocketeer_rules{engineer_class, rocketeer_class};
constexpr std::array<Text, 3> engineer_rocketeer_scout_rules{engineer_class, rocketeer_class,
                                                             marksman};
// Holds six of the seven class keys: the rocketeer is left out, and its own rule is seeded with
// availability none. The flare block and prefab rules use this list.
constexpr std::array<Text, 6> all_standard_classes_rules{
    commando, marksman, miner_class, engineer_class, specialist_class, medic_class};

// Ids for the dependency arrays, playing the same part as Values does for choices. dependency_for
// needs a case for each enumerator that stands for a list.
enum class Dependency : std::uint8_t {
    none = 0,
    soldier,
    scout,
    miner,
    rocketeer,
    engineer,
    specialist,
    medic,
    soldier_rocketeer,
    soldier_scout,
    engineer_rocketeer,
    engineer_rocketeer_scout,
    all_standard_classes
};

// Turns an id into a view of the class keys. Like values_for, it returns spans over
// namespace-scope arrays, so the result may be kept.
constexpr std::span<const Text> dependency_for(Dependency id) {
    switch (id) {
        case Dependency::soldier:
            return soldier_rules;
        case Dependency::scout:
            return scout_rules;
        case Dependency::miner:
            return miner_rules;
        case Dependency::rocketeer:
            return rocketeer_rules;
        case Dependency::engineer:
            return engineer_rules;
        case Dependency::specialist:
            return specialist_rules;
        case Dependency::medic:
            return medic_rules;
        case Dependency::soldier_rocketeer:
            return soldier_rocketeer_rules;
        case Dependency::soldier_scout:
            return soldier_scout_rules;
        case Dependency::engineer_rocketeer:
            return engineer_rocketeer_rules;
        case Dependency::engineer_rocketeer_scout:
            return engineer_rocketeer_scout_rules;
        case Dependency::all_standard_classes:
            return all_standard_classes_rules;
        // Covers Dependency::none, for which an empty span means the rule depends on no class. An
        // enumerator without a case would lose its dependencies here with no error.
        default:
            return {};
    }
}

// Packs the three mode flags of a rule into one value. These are names for particular
// combinations, not bits: standard_and_corvella is 5, so the values can't be combined or tested
// with bit operators. definition_of does the decoding.
enum class RuleAvailability : std::uint8_t {
    none = 0,
    all = 1,
    standard = 2,
    classic = 3,
    corvella = 4,
    standard_and_corvella = 5
};

// One row of the seed table, with ids where the finished definition has spans and flags. The rows
// below are written by position, so reordering these fields means reordering each row.
struct RuleSeed {
    Text category;
    Text key;
    Text default_value;
    Values values;
    RuleAvailability availability;
    Dependency dependency;
};

// Row order becomes catalogue order, and the rows of a category stand together. The size must
// equal the number of rows: too many won't compile, while too few leave blank seeds at the end,
// with an empty key and the OFF and ON choices. Adding a row means raising 97 here, the 98s below
// and the bomb fuse's index. Each default must also appear in its choice list, as "25" does for
// the crate time, because index_of reports missing text as 0.
constexpr std::array<RuleSeed, 97> seeds{{
    {"GENERAL", "RULE_ENABLE_BLOCKS", "ON", Values::on_off, RuleAvailability::all,
     Dependency::none},
    {"GENERAL", "RULE_ENABLE_FLARE_BLOCKS", "ON", Values::on_off,
     RuleAvailability::standard_and_corvella, Dependency::all_standard_classes},
    {"GENERAL", "RULE_ENABLE_PREFABS", "ON", Values::on_off,
     RuleAvailability::standard_and_corvella, Dependency::all_standard_classes},
    {"GENERAL", "RULE_ONE_HIT_KILL", "OFF", Values::on_off, RuleAvailability::all,
     Dependency::none},
    {"GENERAL", "RULE_ENABLE_GRAVESTONES", "ON", Values::on_off, RuleAvailability::all,
     Dependency::none},
    {"GENERAL", "RULE_ENABLE_CORPSE_EXPLOSION", "ON", Values::on_off, RuleAvailability::all,
     Dependency::none},
    {"GENERAL", "RULE_ENABLE_SNIPER_BEAM", "ON", Values::on_off, RuleAvailability::standard,
     Dependency::scout},
    {"GENERAL", "RULE_ENABLE_DEATH_CAM", "ON", Values::on_off, RuleAvailability::all,
     Dependency::none},
    {"GENERAL", "RULE_ENABLE_MINI_MAP", "ON", Values::on_off, RuleAvailability::all,
     Dependency::none},
    {"GENERAL", "RULE_ENABLE_SPECTATORS", "ON", Values::on_off, RuleAvailability::all,
     Dependency::none},
    {"GENERAL", "RULE_ENABLE_FALL_ON_WATER_DAMAGE", "ON", Values::on_off, RuleAvailability::all,
     Dependency::none},
    {"GENERAL", "RULE_RESPAWN_TIMES", "10", Values::zero_to_sixty_by_five, RuleAvailability::all,
     Dependency::none},
    {"GENERAL", "RULE_BLOCK_HEALTH", "100%", Values::percentages, RuleAvailability::all,
     Dependency::none},
    {"GENERAL", "RULE_WEAPON_DAMAGE", "100%", Values::percentages, RuleAvailability::all,
     Dependency::none},
    {"GENERAL", "RULE_SPAWN_PROTECTION_TIME", "3", Values::spawn_protection_choices,
     RuleAvailability::all, Dependency::none},
    {"GENERAL", "RULE_CHARACTER_BLOCK_WALLETS", "100%", Values::percentages, RuleAvailability::all,
     Dependency::none},
    {"GENERAL", "RULE_CHARACTER_SPEED", "100%", Values::character_speeds, RuleAvailability::all,
     Dependency::none},
    {"GENERAL", "RULE_POINTS_FROM_TEABAGGING", "OFF", Values::on_off, RuleAvailability::all,
     Dependency::none},
    {"GENERAL", "RULE_CRATES_SPAWN_TIME", "25", Values::ten_to_sixty_by_five, RuleAvailability::all,
     Dependency::none},
    {"GENERAL", "RULE_ENABLE_COLOUR_PICKER", "ON", Values::on_off, RuleAvailability::all,
     Dependency::none},
    {"CLASSES", "RULE_ENABLE_CLASS_COMMANDO", "ON", Values::on_off, RuleAvailability::standard,
     Dependency::none},
    {"CLASSES", "RULE_ENABLE_CLASS_MARKSMAN", "ON", Values::on_off, RuleAvailability::standard,
     Dependency::none},
    {"CLASSES", "RULE_ENABLE_CLASS_MINER", "ON", Values::on_off, RuleAvailability::standard,
     Dependency::none},
    {"CLASSES", "RULE_ENABLE_CLASS_ENGINEER", "ON", Values::on_off, RuleAvailability::standard,
     Dependency::none},
    {"CLASSES", "RULE_ENABLE_CLASS_ROCKETEER", "ON", Values::on_off, RuleAvailability::none,
     Dependency::none},
    {"CLASSES", "RULE_ENABLE_CLASS_SPECIALIST", "ON", Values::on_off, RuleAvailability::standard,
     Dependency::none},
    {"CLASSES", "RULE_ENABLE_CLASS_MEDIC", "ON", Values::on_off, RuleAvailability::standard,
     Dependency::none},
    {"WEAPONS", "RULE_ENABLE_WEAPON_KNIFE", "ON", Values::on_off, RuleAvailability::standard,
     Dependency::soldier_scout},
    {"WEAPONS", "RULE_ENABLE_WEAPON_MINIGUN", "ON", Values::on_off, RuleAvailability::standard,
     Dependency::soldier},
    {"WEAPONS", "RULE_ENABLE_WEAPON_RPG", "ON", Values::on_off, RuleAvailability::standard,
     Dependency::soldier},
    {"WEAPONS", "RULE_ENABLE_WEAPON_TRIPLE_BARREL_RPG", "ON", Values::on_off,
     RuleAvailability::standard, Dependency::soldier},
    {"WEAPONS", "RULE_ENABLE_WEAPON_PISTOL", "ON", Values::on_off, RuleAvailability::standard,
     Dependency::scout},
    {"WEAPONS", "RULE_ENABLE_WEAPON_SNIPER_RIFLE", "ON", Values::on_off, RuleAvailability::standard,
     Dependency::scout},
    {"WEAPONS", "RULE_ENABLE_WEAPON_SNIPER_RIFLE2", "ON", Values::on_off,
     RuleAvailability::standard, Dependency::scout},
    {"WEAPONS", "RULE_ENABLE_WEAPON_RIFLE", "ON", Values::on_off, RuleAvailability::classic,
     Dependency::none},
    {"WEAPONS", "RULE_ENABLE_WEAPON_DOUBLE_BARREL_SHOTGUN", "ON", Values::on_off,
     RuleAvailability::standard, Dependency::miner},
    {"WEAPONS", "RULE_ENABLE_WEAPON_PUMP_ACTION_SHOTGUN", "ON", Values::on_off,
     RuleAvailability::standard, Dependency::miner},
    {"WEAPONS", "RULE_ENABLE_WEAPON_SMG", "ON", Values::on_off, RuleAvailability::standard,
     Dependency::engineer_rocketeer},
    {"WEAPONS", "RULE_ENABLE_WEAPON_CLASSIC_SHOTGUN", "OFF", Values::on_off,
     RuleAvailability::classic, Dependency::none},
    {"WEAPONS", "RULE_ENABLE_WEAPON_CLASSIC_SMG", "OFF", Values::on_off, RuleAvailability::classic,
     Dependency::none},
    {"WEAPONS", "RULE_ENABLE_WEAPON_TOMMYGUN", "ON", Values::on_off, RuleAvailability::corvella,
     Dependency::none},
    {"WEAPONS", "RULE_ENABLE_WEAPON_SNUB_PISTOL", "ON", Values::on_off, RuleAvailability::corvella,
     Dependency::none},
    {"WEAPONS", "RULE_ENABLE_WEAPON_CROWBAR", "ON", Values::on_off, RuleAvailability::corvella,
     Dependency::none},
    {"WEAPONS", "RULE_ENABLE_WEAPON_MOLOTOV", "ON", Values::on_off, RuleAvailability::corvella,
     Dependency::none},
    {"WEAPONS", "RULE_ENABLE_WEAPON_RIOTSTICK", "ON", Values::on_off, RuleAvailability::standard,
     Dependency::medic},
    {"WEAPONS", "RULE_ENABLE_WEAPON_MACHETE", "ON", Values::on_off, RuleAvailability::standard,
     Dependency::specialist},
    {"WEAPONS", "RULE_ENABLE_WEAPON_AUTOPISTOL", "ON", Values::on_off, RuleAvailability::standard,
     Dependency::specialist},
    {"WEAPONS", "RULE_ENABLE_WEAPON_GRENADE_LAUNCHER", "ON", Values::on_off,
     RuleAvailability::standard, Dependency::specialist},
    {"WEAPONS", "RULE_ENABLE_WEAPON_STICKY_GRENADE", "ON", Values::on_off,
     RuleAvailability::standard, Dependency::specialist},
    {"WEAPONS", "RULE_ENABLE_WEAPON_MINE_LAUNCHER", "ON", Values::on_off,
     RuleAvailability::standard, Dependency::engineer},
    {"WEAPONS", "RULE_ENABLE_WEAPON_ASSAULTRIFLE", "ON", Values::on_off, RuleAvailability::standard,
     Dependency::soldier},
    {"WEAPONS", "RULE_ENABLE_WEAPON_LIGHTMACHINEGUN", "ON", Values::on_off,
     RuleAvailability::standard, Dependency::medic},
    {"WEAPONS", "RULE_ENABLE_WEAPON_AUTOSHOTGUN", "ON", Values::on_off, RuleAvailability::standard,
     Dependency::specialist},
    {"WEAPONS", "RULE_ENABLE_WEAPON_BLOCKSUCKER", "ON", Values::on_off, RuleAvailability::standard,
     Dependency::miner},
    {"EQUIPMENT", "RULE_ENABLE_EQUIPMENT_CLASSIC_SPADE", "ON", Values::on_off,
     RuleAvailability::classic, Dependency::none},
    {"EQUIPMENT", "RULE_ENABLE_EQUIPMENT_CLASSIC_GRENADE", "ON", Values::on_off,
     RuleAvailability::classic, Dependency::none},
    {"EQUIPMENT", "RULE_ENABLE_EQUIPMENT_SPADE", "ON", Values::on_off, RuleAvailability::standard,
     Dependency::soldier_rocketeer},
    {"EQUIPMENT", "RULE_ENABLE_EQUIPMENT_GRENADE", "ON", Values::on_off, RuleAvailability::standard,
     Dependency::soldier_rocketeer},
    {"EQUIPMENT", "RULE_ENABLE_EQUIPMENT_ANTIPERSONNEL_GRENADE", "ON", Values::on_off,
     RuleAvailability::standard, Dependency::soldier},
    {"EQUIPMENT", "RULE_ENABLE_EQUIPMENT_SNOWBLOWER", "ON", Values::on_off,
     RuleAvailability::standard, Dependency::engineer},
    {"EQUIPMENT", "RULE_ENABLE_EQUIPMENT_PICKAXE", "ON", Values::on_off, RuleAvailability::standard,
     Dependency::engineer_rocketeer_scout},
    {"EQUIPMENT", "RULE_ENABLE_EQUIPMENT_LANDMINE", "ON", Values::on_off,
     RuleAvailability::standard, Dependency::scout},
    {"EQUIPMENT", "RULE_ENABLE_EQUIPMENT_ROCKET_TURRET", "ON", Values::on_off,
     RuleAvailability::standard, Dependency::engineer_rocketeer},
    {"EQUIPMENT", "RULE_ENABLE_EQUIPMENT_GLIDE_JETPACK", "ON", Values::on_off,
     RuleAvailability::none, Dependency::rocketeer},
    {"EQUIPMENT", "RULE_ENABLE_EQUIPMENT_JUMP_JETPACK", "ON", Values::on_off,
     RuleAvailability::none, Dependency::rocketeer},
    {"EQUIPMENT", "RULE_ENABLE_EQUIPMENT_JETPACK", "ON", Values::on_off, RuleAvailability::standard,
     Dependency::engineer},
    {"EQUIPMENT", "RULE_ENABLE_EQUIPMENT_SUPER_SPADE", "ON", Values::on_off,
     RuleAvailability::standard, Dependency::miner},
    {"EQUIPMENT", "RULE_ENABLE_EQUIPMENT_DRILL_CANNON", "ON", Values::on_off,
     RuleAvailability::standard, Dependency::miner},
    {"EQUIPMENT", "RULE_ENABLE_EQUIPMENT_DYNAMITE", "ON", Values::on_off,
     RuleAvailability::standard, Dependency::miner},
    {"EQUIPMENT", "RULE_ENABLE_EQUIPMENT_MEDPACK", "ON", Values::on_off, RuleAvailability::standard,
     Dependency::medic},
    {"EQUIPMENT", "RULE_ENABLE_EQUIPMENT_CHEMICALBOMB", "ON", Values::on_off,
     RuleAvailability::standard, Dependency::specialist},
    {"EQUIPMENT", "RULE_ENABLE_EQUIPMENT_RADAR_STATION", "ON", Values::on_off,
     RuleAvailability::standard, Dependency::scout},
    {"EQUIPMENT", "RULE_ENABLE_EQUIPMENT_C4", "ON", Values::on_off, RuleAvailability::standard,
     Dependency::miner},
    {"EQUIPMENT", "RULE_ENABLE_EQUIPMENT_DISGUISE", "ON", Values::on_off,
     RuleAvailability::standard, Dependency::engineer},
    {"tdm", "RULE_TDM_SCORE_TARGET", "200", Values::score_targets, RuleAvailability::all,
     Dependency::none},
    {"zom", "RULE_ZOMBIE_NOOF_ROUNDS", "3", Values::one_to_five_choices, RuleAvailability::all,
     Dependency::none},
    {"zom", "RULE_NOOF_FIRST_INFECTED_ZOMBIES", "2", Values::one_to_five_choices,
     RuleAvailability::all, Dependency::none},
    {"zom", "RULE_CLASS_SPEED", "100%", Values::percentages, RuleAvailability::all,
     Dependency::none},
    {"zom", "RULE_ZOMBIE_CLASS_DAMAGE", "100%", Values::percentages, RuleAvailability::all,
     Dependency::none},
    {"vip", "RULE_VIP_NOOF_ROUNDS", "3", Values::one_to_five_choices, RuleAvailability::all,
     Dependency::none},
    {"vip", "RULE_VIP_HEALTH", "100%", Values::percentages, RuleAvailability::all,
     Dependency::none},
    {"vip", "RULE_ENABLE_SUDDEN_DEATH", "ON", Values::on_off, RuleAvailability::all,
     Dependency::none},
    {"ctf", "RULE_CTF_ENABLE_SHOOT_WITH_INTEL", "OFF", Values::on_off, RuleAvailability::all,
     Dependency::none},
    {"ctf", "RULE_CTF_ENABLE_INTEL_RETURN_ON_TOUCH", "OFF", Values::on_off, RuleAvailability::all,
     Dependency::none},
    {"ctf", "RULE_CTF_SCORE_TARGET", "5", Values::one_to_ten_choices, RuleAvailability::all,
     Dependency::none},
    {"ctf", "RULE_CTF_ENABLE_INTEL_AUTO_RETURN", "ON", Values::on_off, RuleAvailability::all,
     Dependency::none},
    {"mh", "RULE_MULTIHILL_MAX_ACTIVE_BASES", "1", Values::one_to_five_choices,
     RuleAvailability::all, Dependency::none},
    {"mh", "RULE_BASE_ACTIVE_TIME", "240", Values::large_intervals, RuleAvailability::all,
     Dependency::none},
    {"tc", "RULE_TC_MAX_ACTIVE_BASES", "5", Values::two_to_five_choices, RuleAvailability::all,
     Dependency::none},
    {"tc", "RULE_CAPTURE_RATE", "100%", Values::percentages, RuleAvailability::all,
     Dependency::none},
    {"dia", "RULE_DIAMOND_MAX_ACTIVE_BASES", "1", Values::one_to_five_choices,
     RuleAvailability::all, Dependency::none},
    {"dia", "RULE_DIA_SCORE_TARGET", "15", Values::five_to_sixty_by_five, RuleAvailability::all,
     Dependency::none},
    {"dia", "RULE_MAX_ACTIVE_DIAMONDS", "2", Values::one_to_five_choices, RuleAvailability::all,
     Dependency::none},
    {"dia", "RULE_DIAMOND_LIFETIME", "60", Values::ten_to_sixty_by_ten, RuleAvailability::all,
     Dependency::none},
    {"dem", "RULE_BUILD_STATE_LENGTH", "30", Values::build_lengths, RuleAvailability::all,
     Dependency::none},
    {"oc", "RULE_OCC_SCORE_TARGET", "30", Values::occupation_score_targets, RuleAvailability::all,
     Dependency::none},
    {"oc", "RULE_MAX_ACTIVE_BOMBS", "1", Values::one_to_three_choices, RuleAvailability::all,
     Dependency::none},
}};

// Expands a seed into the full definition. For RULE_ENABLE_FLARE_BLOCKS the choices become OFF and
// ON, standard and corvella become true, classic stays false, and the dependencies become the six
// class keys. The texts remain views of string literals, so nothing is allocated.
constexpr CreateMatchRuleDefinition definition_of(const RuleSeed& seed) {
    CreateMatchRuleDefinition rule;
    rule.category = seed.category;
    rule.key = seed.key;
    rule.default_value = seed.default_value;
    rule.values = values_for(seed.values);
    // The tests below compare whole values, so a new availability has to be added to each flag it
    // should set. With none, as for the rocketeer class, the three flags are false, yet the rule
    // keeps its place in the catalogue and can still be found by key.
    const RuleAvailability a = seed.availability;
    rule.standard = a == RuleAvailability::all || a == RuleAvailability::standard ||
                    a == RuleAvailability::standard_and_corvella;
    // Classic is the narrowest flag: just all and classic set it, because the one combined value
    // pairs standard with corvella.
    rule.classic = a == RuleAvailability::all || a == RuleAvailability::classic;
    rule.corvella = a == RuleAvailability::all || a == RuleAvailability::corvella ||
                    a == RuleAvailability::standard_and_corvella;
    // Keys are stored rather than pointers to other rules, so a row may depend on a class listed
    // after it: the flare block row precedes the CLASSES rows it names.
    rule.dependencies = dependency_for(seed.dependency);
    return rule;
}

// Fills slots 0 to 96 from the seeds and puts the bomb fuse in slot 97, directly after the other
// "oc" rows, so that category stays in one piece. The fuse's index is fixed: if the seeds grew to
// 98 without moving it, it would overwrite the last seeded rule. Its row gives the finished fields
// by position, with the three mode flags true, which matches what RuleAvailability::all would
// produce, and no dependencies.
constexpr std::array<CreateMatchRuleDefinition, 98> build_catalogue() {
    std::array<CreateMatchRuleDefinition, 98> rules{};
    // Runs to the size of seeds, not of rules, which leaves the last slot for the rule written
    // after the loop.
    for (std::size_t i = 0; i < seeds.size(); ++i)
        rules[i] = definition_of(seeds[i]);
    // The bomb fuse came after the seeded tables and is written out.
    rules[97] = {"oc", "RULE_BOMB_FUSE_TIME", "10", bomb_fuses, true, true, true, {}};
    return rules;
}

// Being constexpr, this forces the whole build to happen during compilation. An index past the end
// of either array would therefore stop the build instead of corrupting memory, and the table is
// ready before any dynamic initialisation runs.
constexpr std::array<CreateMatchRuleDefinition, 98> rule_catalogue = build_catalogue();

}  // namespace

// Returns a view of the 98 rules in catalogue order, whatever their mode flags; a caller that
// wants one mode has to filter. The view is of static storage, so it may be kept.
std::span<const CreateMatchRuleDefinition> retail_create_match_rules() {
    return rule_catalogue;
}

// Scans the catalogue from the front, comparing the key field of each rule by projection. The
// match is exact and case-sensitive. An unknown or empty key gives null, so callers must check
// before dereferencing; a non-null result points into the static table and must not be freed.
const CreateMatchRuleDefinition* find_create_match_rule(std::string_view key) {
    const auto found = std::ranges::find(rule_catalogue, key, &CreateMatchRuleDefinition::key);
    return found == rule_catalogue.end() ? nullptr : &*found;
}

// Gives the position of the first exact match, or 0 if there is none. With the list "50%", "100%",
// "200%", the text "100%" gives 1, while "75%" gives 0, just as "50%" does. The fallback selects
// the first choice, so the result can't be used to test whether a value is valid. An empty list
// also gives 0, which isn't a usable index there, so check for emptiness before indexing.
std::size_t index_of(std::span<const std::string_view> values, std::string_view value) {
    const auto found = std::ranges::find(values, value);
    return found == values.end() ? 0 : static_cast<std::size_t>(found - values.begin());
}

// Decides from the choices themselves, not from the key or the id, so any rule offering exactly
// these two texts qualifies, in either order. The size test rejects lists such as the score
// targets, which hold "OFF" among many numbers. Both searches are needed because a list of two
// could hold one of the words beside something else.
bool is_on_off_rule(const CreateMatchRuleDefinition& rule) {
    return rule.values.size() == 2 && std::ranges::find(rule.values, "ON") != rule.values.end() &&
           std::ranges::find(rule.values, "OFF") != rule.values.end();
}

}  // namespace quarrion::frontend

// Generated table: the voice banks of the 18 classes, class id order.
// Made by scripts/world_catalogs/generate.sh: edit class_voices.py there.
#include "world/sound/class_voice.h"

namespace quarrion::world {
namespace {

// Each array is one pool of line names for the banks in the table below. The number ending an
// array's name is its line count, except for the two single-line pools that end in 0. The arrays
// have static storage, so views of them stay valid for the whole run, and they must stand before
// the table that refers to them.
constexpr std::string_view lines_sol_death_vo_8[] = {
    "sol_death_vo_001", "sol_death_vo_002", "sol_death_vo_003", "sol_death_vo_004",
    "sol_death_vo_005", "sol_death_vo_006", "sol_death_vo_007", "sol_death_vo_008"};
// Spawn pools sit in the third bank with a chance of 25 and no alternation. A chance roll of 126
// leaves 25 after the modulo by 101 and speaks, while 127 leaves 26 and stays silent, so 26 of the
// 101 remainders pass.
constexpr std::string_view lines_sol_spawn_vo_6[] = {"sol_spawn_vo_001", "sol_spawn_vo_002",
                                                     "sol_spawn_vo_003", "sol_spawn_vo_004",
                                                     "sol_spawn_vo_005", "sol_spawn_vo_006"};
// Jump pools sit in the fourth bank with a chance of 33 and alternation on. Once a line plays, the
// next request on the same state is silent whatever its roll, and the one after that rolls again.
// A failed roll sets no skip, so the request following it can speak.
constexpr std::string_view lines_sol_jump_vo_8[] = {
    "sol_jump_vo_001", "sol_jump_vo_002", "sol_jump_vo_003", "sol_jump_vo_004",
    "sol_jump_vo_005", "sol_jump_vo_006", "sol_jump_vo_007", "sol_jump_vo_008"};
// The water jump bank doubles the dry chance to 66, so 67 of 101 remainders pass instead of 34.
// Alternation still applies, which means two requests in a row on one state cannot both speak.
constexpr std::string_view lines_sol_water_jump_vo_8[] = {
    "sol_water_jump_vo_001", "sol_water_jump_vo_002", "sol_water_jump_vo_003",
    "sol_water_jump_vo_004", "sol_water_jump_vo_005", "sol_water_jump_vo_006",
    "sol_water_jump_vo_007", "sol_water_jump_vo_008"};
// Landing uses the same chance and alternation as jumping but has a bank of its own. The selection
// state remembers a line by its index, not its name, so a remembered index only identifies a line
// within the pool it was chosen from.
constexpr std::string_view lines_sol_land_vo_8[] = {
    "sol_land_vo_001", "sol_land_vo_002", "sol_land_vo_003", "sol_land_vo_004",
    "sol_land_vo_005", "sol_land_vo_006", "sol_land_vo_007", "sol_land_vo_008"};
// This pool fills two banks of class 0: the seventh, at chance 66 with alternation, and the
// eighth, at chance 100 without it. A line added or removed here therefore changes both.
constexpr std::string_view lines_sol_water_land_vo_8[] = {
    "sol_water_land_vo_001", "sol_water_land_vo_002", "sol_water_land_vo_003",
    "sol_water_land_vo_004", "sol_water_land_vo_005", "sol_water_land_vo_006",
    "sol_water_land_vo_007", "sol_water_land_vo_008"};
// Death pools have chance 100 and no alternation, so every request yields a line. Only the repeat
// rule shapes the choice: a pick roll of 10 gives index 2 of 8, or index 3 if 2 was the last one
// played.
constexpr std::string_view lines_sco_death_vo_8[] = {
    "sco_death_vo_001", "sco_death_vo_002", "sco_death_vo_003", "sco_death_vo_004",
    "sco_death_vo_005", "sco_death_vo_006", "sco_death_vo_007", "sco_death_vo_008"};
// With six lines, a pick roll of 17 gives index 5; if 5 was also the last index, the choice wraps
// round to 0.
constexpr std::string_view lines_sco_spawn_vo_6[] = {"sco_spawn_vo_001", "sco_spawn_vo_002",
                                                     "sco_spawn_vo_003", "sco_spawn_vo_004",
                                                     "sco_spawn_vo_005", "sco_spawn_vo_006"};
constexpr std::string_view lines_sco_jump_vo_8[] = {
    "sco_jump_vo_001", "sco_jump_vo_002", "sco_jump_vo_003", "sco_jump_vo_004",
    "sco_jump_vo_005", "sco_jump_vo_006", "sco_jump_vo_007", "sco_jump_vo_008"};
// The water pools are separate recordings by name, so the dry and water banks of this class share
// no line.
constexpr std::string_view lines_sco_water_jump_vo_8[] = {
    "sco_water_jump_vo_001", "sco_water_jump_vo_002", "sco_water_jump_vo_003",
    "sco_water_jump_vo_004", "sco_water_jump_vo_005", "sco_water_jump_vo_006",
    "sco_water_jump_vo_007", "sco_water_jump_vo_008"};
constexpr std::string_view lines_sco_land_vo_8[] = {
    "sco_land_vo_001", "sco_land_vo_002", "sco_land_vo_003", "sco_land_vo_004",
    "sco_land_vo_005", "sco_land_vo_006", "sco_land_vo_007", "sco_land_vo_008"};
// Used by both the seventh and eighth banks of class 1, with the same split of settings as in
// class 0.
constexpr std::string_view lines_sco_water_land_vo_8[] = {
    "sco_water_land_vo_001", "sco_water_land_vo_002", "sco_water_land_vo_003",
    "sco_water_land_vo_004", "sco_water_land_vo_005", "sco_water_land_vo_006",
    "sco_water_land_vo_007", "sco_water_land_vo_008"};
constexpr std::string_view lines_roc_death_vo_8[] = {
    "roc_death_vo_001", "roc_death_vo_002", "roc_death_vo_003", "roc_death_vo_004",
    "roc_death_vo_005", "roc_death_vo_006", "roc_death_vo_007", "roc_death_vo_008"};
// Five lines rather than six. The chooser takes its modulo from the pool's size, so pools may
// differ in length without any other setting changing: a pick roll of 9 gives index 4 here but 3
// in a pool of six.
constexpr std::string_view lines_roc_spawn_vo_5[] = {"roc_spawn_vo_001", "roc_spawn_vo_002",
                                                     "roc_spawn_vo_003", "roc_spawn_vo_004",
                                                     "roc_spawn_vo_005"};
constexpr std::string_view lines_roc_jump_vo_8[] = {
    "roc_jump_vo_001", "roc_jump_vo_002", "roc_jump_vo_003", "roc_jump_vo_004",
    "roc_jump_vo_005", "roc_jump_vo_006", "roc_jump_vo_007", "roc_jump_vo_008"};
constexpr std::string_view lines_roc_water_jump_vo_8[] = {
    "roc_water_jump_vo_001", "roc_water_jump_vo_002", "roc_water_jump_vo_003",
    "roc_water_jump_vo_004", "roc_water_jump_vo_005", "roc_water_jump_vo_006",
    "roc_water_jump_vo_007", "roc_water_jump_vo_008"};
constexpr std::string_view lines_roc_land_vo_8[] = {
    "roc_land_vo_001", "roc_land_vo_002", "roc_land_vo_003", "roc_land_vo_004",
    "roc_land_vo_005", "roc_land_vo_006", "roc_land_vo_007", "roc_land_vo_008"};
// Shared by the last two banks of class 2, so it serves at both 66 and 100.
constexpr std::string_view lines_roc_water_land_vo_8[] = {
    "roc_water_land_vo_001", "roc_water_land_vo_002", "roc_water_land_vo_003",
    "roc_water_land_vo_004", "roc_water_land_vo_005", "roc_water_land_vo_006",
    "roc_water_land_vo_007", "roc_water_land_vo_008"};
constexpr std::string_view lines_min_death_vo_8[] = {
    "min_death_vo_001", "min_death_vo_002", "min_death_vo_003", "min_death_vo_004",
    "min_death_vo_005", "min_death_vo_006", "min_death_vo_007", "min_death_vo_008"};
// The smallest pool with more than one line. After a line plays, a pick of that line moves to its
// neighbour, so the neighbour takes two of the four remainders and the other two lines take one
// each.
constexpr std::string_view lines_min_spawn_vo_4[] = {"min_spawn_vo_001", "min_spawn_vo_002",
                                                     "min_spawn_vo_003", "min_spawn_vo_004"};
constexpr std::string_view lines_min_jump_vo_8[] = {
    "min_jump_vo_001", "min_jump_vo_002", "min_jump_vo_003", "min_jump_vo_004",
    "min_jump_vo_005", "min_jump_vo_006", "min_jump_vo_007", "min_jump_vo_008"};
constexpr std::string_view lines_min_water_jump_vo_8[] = {
    "min_water_jump_vo_001", "min_water_jump_vo_002", "min_water_jump_vo_003",
    "min_water_jump_vo_004", "min_water_jump_vo_005", "min_water_jump_vo_006",
    "min_water_jump_vo_007", "min_water_jump_vo_008"};
constexpr std::string_view lines_min_land_vo_8[] = {
    "min_land_vo_001", "min_land_vo_002", "min_land_vo_003", "min_land_vo_004",
    "min_land_vo_005", "min_land_vo_006", "min_land_vo_007", "min_land_vo_008"};
// Class 3 also draws its eighth bank from here, where no skip follows a played line.
constexpr std::string_view lines_min_water_land_vo_8[] = {
    "min_water_land_vo_001", "min_water_land_vo_002", "min_water_land_vo_003",
    "min_water_land_vo_004", "min_water_land_vo_005", "min_water_land_vo_006",
    "min_water_land_vo_007", "min_water_land_vo_008"};
// Shared by classes 4, 14 and 15, which have identical banks; an edit here is heard in all three.
constexpr std::string_view lines_vo_zombiedeath_10[] = {
    "vo_zombiedeath_001", "vo_zombiedeath_002", "vo_zombiedeath_003", "vo_zombiedeath_004",
    "vo_zombiedeath_005", "vo_zombiedeath_006", "vo_zombiedeath_007", "vo_zombiedeath_008",
    "vo_zombiedeath_009", "vo_zombiedeath_010"};
// The only pool placed in the second bank, again for classes 4, 14 and 15. Every other class
// leaves that bank empty, and the chooser answers an empty bank with an empty name. At chance 100
// without alternation each request speaks, and with 16 lines the repeat rule keeps the same one
// from coming twice running on one state.
constexpr std::string_view lines_vo_zombiegroan_16[] = {
    "vo_zombiegroan_001", "vo_zombiegroan_002", "vo_zombiegroan_003", "vo_zombiegroan_004",
    "vo_zombiegroan_005", "vo_zombiegroan_006", "vo_zombiegroan_007", "vo_zombiegroan_008",
    "vo_zombiegroan_009", "vo_zombiegroan_010", "vo_zombiegroan_011", "vo_zombiegroan_012",
    "vo_zombiegroan_013", "vo_zombiegroan_014", "vo_zombiegroan_015", "vo_zombiegroan_016"};
// One line despite the 0 in the array's name. With fewer than two lines the chooser falls back to
// index 0 and lets the line repeat, since there is no other to move to.
constexpr std::string_view lines_classic_death_vo_0[] = {"classic_death_vo"};
// Together with the death line this is all that class 5 can say: its first and eighth banks are
// filled and the six between them are empty.
constexpr std::string_view lines_classic_fallhurt_vo_0[] = {"classic_fallhurt_vo"};
// The gang pools serve six classes, ids 6 to 11, whose banks are the same in lines, chances and
// alternation. Giving one of them a different voice takes new pools and a change to its row,
// because an edit here reaches all six.
constexpr std::string_view lines_gang_death_vo_8[] = {
    "gang_death_vo_001", "gang_death_vo_002", "gang_death_vo_003", "gang_death_vo_004",
    "gang_death_vo_005", "gang_death_vo_006", "gang_death_vo_007", "gang_death_vo_008"};
// Six lines at chance 25, as for classes 0 and 1.
constexpr std::string_view lines_gang_spawn_vo_6[] = {"gang_spawn_vo_001", "gang_spawn_vo_002",
                                                      "gang_spawn_vo_003", "gang_spawn_vo_004",
                                                      "gang_spawn_vo_005", "gang_spawn_vo_006"};
constexpr std::string_view lines_gang_jump_vo_8[] = {
    "gang_jump_vo_001", "gang_jump_vo_002", "gang_jump_vo_003", "gang_jump_vo_004",
    "gang_jump_vo_005", "gang_jump_vo_006", "gang_jump_vo_007", "gang_jump_vo_008"};
// Each of the six classes uses this at 66 and the dry jump pool at 33, so the surface changes both
// the lines and how often they are heard.
constexpr std::string_view lines_gang_water_jump_vo_8[] = {
    "gang_water_jump_vo_001", "gang_water_jump_vo_002", "gang_water_jump_vo_003",
    "gang_water_jump_vo_004", "gang_water_jump_vo_005", "gang_water_jump_vo_006",
    "gang_water_jump_vo_007", "gang_water_jump_vo_008"};
constexpr std::string_view lines_gang_land_vo_8[] = {
    "gang_land_vo_001", "gang_land_vo_002", "gang_land_vo_003", "gang_land_vo_004",
    "gang_land_vo_005", "gang_land_vo_006", "gang_land_vo_007", "gang_land_vo_008"};
// Referred to twelve times in the table: in the seventh and eighth banks of each of the six
// classes.
constexpr std::string_view lines_gang_water_land_vo_8[] = {
    "gang_water_land_vo_001", "gang_water_land_vo_002", "gang_water_land_vo_003",
    "gang_water_land_vo_004", "gang_water_land_vo_005", "gang_water_land_vo_006",
    "gang_water_land_vo_007", "gang_water_land_vo_008"};
// The eng pools belong to class 12 alone and follow the same bank layout and chances as classes 0
// to 3.
constexpr std::string_view lines_eng_death_vo_8[] = {
    "eng_death_vo_001", "eng_death_vo_002", "eng_death_vo_003", "eng_death_vo_004",
    "eng_death_vo_005", "eng_death_vo_006", "eng_death_vo_007", "eng_death_vo_008"};
// Five lines, so a spawn that passes the 25 chance picks by modulo 5.
constexpr std::string_view lines_eng_spawn_vo_5[] = {"eng_spawn_vo_001", "eng_spawn_vo_002",
                                                     "eng_spawn_vo_003", "eng_spawn_vo_004",
                                                     "eng_spawn_vo_005"};
constexpr std::string_view lines_eng_jump_vo_8[] = {
    "eng_jump_vo_001", "eng_jump_vo_002", "eng_jump_vo_003", "eng_jump_vo_004",
    "eng_jump_vo_005", "eng_jump_vo_006", "eng_jump_vo_007", "eng_jump_vo_008"};
constexpr std::string_view lines_eng_water_jump_vo_8[] = {
    "eng_water_jump_vo_001", "eng_water_jump_vo_002", "eng_water_jump_vo_003",
    "eng_water_jump_vo_004", "eng_water_jump_vo_005", "eng_water_jump_vo_006",
    "eng_water_jump_vo_007", "eng_water_jump_vo_008"};
constexpr std::string_view lines_eng_land_vo_8[] = {
    "eng_land_vo_001", "eng_land_vo_002", "eng_land_vo_003", "eng_land_vo_004",
    "eng_land_vo_005", "eng_land_vo_006", "eng_land_vo_007", "eng_land_vo_008"};
// Reused for the eighth bank of class 12 at chance 100, as with the other classes that have a
// water landing pool.
constexpr std::string_view lines_eng_water_land_vo_8[] = {
    "eng_water_land_vo_001", "eng_water_land_vo_002", "eng_water_land_vo_003",
    "eng_water_land_vo_004", "eng_water_land_vo_005", "eng_water_land_vo_006",
    "eng_water_land_vo_007", "eng_water_land_vo_008"};
// These line names mix upper and lower case while the array's own name is all lower case, so a
// line name cannot be worked out from the identifier. This pool and the four after it belong to
// class 16.
constexpr std::string_view lines_zhq_vox_specialist_emote_death_8[] = {
    "Zhq_vox_SPECIALIST_emote_death_001", "Zhq_vox_SPECIALIST_emote_death_002",
    "Zhq_vox_SPECIALIST_emote_death_003", "Zhq_vox_SPECIALIST_emote_death_004",
    "Zhq_vox_SPECIALIST_emote_death_005", "Zhq_vox_SPECIALIST_emote_death_006",
    "Zhq_vox_SPECIALIST_emote_death_007", "Zhq_vox_SPECIALIST_emote_death_008"};
constexpr std::string_view lines_zhq_vox_specialist_spawn_5[] = {
    "Zhq_vox_SPECIALIST_spawn_001", "Zhq_vox_SPECIALIST_spawn_002", "Zhq_vox_SPECIALIST_spawn_003",
    "Zhq_vox_SPECIALIST_spawn_004", "Zhq_vox_SPECIALIST_spawn_005"};
// Fills both the fourth and fifth banks of class 16, as there is no separate water pool. Only the
// chance tells the two apart: a chance roll of 50 is silent in the dry bank at 33 but passes in
// the water bank at 66.
constexpr std::string_view lines_zhq_vox_specialist_emote_jump_8[] = {
    "Zhq_vox_SPECIALIST_emote_jump_001", "Zhq_vox_SPECIALIST_emote_jump_002",
    "Zhq_vox_SPECIALIST_emote_jump_003", "Zhq_vox_SPECIALIST_emote_jump_004",
    "Zhq_vox_SPECIALIST_emote_jump_005", "Zhq_vox_SPECIALIST_emote_jump_006",
    "Zhq_vox_SPECIALIST_emote_jump_007", "Zhq_vox_SPECIALIST_emote_jump_008"};
// Likewise serves the sixth and seventh banks, at 33 and 66, both with alternation.
constexpr std::string_view lines_zhq_vox_specialist_emote_land_8[] = {
    "Zhq_vox_SPECIALIST_emote_land_001", "Zhq_vox_SPECIALIST_emote_land_002",
    "Zhq_vox_SPECIALIST_emote_land_003", "Zhq_vox_SPECIALIST_emote_land_004",
    "Zhq_vox_SPECIALIST_emote_land_005", "Zhq_vox_SPECIALIST_emote_land_006",
    "Zhq_vox_SPECIALIST_emote_land_007", "Zhq_vox_SPECIALIST_emote_land_008"};
// The eighth bank has its own pool here, where classes 0 to 3 and 6 to 12 reuse their water
// landing lines. Changing the landing pool of class 16 therefore leaves this bank alone.
constexpr std::string_view lines_zhq_vox_specialist_emote_impact_fallen_8[] = {
    "Zhq_vox_SPECIALIST_emote_impact_fallen_001", "Zhq_vox_SPECIALIST_emote_impact_fallen_002",
    "Zhq_vox_SPECIALIST_emote_impact_fallen_003", "Zhq_vox_SPECIALIST_emote_impact_fallen_004",
    "Zhq_vox_SPECIALIST_emote_impact_fallen_005", "Zhq_vox_SPECIALIST_emote_impact_fallen_006",
    "Zhq_vox_SPECIALIST_emote_impact_fallen_007", "Zhq_vox_SPECIALIST_emote_impact_fallen_008"};
// The medic pools belong to class 17, whose row matches that of class 16 bank for bank and differs
// only in the lines.
constexpr std::string_view lines_zhq_vox_medic_emote_death_8[] = {
    "Zhq_vox_MEDIC_emote_death_001", "Zhq_vox_MEDIC_emote_death_002",
    "Zhq_vox_MEDIC_emote_death_003", "Zhq_vox_MEDIC_emote_death_004",
    "Zhq_vox_MEDIC_emote_death_005", "Zhq_vox_MEDIC_emote_death_006",
    "Zhq_vox_MEDIC_emote_death_007", "Zhq_vox_MEDIC_emote_death_008"};
constexpr std::string_view lines_zhq_vox_medic_spawn_5[] = {
    "Zhq_vox_MEDIC_spawn_001", "Zhq_vox_MEDIC_spawn_002", "Zhq_vox_MEDIC_spawn_003",
    "Zhq_vox_MEDIC_spawn_004", "Zhq_vox_MEDIC_spawn_005"};
// Used for dry and water jumps alike, at 33 and 66, so an edit changes both banks.
constexpr std::string_view lines_zhq_vox_medic_emote_jump_8[] = {
    "Zhq_vox_MEDIC_emote_jump_001", "Zhq_vox_MEDIC_emote_jump_002", "Zhq_vox_MEDIC_emote_jump_003",
    "Zhq_vox_MEDIC_emote_jump_004", "Zhq_vox_MEDIC_emote_jump_005", "Zhq_vox_MEDIC_emote_jump_006",
    "Zhq_vox_MEDIC_emote_jump_007", "Zhq_vox_MEDIC_emote_jump_008"};
// Used for dry and water landings alike, in the same way as the jump pool above.
constexpr std::string_view lines_zhq_vox_medic_emote_land_8[] = {
    "Zhq_vox_MEDIC_emote_land_001", "Zhq_vox_MEDIC_emote_land_002", "Zhq_vox_MEDIC_emote_land_003",
    "Zhq_vox_MEDIC_emote_land_004", "Zhq_vox_MEDIC_emote_land_005", "Zhq_vox_MEDIC_emote_land_006",
    "Zhq_vox_MEDIC_emote_land_007", "Zhq_vox_MEDIC_emote_land_008"};
// Feeds only the eighth bank of class 17, at chance 100 and without alternation.
constexpr std::string_view lines_zhq_vox_medic_emote_impact_fallen_8[] = {
    "Zhq_vox_MEDIC_emote_impact_fallen_001", "Zhq_vox_MEDIC_emote_impact_fallen_002",
    "Zhq_vox_MEDIC_emote_impact_fallen_003", "Zhq_vox_MEDIC_emote_impact_fallen_004",
    "Zhq_vox_MEDIC_emote_impact_fallen_005", "Zhq_vox_MEDIC_emote_impact_fallen_006",
    "Zhq_vox_MEDIC_emote_impact_fallen_007", "Zhq_vox_MEDIC_emote_impact_fallen_008"};

// Each row is a class id followed by eight banks, and each bank is its lines, its chance and its
// alternation flag. Banks are found by position, so an empty {} must stay in place: dropping one
// would shift every later bank to the wrong voice. Class 13 has a row with all banks empty, so
// looking it up succeeds but every choice yields an empty name. Rows are matched by their id, not
// their position, and the first match wins, so a duplicate id further down would never be reached.
constexpr ClassVoiceSet table[] = {
    {0,
     {{lines_sol_death_vo_8, 100, false},
      {},
      {lines_sol_spawn_vo_6, 25, false},
      {lines_sol_jump_vo_8, 33, true},
      {lines_sol_water_jump_vo_8, 66, true},
      {lines_sol_land_vo_8, 33, true},
      {lines_sol_water_land_vo_8, 66, true},
      {lines_sol_water_land_vo_8, 100, false}}},
    {1,
     {{lines_sco_death_vo_8, 100, false},
      {},
      {lines_sco_spawn_vo_6, 25, false},
      {lines_sco_jump_vo_8, 33, true},
      {lines_sco_water_jump_vo_8, 66, true},
      {lines_sco_land_vo_8, 33, true},
      {lines_sco_water_land_vo_8, 66, true},
      {lines_sco_water_land_vo_8, 100, false}}},
    {2,
     {{lines_roc_death_vo_8, 100, false},
      {},
      {lines_roc_spawn_vo_5, 25, false},
      {lines_roc_jump_vo_8, 33, true},
      {lines_roc_water_jump_vo_8, 66, true},
      {lines_roc_land_vo_8, 33, true},
      {lines_roc_water_land_vo_8, 66, true},
      {lines_roc_water_land_vo_8, 100, false}}},
    {3,
     {{lines_min_death_vo_8, 100, false},
      {},
      {lines_min_spawn_vo_4, 25, false},
      {lines_min_jump_vo_8, 33, true},
      {lines_min_water_jump_vo_8, 66, true},
      {lines_min_land_vo_8, 33, true},
      {lines_min_water_land_vo_8, 66, true},
      {lines_min_water_land_vo_8, 100, false}}},
    {4,
     {{lines_vo_zombiedeath_10, 100, false},
      {lines_vo_zombiegroan_16, 100, false},
      {},
      {},
      {},
      {},
      {},
      {}}},
    {5,
     {{lines_classic_death_vo_0, 100, false},
      {},
      {},
      {},
      {},
      {},
      {},
      {lines_classic_fallhurt_vo_0, 100, false}}},
    {6,
     {{lines_gang_death_vo_8, 100, false},
      {},
      {lines_gang_spawn_vo_6, 25, false},
      {lines_gang_jump_vo_8, 33, true},
      {lines_gang_water_jump_vo_8, 66, true},
      {lines_gang_land_vo_8, 33, true},
      {lines_gang_water_land_vo_8, 66, true},
      {lines_gang_water_land_vo_8, 100, false}}},
    {7,
     {{lines_gang_death_vo_8, 100, false},
      {},
      {lines_gang_spawn_vo_6, 25, false},
      {lines_gang_jump_vo_8, 33, true},
      {lines_gang_water_jump_vo_8, 66, true},
      {lines_gang_land_vo_8, 33, true},
      {lines_gang_water_land_vo_8, 66, true},
      {lines_gang_water_land_vo_8, 100, false}}},
    {8,
     {{lines_gang_death_vo_8, 100, false},
      {},
      {lines_gang_spawn_vo_6, 25, false},
      {lines_gang_jump_vo_8, 33, true},
      {lines_gang_water_jump_vo_8, 66, true},
      {lines_gang_land_vo_8, 33, true},
      {lines_gang_water_land_vo_8, 66, true},
      {lines_gang_water_land_vo_8, 100, false}}},
    {9,
     {{lines_gang_death_vo_8, 100, false},
      {},
      {lines_gang_spawn_vo_6, 25, false},
      {lines_gang_jump_vo_8, 33, true},
      {lines_gang_water_jump_vo_8, 66, true},
      {lines_gang_land_vo_8, 33, true},
      {lines_gang_water_land_vo_8, 66, true},
      {lines_gang_water_land_vo_8, 100, false}}},
    {10,
     {{lines_gang_death_vo_8, 100, false},
      {},
      {lines_gang_spawn_vo_6, 25, false},
      {lines_gang_jump_vo_8, 33, true},
      {lines_gang_water_jump_vo_8, 66, true},
      {lines_gang_land_vo_8, 33, true},
      {lines_gang_water_land_vo_8, 66, true},
      {lines_gang_water_land_vo_8, 100, false}}},
    {11,
     {{lines_gang_death_vo_8, 100, false},
      {},
      {lines_gang_spawn_vo_6, 25, false},
      {lines_gang_jump_vo_8, 33, true},
      {lines_gang_water_jump_vo_8, 66, true},
      {lines_gang_land_vo_8, 33, true},
      {lines_gang_water_land_vo_8, 66, true},
      {lines_gang_water_land_vo_8, 100, false}}},
    {12,
     {{lines_eng_death_vo_8, 100, false},
      {},
      {lines_eng_spawn_vo_5, 25, false},
      {lines_eng_jump_vo_8, 33, true},
      {lines_eng_water_jump_vo_8, 66, true},
      {lines_eng_land_vo_8, 33, true},
      {lines_eng_water_land_vo_8, 66, true},
      {lines_eng_water_land_vo_8, 100, false}}},
    {13, {{}, {}, {}, {}, {}, {}, {}, {}}},
    {14,
     {{lines_vo_zombiedeath_10, 100, false},
      {lines_vo_zombiegroan_16, 100, false},
      {},
      {},
      {},
      {},
      {},
      {}}},
    {15,
     {{lines_vo_zombiedeath_10, 100, false},
      {lines_vo_zombiegroan_16, 100, false},
      {},
      {},
      {},
      {},
      {},
      {}}},
    {16,
     {{lines_zhq_vox_specialist_emote_death_8, 100, false},
      {},
      {lines_zhq_vox_specialist_spawn_5, 25, false},
      {lines_zhq_vox_specialist_emote_jump_8, 33, true},
      {lines_zhq_vox_specialist_emote_jump_8, 66, true},
      {lines_zhq_vox_specialist_emote_land_8, 33, true},
      {lines_zhq_vox_specialist_emote_land_8, 66, true},
      {lines_zhq_vox_specialist_emote_impact_fallen_8, 100, false}}},
    {17,
     {{lines_zhq_vox_medic_emote_death_8, 100, false},
      {},
      {lines_zhq_vox_medic_spawn_5, 25, false},
      {lines_zhq_vox_medic_emote_jump_8, 33, true},
      {lines_zhq_vox_medic_emote_jump_8, 66, true},
      {lines_zhq_vox_medic_emote_land_8, 33, true},
      {lines_zhq_vox_medic_emote_land_8, 66, true},
      {lines_zhq_vox_medic_emote_impact_fallen_8, 100, false}}},
};

}  // namespace

// Returns a view of the static table, not a copy, so the pointers that find_class_voice takes from
// it remain valid after the span is gone. An id of 18 or more matches no row and makes that search
// return null.
std::span<const ClassVoiceSet> class_voice_table() {
    return table;
}

}  // namespace quarrion::world

// The retail profile's stat table, level curve and ranks, the names of the
// score reasons, and the profile built from a player's score values.
#include "frontend/match/retail_progression.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "world/gameplay/weapon_catalog.h"

namespace quarrion::frontend {
namespace {

// Stat id 250 is listed twice; lookups by id find the first row.
constexpr std::array<RetailProfileStatDefinition, 182> stat_table{{
    {159, "GENERAL", "GAME_Wins_Total", false, false, 10.0, 1.15, RetailStatFormat::number},
    {160, "GENERAL", "GAME_Losses_Total", false, false, 10.0, 1.15, RetailStatFormat::number},
    {161, "GENERAL", "GAME_Draws_Total", false, false, 10.0, 1.15, RetailStatFormat::number},
    {156, "GENERAL", "MAP_SingleBlocksAdded_Total", true, false, 200.0, 1.21,
     RetailStatFormat::number},
    {157, "GENERAL", "MAP_PrefabAdded_Total", true, false, 50.0, 1.18, RetailStatFormat::number},
    {158, "GENERAL", "MAP_BlocksDestroyed_Total", true, false, 1000.0, 1.21,
     RetailStatFormat::number},
    {1, "GENERAL", "TDM_Kill", true, false, 25.0, 1.15, RetailStatFormat::number},
    {3, "GENERAL", "TDM_Headshot", true, false, 10.0, 1.15, RetailStatFormat::number},
    {4, "GENERAL", "TDM_Melee", true, false, 10.0, 1.15, RetailStatFormat::number},
    {5, "GENERAL", "TDM_Assist", true, false, 15.0, 1.15, RetailStatFormat::number},
    {7, "GENERAL", "TDM_Revenge", true, false, 5.0, 1.15, RetailStatFormat::number},
    {8, "GENERAL", "TDM_Distract", true, false, 10.0, 1.15, RetailStatFormat::number},
    {9, "GENERAL", "TDM_Payback", true, false, 5.0, 1.15, RetailStatFormat::number},
    {10, "GENERAL", "TDM_Reload", true, false, 10.0, 1.15, RetailStatFormat::number},
    {11, "GENERAL", "TDM_Defend", true, false, 15.0, 1.15, RetailStatFormat::number},
    {90, "SOLDIER", "SOLDIER_Minigun_Kills", true, false, 20.0, 1.15, RetailStatFormat::number},
    {91, "SOLDIER", "SOLDIER_RPG_Kills", true, false, 20.0, 1.15, RetailStatFormat::number},
    {92, "SOLDIER", "SOLDIER_RPG2_Kills", true, false, 20.0, 1.15, RetailStatFormat::number},
    {94, "SOLDIER", "SOLDIER_Grenade_Kills", true, false, 20.0, 1.15, RetailStatFormat::number},
    {95, "SOLDIER", "SOLDIER_APG_Kills", true, false, 20.0, 1.15, RetailStatFormat::number},
    {97, "SOLDIER", "SOLDIER_Spade_Kills", true, false, 20.0, 1.15, RetailStatFormat::number},
    {98, "SOLDIER", "SOLDIER_Knife_Kills", true, false, 20.0, 1.15, RetailStatFormat::number},
    {99, "SOLDIER", "SOLDIER_Minigun_Demolish_Total", true, false, 500.0, 1.12,
     RetailStatFormat::number},
    {100, "SOLDIER", "SOLDIER_RPG_Fall_Total", true, false, 3.0, 1.15, RetailStatFormat::number},
    {101, "SOLDIER", "SOLDIER_Airborne_Rocket_Kills", true, false, 5.0, 1.15,
     RetailStatFormat::number},
    {249, "SOLDIER", "SOLDIER_AssaultRifle_Kills", true, false, 20.0, 1.15,
     RetailStatFormat::number},
    {102, "SCOUT", "SCOUT_Sniper_Kills", true, false, 20.0, 1.15, RetailStatFormat::number},
    {103, "SCOUT", "SCOUT_Sniper2_Kills", true, false, 20.0, 1.15, RetailStatFormat::number},
    {104, "SCOUT", "SCOUT_Landmine_Kills", true, false, 5.0, 1.15, RetailStatFormat::number},
    {106, "SCOUT", "SCOUT_Pickaxe_Kills", true, false, 20.0, 1.15, RetailStatFormat::number},
    {107, "SCOUT", "SCOUT_Knife_Kills", true, false, 10.0, 1.15, RetailStatFormat::number},
    {108, "SCOUT", "SCOUT_Sniper_Streak3_Total", true, false, 5.0, 1.15, RetailStatFormat::number},
    {109, "SCOUT", "SCOUT_Sniper_Streak6_Total", true, false, 10.0, 1.15, RetailStatFormat::number},
    {110, "SCOUT", "SCOUT_Sniper_Headshot_Total", true, false, 10.0, 1.15,
     RetailStatFormat::number},
    {111, "SCOUT", "SCOUT_Sniper2_Speed_Total", true, false, 5.0, 1.15, RetailStatFormat::number},
    {250, "SCOUT", "SPECIALIST_AutoPistol_Kills", true, false, 15.0, 1.15,
     RetailStatFormat::number},
    {225, "ENGINEER2", "ENGINEER_SMG_Kills", true, false, 20.0, 1.15, RetailStatFormat::number},
    {226, "ENGINEER2", "ENGINEER_Turret_Kills", true, false, 5.0, 1.15, RetailStatFormat::number},
    {233, "ENGINEER2", "ENGINEER_Snowblower_Kills", true, false, 5.0, 1.15,
     RetailStatFormat::number},
    {229, "ENGINEER2", "ENGINEER_Pickaxe_Kills", true, false, 10.0, 1.15, RetailStatFormat::number},
    {230, "ENGINEER2", "ENGINEER_Jetpack_Kills", true, false, 10.0, 1.15, RetailStatFormat::number},
    {232, "ENGINEER2", "ENGINEER_Jetpack_SMG_Kills", true, false, 10.0, 1.15,
     RetailStatFormat::number},
    {248, "ENGINEER2", "ENGINEER_MineLauncher_Kills", true, false, 5.0, 1.15,
     RetailStatFormat::number},
    {120, "MINER", "MINER_Shotgun_Kills", true, false, 20.0, 1.15, RetailStatFormat::number},
    {121, "MINER", "MINER_Shotgun2_Kills", true, false, 20.0, 1.15, RetailStatFormat::number},
    {122, "MINER", "MINER_Dynamite_Kills", true, false, 5.0, 1.15, RetailStatFormat::number},
    {124, "MINER", "MINER_Superspade_Kills", true, false, 10.0, 1.15, RetailStatFormat::number},
    {125, "MINER", "MINER_Pickaxe_Kills", true, false, 10.0, 1.15, RetailStatFormat::number},
    {126, "MINER", "MINER_Drill_Demolish_Total", true, false, 500.0, 1.18,
     RetailStatFormat::number},
    {127, "MINER", "MINER_Dynamite_Below_Kills", true, false, 5.0, 1.15, RetailStatFormat::number},
    {128, "MINER", "MINER_Shotgun_Headshot_Total", true, false, 10.0, 1.15,
     RetailStatFormat::number},
    {129, "MINER", "MINER_Shotgun_Zombie_Kills", true, false, 10.0, 1.15, RetailStatFormat::number},
    {247, "MINER", "MINER_C4_Kills", true, false, 5.0, 1.15, RetailStatFormat::number},
    {130, "GANGSTER", "GANGSTER_Tommygun_Kills", true, false, 5.0, 1.15, RetailStatFormat::number},
    {131, "GANGSTER", "GANGSTER_Pistol_Kills", true, false, 5.0, 1.15, RetailStatFormat::number},
    {132, "GANGSTER", "GANGSTER_Molotov_Kills", true, false, 5.0, 1.15, RetailStatFormat::number},
    {133, "GANGSTER", "GANGSTER_Crowbar_Kills", true, false, 5.0, 1.15, RetailStatFormat::number},
    {134, "CLASSIC", "CLASSIC_SOLDIER_Rifle_Kills", true, false, 50.0, 1.15,
     RetailStatFormat::number},
    {135, "CLASSIC", "CLASSIC_SOLDIER_Grenade_Kills", true, false, 10.0, 1.15,
     RetailStatFormat::number},
    {136, "CLASSIC", "CLASSIC_SOLDIER_Spade_Kills", true, false, 10.0, 1.15,
     RetailStatFormat::number},
    {137, "CLASSIC", "CLASSIC_SOLDIER_Rifle_Headshot_Total", true, false, 25.0, 1.15,
     RetailStatFormat::number},
    {138, "CLASSIC", "CLASSIC_SOLDIER_Intel_Kills", true, false, 5.0, 1.15,
     RetailStatFormat::number},
    {85, "ZOMBIE", "ZOMBIE_HumansKilled_Total", true, false, 25.0, 1.15, RetailStatFormat::number},
    {86, "ZOMBIE", "ZOMBIE_HumansKilled_InWater_Total", true, false, 5.0, 1.15,
     RetailStatFormat::number},
    {87, "ZOMBIE", "ZOMBIE_HumansKilled_AsPatientZero_Total", true, false, 10.0, 1.15,
     RetailStatFormat::number},
    {88, "ZOMBIE", "ZOMBIE_Blocks_Destroyed_Total", true, false, 666.0, 1.18,
     RetailStatFormat::number},
    {89, "ZOMBIE", "ZOMBIE_Hands_Kills", true, false, 25.0, 1.15, RetailStatFormat::number},
    {237, "SPECIALIST", "SPECIALIST_Machete_Kills", true, false, 20.0, 1.15,
     RetailStatFormat::number},
    {243, "SPECIALIST", "SPECIALIST_Spade_Kills", true, false, 15.0, 1.15,
     RetailStatFormat::number},
    {239, "SPECIALIST", "SPECIALIST_ChemicalBomb_Kills", true, false, 5.0, 1.15,
     RetailStatFormat::number},
    {240, "SPECIALIST", "SPECIALIST_GrenadeLauncher_Kills", true, false, 20.0, 1.15,
     RetailStatFormat::number},
    {250, "SPECIALIST", "SPECIALIST_AutoPistol_Kills", true, false, 15.0, 1.15,
     RetailStatFormat::number},
    {244, "SPECIALIST", "SPECIALIST_Smg_Kills", true, false, 15.0, 1.15, RetailStatFormat::number},
    {242, "SPECIALIST", "SPECIALIST_AutoShotgun_Kills", true, false, 25.0, 1.15,
     RetailStatFormat::number},
    {241, "SPECIALIST", "SPECIALIST_StickyGrenade_Kills", true, false, 10.0, 1.15,
     RetailStatFormat::number},
    {234, "MEDIC", "MEDIC_RiotStick_Kills", true, false, 10.0, 1.15, RetailStatFormat::number},
    {245, "MEDIC", "MEDIC_Pickaxe_Kills", true, false, 5.0, 1.15, RetailStatFormat::number},
    {236, "MEDIC", "MEDIC_LightMachineGun_Kills", true, false, 25.0, 1.15,
     RetailStatFormat::number},
    {246, "MEDIC", "MEDIC_Shotgun2_Kills", true, false, 15.0, 1.15, RetailStatFormat::number},
    {235, "MEDIC", "MEDIC_RiotShield_Kills", true, false, 5.0, 1.15, RetailStatFormat::number},
    {183, "TDM_TITLE", "TDM_mode_score", false, true, 10.0, 1.15, RetailStatFormat::number},
    {188, "VIP_MODE_TITLE", "VIP_mode_score", false, true, 10.0, 1.15, RetailStatFormat::number},
    {12, "VIP_MODE_TITLE", "VIP_Survive", true, false, 50.0, 1.15, RetailStatFormat::number},
    {13, "VIP_MODE_TITLE", "VIP_Escort", true, false, 10.0, 1.15, RetailStatFormat::number},
    {14, "VIP_MODE_TITLE", "VIP_KillEnemyVIP", true, false, 10.0, 1.15, RetailStatFormat::number},
    {15, "VIP_MODE_TITLE", "VIP_Distract", true, false, 5.0, 1.15, RetailStatFormat::number},
    {16, "VIP_MODE_TITLE", "VIP_Kill", true, false, 10.0, 1.15, RetailStatFormat::number},
    {17, "VIP_MODE_TITLE", "VIP_Assault", true, false, 10.0, 1.15, RetailStatFormat::number},
    {18, "VIP_MODE_TITLE", "VIP_Assault_Enemy", true, false, 10.0, 1.15, RetailStatFormat::number},
    {19, "VIP_MODE_TITLE", "VIP_Defend", true, false, 5.0, 1.15, RetailStatFormat::number},
    {190, "TC_TITLE", "Territory_control_mode_score", false, true, 10.0, 1.15,
     RetailStatFormat::number},
    {20, "TC_TITLE", "TC_Occupy", true, false, 25.0, 1.15, RetailStatFormat::number},
    {21, "TC_TITLE", "TC_Claim", true, false, 10.0, 1.15, RetailStatFormat::number},
    {22, "TC_TITLE", "TC_Control", true, false, 5.0, 1.15, RetailStatFormat::number},
    {23, "TC_TITLE", "TC_Defend", true, false, 10.0, 1.15, RetailStatFormat::number},
    {24, "TC_TITLE", "TC_Assault", true, false, 10.0, 1.15, RetailStatFormat::number},
    {25, "TC_TITLE", "TC_Contend", true, false, 100.0, 1.15, RetailStatFormat::number},
    {185, "OCCUPATION_MODE_TITLE", "Occupation_mode_score", false, true, 10.0, 1.15,
     RetailStatFormat::number},
    {26, "OCCUPATION_MODE_TITLE", "OCC_Occupy", true, false, 250.0, 1.15, RetailStatFormat::number},
    {27, "OCCUPATION_MODE_TITLE", "OCC_Carry", true, false, 25.0, 1.15, RetailStatFormat::number},
    {28, "OCCUPATION_MODE_TITLE", "OCC_Boom", true, false, 5.0, 1.15, RetailStatFormat::number},
    {29, "OCCUPATION_MODE_TITLE", "OCC_Distract", true, false, 5.0, 1.15, RetailStatFormat::number},
    {30, "OCCUPATION_MODE_TITLE", "OCC_Carrier_Defend", true, false, 10.0, 1.15,
     RetailStatFormat::number},
    {31, "OCCUPATION_MODE_TITLE", "OCC_Defend", true, false, 10.0, 1.15, RetailStatFormat::number},
    {32, "OCCUPATION_MODE_TITLE", "OCC_Assault", true, false, 10.0, 1.15, RetailStatFormat::number},
    {33, "OCCUPATION_MODE_TITLE", "OCC_Survive", true, false, 5.0, 1.15, RetailStatFormat::number},
    {34, "OCCUPATION_MODE_TITLE", "OCC_Intercept", true, false, 5.0, 1.15,
     RetailStatFormat::number},
    {35, "OCCUPATION_MODE_TITLE", "OCC_LastMan_Total", true, false, 5.0, 1.15,
     RetailStatFormat::number},
    {36, "OCCUPATION_MODE_TITLE", "Occ_Disposal", true, false, 250.0, 1.15,
     RetailStatFormat::number},
    {37, "OCCUPATION_MODE_TITLE", "Occ_Intercept_Disposal", true, false, 250.0, 1.15,
     RetailStatFormat::number},
    {184, "DIAMOND_MINE_TITLE", "Diamond_mine_mode_score", false, true, 10.0, 1.15,
     RetailStatFormat::number},
    {38, "DIAMOND_MINE_TITLE", "DIA_Capture", true, false, 10.0, 1.15, RetailStatFormat::number},
    {39, "DIAMOND_MINE_TITLE", "DIA_Uncover", true, false, 10.0, 1.15, RetailStatFormat::number},
    {40, "DIAMOND_MINE_TITLE", "DIA_Carry", true, false, 25.0, 1.15, RetailStatFormat::number},
    {41, "DIAMOND_MINE_TITLE", "DIA_Escort", true, false, 15.0, 1.15, RetailStatFormat::number},
    {42, "DIAMOND_MINE_TITLE", "DIA_Distract", true, false, 10.0, 1.15, RetailStatFormat::number},
    {43, "DIAMOND_MINE_TITLE", "DIA_Carrier_Defend", true, false, 10.0, 1.15,
     RetailStatFormat::number},
    {44, "DIAMOND_MINE_TITLE", "DIA_Defend", true, false, 15.0, 1.15, RetailStatFormat::number},
    {45, "DIAMOND_MINE_TITLE", "DIA_Assault", true, false, 5.0, 1.15, RetailStatFormat::number},
    {46, "DIAMOND_MINE_TITLE", "DIA_Intercept", true, false, 10.0, 1.15, RetailStatFormat::number},
    {47, "DIAMOND_MINE_TITLE", "DIA_Steal_Total", true, false, 5.0, 1.15, RetailStatFormat::number},
    {48, "DIAMOND_MINE_TITLE", "DIA_FindAndCashIn_Total", true, false, 3.0, 1.15,
     RetailStatFormat::number},
    {189, "CTF_TITLE", "Capture_the_flag_mode_score", false, true, 10.0, 1.15,
     RetailStatFormat::number},
    {49, "CTF_TITLE", "CTF_Capture", true, false, 5.0, 1.15, RetailStatFormat::number},
    {50, "CTF_TITLE", "CTF_Carry", true, false, 25.0, 1.15, RetailStatFormat::number},
    {51, "CTF_TITLE", "CTF_Escort", true, false, 15.0, 1.15, RetailStatFormat::number},
    {52, "CTF_TITLE", "CTF_Claim", true, false, 5.0, 1.15, RetailStatFormat::number},
    {53, "CTF_TITLE", "CTF_Distract", true, false, 10.0, 1.15, RetailStatFormat::number},
    {54, "CTF_TITLE", "CTF_Defend", true, false, 15.0, 1.15, RetailStatFormat::number},
    {55, "CTF_TITLE", "CTF_Assault", true, false, 10.0, 1.15, RetailStatFormat::number},
    {56, "CTF_TITLE", "CTF_Assault_Enemy", true, false, 10.0, 1.15, RetailStatFormat::number},
    {57, "CTF_TITLE", "CTF_Carrier_Defend", true, false, 10.0, 1.15, RetailStatFormat::number},
    {58, "CTF_TITLE", "CTF_Intercept", true, false, 10.0, 1.15, RetailStatFormat::number},
    {182, "ZOMBIE_MODE_TITLE", "Zombie_mode_score", false, true, 10.0, 1.15,
     RetailStatFormat::number},
    {59, "ZOMBIE_MODE_TITLE", "ZOM_Survive", true, false, 250.0, 1.15, RetailStatFormat::number},
    {60, "ZOMBIE_MODE_TITLE", "ZOM_LastMan", true, false, 28.0, 1.15, RetailStatFormat::number},
    {61, "ZOMBIE_MODE_TITLE", "ZOM_KillSurvivor", true, false, 10.0, 1.15,
     RetailStatFormat::number},
    {62, "ZOMBIE_MODE_TITLE", "ZOM_LastManZombieKill", true, false, 5.0, 1.15,
     RetailStatFormat::number},
    {63, "ZOMBIE_MODE_TITLE", "ZOM_Zombies_Killed_Total", true, false, 50.0, 1.15,
     RetailStatFormat::number},
    {64, "ZOMBIE_MODE_TITLE", "ZOM_Time_Survived_Total", true, false, 1800.0, 1.16,
     RetailStatFormat::number},
    {65, "ZOMBIE_MODE_TITLE", "ZOM_LastMan_Time_Total", true, false, 28.0, 1.15,
     RetailStatFormat::number},
    {66, "ZOMBIE_MODE_TITLE", "ZOM_Pistol_ZombieKill_Total", true, false, 5.0, 1.15,
     RetailStatFormat::number},
    {67, "ZOMBIE_MODE_TITLE", "ZOM_LastMan_Kills_Total", true, false, 5.0, 1.15,
     RetailStatFormat::number},
    {68, "ZOMBIE_MODE_TITLE", "ZOM_LastManStanding_Total", true, false, 60.0, 1.15,
     RetailStatFormat::number},
    {186, "DEMOLITION_TITLE", "Demolition_mode_score", false, true, 10.0, 1.15,
     RetailStatFormat::number},
    {69, "DEMOLITION_TITLE", "DEM_Destroy", true, false, 200.0, 1.15, RetailStatFormat::number},
    {70, "DEMOLITION_TITLE", "DEM_Repair", true, false, 100.0, 1.15, RetailStatFormat::number},
    {71, "DEMOLITION_TITLE", "DEM_Defend", true, false, 10.0, 1.15, RetailStatFormat::number},
    {72, "DEMOLITION_TITLE", "DEM_Assault", true, false, 10.0, 1.15, RetailStatFormat::number},
    {73, "DEMOLITION_TITLE", "DEM_Repair_Total", true, false, 1000.0, 1.16,
     RetailStatFormat::number},
    {74, "DEMOLITION_TITLE", "DEM_DestroyOverMultiple_Total", true, false, 1000.0, 1.16,
     RetailStatFormat::number},
    {75, "DEMOLITION_TITLE", "DEM_FinalDamageToBase_Total", true, false, 5.0, 1.15,
     RetailStatFormat::number},
    {187, "MULTIHILL_TITLE", "Multihill_mode_score", false, true, 10.0, 1.15,
     RetailStatFormat::number},
    {76, "MULTIHILL_TITLE", "MH_Occupy", true, false, 100.0, 1.15, RetailStatFormat::number},
    {77, "MULTIHILL_TITLE", "MH_First", true, false, 5.0, 1.15, RetailStatFormat::number},
    {78, "MULTIHILL_TITLE", "MH_Claim", true, false, 5.0, 1.15, RetailStatFormat::number},
    {79, "MULTIHILL_TITLE", "MH_Control", true, false, 10.0, 1.15, RetailStatFormat::number},
    {80, "MULTIHILL_TITLE", "MH_Defend", true, false, 10.0, 1.15, RetailStatFormat::number},
    {81, "MULTIHILL_TITLE", "MH_Assault", true, false, 10.0, 1.15, RetailStatFormat::number},
    {82, "MULTIHILL_TITLE", "MH_Contest", true, false, 5.0, 1.15, RetailStatFormat::number},
    {83, "MULTIHILL_TITLE", "MH_Survive_Airstrike_Total", true, false, 5.0, 1.15,
     RetailStatFormat::number},
    {84, "MULTIHILL_TITLE", "MH_Trigger_Airstrike_Total", true, false, 10.0, 1.15,
     RetailStatFormat::number},
    {162, "HOURS_PLAYED", "Ancient_Egypt_time_score", false, false, 10.0, 1.15,
     RetailStatFormat::hours},
    {163, "HOURS_PLAYED", "Arctic_Base_time_score", false, false, 10.0, 1.15,
     RetailStatFormat::hours},
    {164, "HOURS_PLAYED", "Bran_Castle_time_score", false, false, 10.0, 1.15,
     RetailStatFormat::hours},
    {165, "HOURS_PLAYED", "Dragon_Island_time_score", false, false, 10.0, 1.15,
     RetailStatFormat::hours},
    {166, "HOURS_PLAYED", "London_time_score", false, false, 10.0, 1.15, RetailStatFormat::hours},
    {167, "HOURS_PLAYED", "Lunar_Base_time_score", false, false, 10.0, 1.15,
     RetailStatFormat::hours},
    {168, "HOURS_PLAYED", "Mayan_Jungle_time_score", false, false, 10.0, 1.15,
     RetailStatFormat::hours},
    {169, "HOURS_PLAYED", "Spooky_Mansion_time_score", false, false, 10.0, 1.15,
     RetailStatFormat::hours},
    {170, "HOURS_PLAYED", "Tokyo_Neon_time_score", false, false, 10.0, 1.15,
     RetailStatFormat::hours},
    {171, "HOURS_PLAYED", "Hiesville_time_score", false, false, 10.0, 1.15,
     RetailStatFormat::hours},
    {172, "HOURS_PLAYED", "Block_Ness_time_score", false, false, 10.0, 1.15,
     RetailStatFormat::hours},
    {173, "HOURS_PLAYED", "Castle_Wars_time_score", false, false, 10.0, 1.15,
     RetailStatFormat::hours},
    {174, "HOURS_PLAYED", "Double_Dragon_time_score", false, false, 10.0, 1.15,
     RetailStatFormat::hours},
    {175, "HOURS_PLAYED", "WW1_time_score", false, false, 10.0, 1.15, RetailStatFormat::hours},
    {176, "HOURS_PLAYED", "To_The_Bridge_time_score", false, false, 10.0, 1.15,
     RetailStatFormat::hours},
    {177, "HOURS_PLAYED", "Crossroads_time_score", false, false, 10.0, 1.15,
     RetailStatFormat::hours},
    {178, "HOURS_PLAYED", "Winter_Valley_time_score", false, false, 10.0, 1.15,
     RetailStatFormat::hours},
    {179, "HOURS_PLAYED", "Trenches_time_score", false, false, 10.0, 1.15, RetailStatFormat::hours},
    {180, "HOURS_PLAYED", "City_Of_Chicago_time_score", false, false, 10.0, 1.15,
     RetailStatFormat::hours},
    {181, "HOURS_PLAYED", "Alcatraz_time_score", false, false, 10.0, 1.15, RetailStatFormat::hours},
}};

// Codes 0 to 250; an empty label has no name.
constexpr std::array<std::string_view, 251> score_reason_labels{
    "",
    "TDM_Kill",
    "TDM_Suicide",
    "TDM_Headshot",
    "TDM_Melee",
    "TDM_Assist",
    "TDM_TeamKill",
    "TDM_Revenge",
    "TDM_Distract",
    "TDM_Payback",
    "TDM_Reload",
    "TDM_Defend",
    "VIP_Survive",
    "VIP_Escort",
    "VIP_KillEnemyVIP",
    "VIP_Distract",
    "VIP_Kill",
    "VIP_Assault",
    "VIP_Assault_Enemy",
    "VIP_Defend",
    "TC_Occupy",
    "TC_Claim",
    "TC_Control",
    "TC_Defend",
    "TC_Assault",
    "TC_Contend",
    "OCC_Occupy",
    "OCC_Carry",
    "OCC_Boom",
    "OCC_Distract",
    "OCC_Carrier_Defend",
    "OCC_Defend",
    "OCC_Assault",
    "OCC_Survive",
    "OCC_Intercept",
    "OCC_LastMan_Total",
    "Occ_Disposal",
    "Occ_Intercept_Disposal",
    "DIA_Capture",
    "DIA_Uncover",
    "DIA_Carry",
    "DIA_Escort",
    "DIA_Distract",
    "DIA_Carrier_Defend",
    "DIA_Defend",
    "DIA_Assault",
    "DIA_Intercept",
    "DIA_Steal_Total",
    "DIA_FindAndCashIn_Total",
    "CTF_Capture",
    "CTF_Carry",
    "CTF_Escort",
    "CTF_Claim",
    "CTF_Distract",
    "CTF_Defend",
    "CTF_Assault",
    "CTF_Assault_Enemy",
    "CTF_Carrier_Defend",
    "CTF_Intercept",
    "ZOM_Survive",
    "ZOM_LastMan",
    "ZOM_KillSurvivor",
    "ZOM_LastManZombieKill",
    "ZOM_Zombies_Killed_Total",
    "ZOM_Time_Survived_Total",
    "ZOM_LastMan_Time_Total",
    "ZOM_Pistol_ZombieKill_Total",
    "ZOM_LastMan_Kills_Total",
    "ZOM_LastManStanding_Total",
    "DEM_Destroy",
    "DEM_Repair",
    "DEM_Defend",
    "DEM_Assault",
    "DEM_Repair_Total",
    "DEM_DestroyOverMultiple_Total",
    "DEM_FinalDamageToBase_Total",
    "MH_Occupy",
    "MH_First",
    "MH_Claim",
    "MH_Control",
    "MH_Defend",
    "MH_Assault",
    "MH_Contest",
    "MH_Survive_Airstrike_Total",
    "MH_Trigger_Airstrike_Total",
    "ZOMBIE_HumansKilled_Total",
    "ZOMBIE_HumansKilled_InWater_Total",
    "ZOMBIE_HumansKilled_AsPatientZero_Total",
    "ZOMBIE_Blocks_Destroyed_Total",
    "ZOMBIE_Hands_Kills",
    "SOLDIER_Minigun_Kills",
    "SOLDIER_RPG_Kills",
    "SOLDIER_RPG2_Kills",
    "SOLDIER_Pistol_Kills",
    "SOLDIER_Grenade_Kills",
    "SOLDIER_APG_Kills",
    "SOLDIER_Snowblower_Kills",
    "SOLDIER_Spade_Kills",
    "SOLDIER_Knife_Kills",
    "SOLDIER_Minigun_Demolish_Total",
    "SOLDIER_RPG_Fall_Total",
    "SOLDIER_Airborne_Rocket_Kills",
    "SCOUT_Sniper_Kills",
    "SCOUT_Sniper2_Kills",
    "SCOUT_Landmine_Kills",
    "SCOUT_Snowblower_Kills",
    "SCOUT_Pickaxe_Kills",
    "SCOUT_Knife_Kills",
    "SCOUT_Sniper_Streak3_Total",
    "SCOUT_Sniper_Streak6_Total",
    "SCOUT_Sniper_Headshot_Total",
    "SCOUT_Sniper2_Speed_Total",
    "ROCKETEER_SMG_Kills",
    "ROCKETEER_Turret_Kills",
    "ROCKETEER_Grenade_Kills",
    "ROCKETEER_Spade_Kills",
    "ROCKETEER_Pickaxe_Kills",
    "ROCKETEER_Jetpack_Kills",
    "ROCKETEER_Jetpack_Grenade_Kills",
    "ROCKETEER_Jetpack_SMG_Kills",
    "MINER_Shotgun_Kills",
    "MINER_Shotgun2_Kills",
    "MINER_Dynamite_Kills",
    "MINER_Snowblower_Kills",
    "MINER_Superspade_Kills",
    "MINER_Pickaxe_Kills",
    "MINER_Drill_Demolish_Total",
    "MINER_Dynamite_Below_Kills",
    "MINER_Shotgun_Headshot_Total",
    "MINER_Shotgun_Zombie_Kills",
    "GANGSTER_Tommygun_Kills",
    "GANGSTER_Pistol_Kills",
    "GANGSTER_Molotov_Kills",
    "GANGSTER_Crowbar_Kills",
    "CLASSIC_SOLDIER_Rifle_Kills",
    "CLASSIC_SOLDIER_Grenade_Kills",
    "CLASSIC_SOLDIER_Spade_Kills",
    "CLASSIC_SOLDIER_Rifle_Headshot_Total",
    "CLASSIC_SOLDIER_Intel_Kills",
    "COMBAT_5InARow_Total",
    "COMBAT_10InARow_Total",
    "COMBAT_15InARow_Total",
    "COMBAT_DistanceRan_Total",
    "COMBAT_AmmoDrop_Total",
    "COMBAT_HealthDrop_Total",
    "COMBAT_BlockDrop_Total",
    "COMBAT_GrenadeDemolish_Total",
    "COMBAT_KillJetpack_Total",
    "COMBAT_Pickaxe_Kills",
    "COMBAT_Pistol_Kills",
    "COMBAT_Spade_Kills",
    "COMBAT_TurretEvasion_Total",
    "COMBAT_Teabag_Total",
    "COMBAT_TeabagClassic_Total",
    "COMBAT_KillsAtLowHealth_Total",
    "COMBAT_TimeInAir_Total",
    "MAP_SingleBlocksAdded_Total",
    "MAP_PrefabAdded_Total",
    "MAP_BlocksDestroyed_Total",
    "GAME_Wins_Total",
    "GAME_Losses_Total",
    "GAME_Draws_Total",
    "Ancient_Egypt_time_score",
    "Arctic_Base_time_score",
    "Bran_Castle_time_score",
    "Dragon_Island_time_score",
    "London_time_score",
    "Lunar_Base_time_score",
    "Mayan_Jungle_time_score",
    "Spooky_Mansion_time_score",
    "Tokyo_Neon_time_score",
    "Hiesville_time_score",
    "Block_Ness_time_score",
    "Castle_Wars_time_score",
    "Double_Dragon_time_score",
    "WW1_time_score",
    "To_The_Bridge_time_score",
    "Crossroads_time_score",
    "Winter_Valley_time_score",
    "Trenches_time_score",
    "City_Of_Chicago_time_score",
    "Alcatraz_time_score",
    "Zombie_mode_score",
    "TDM_mode_score",
    "Diamond_mine_mode_score",
    "Occupation_mode_score",
    "Demolition_mode_score",
    "Multihill_mode_score",
    "VIP_mode_score",
    "Capture_the_flag_mode_score",
    "Territory_control_mode_score",
    "Classic_CTF_mode_score",
    "TDM_total_score",
    "VIP_total_score",
    "TC_total_score",
    "OCC_total_score",
    "DIA_total_score",
    "CTF_total_score",
    "ZOM_total_score",
    "DEM_total_score",
    "MH_total_score",
    "Complete_total_score",
    "COM_TDM_ASSIST",
    "COM_TDM_RETRIBUTION",
    "COM_VIP_SURVIVE",
    "COM_VIP_ASSAULT",
    "COM_VIP_DEFEND",
    "COM_VIP_ESCORT",
    "COM_TC_CONTEND",
    "COM_OCC_CARRY",
    "COM_OCC_ASSIST",
    "COM_OCC_DEFEND",
    "COM_OCC_SURVIVAL",
    "COM_DIA_ASSIST",
    "COM_DIA_ASSAULT",
    "COM_DIA_STEAL",
    "COM_CTF_ASSIST",
    "COM_CTF_DEFEND",
    "COM_CTF_ASSAULT",
    "COM_MH_CONTROL",
    "DEATH_SCORE_REASON",
    "",
    "SUPER_MARKSMAN_SCORE_REASON",
    "SUPER_SPRINTER_SCORE_REASON",
    "KICKED_SCORE_REASON",
    "ENGINEER_SMG_Kills",
    "ENGINEER_Turret_Kills",
    "",
    "",
    "ENGINEER_Pickaxe_Kills",
    "ENGINEER_Jetpack_Kills",
    "",
    "ENGINEER_Jetpack_SMG_Kills",
    "ENGINEER_Snowblower_Kills",
    "MEDIC_RiotStick_Kills",
    "MEDIC_RiotShield_Kills",
    "MEDIC_LightMachineGun_Kills",
    "SPECIALIST_Machete_Kills",
    "",
    "SPECIALIST_ChemicalBomb_Kills",
    "SPECIALIST_GrenadeLauncher_Kills",
    "SPECIALIST_StickyGrenade_Kills",
    "SPECIALIST_AutoShotgun_Kills",
    "SPECIALIST_Spade_Kills",
    "SPECIALIST_Smg_Kills",
    "MEDIC_Pickaxe_Kills",
    "MEDIC_Shotgun2_Kills",
    "MINER_C4_Kills",
    "ENGINEER_MineLauncher_Kills",
    "SOLDIER_AssaultRifle_Kills",
    "SPECIALIST_AutoPistol_Kills",
};
// Multipliers for the level thresholds, indexed by the level being reached. Entries up to 14 are
// 2, and from there the factor rises by one per level: 15 gives 3, 20 gives 8 and 99 gives 87. The
// two parts meet without a jump, since 14 minus 12 is also 2. calculate_retail_progression_level()
// applies one entry per step, so thresholds roughly double at first and grow much faster later.
constexpr std::array<double, 100> ease_table() {
    std::array<double, 100> table{};
    for (std::size_t level = 0; level < table.size(); ++level)
        table[level] = level <= 14 ? 2.0 : static_cast<double>(level) - 12.0;
    return table;
}

// Highest level the curve can return. The threshold loop raises the level only while it is below
// this, which also bounds the number of steps for any input.
constexpr std::int32_t max_level = 100000;

using C = RetailRankCriterion;
// Each criterion pairs a stat id with a level that the player has to pass, not just reach. The
// number after each criteria list says how many of its entries count: the second ENGINEER2 list
// has two, and its third entry is padding that achieved() never reads. The same stat may stand in
// both lists with a different level, as 131 does for GANGSTER. The row order is the order of the
// ranks in the profile.
constexpr std::array<RetailRankDefinition, 17> rank_table{{
    {"SOLDIER", {C{92, 5}, C{98, 5}, C{99, 5}}, 3, {C{90, 20}, C{101, 20}, C{154, 20}}, 3},
    {"SCOUT", {C{103, 5}, C{108, 5}, C{147, 5}}, 3, {C{111, 20}, C{109, 20}, C{110, 20}}, 3},
    {"ENGINEER2", {C{233, 5}, C{8, 5}, C{10, 5}}, 3, {C{230, 20}, C{151, 20}, C{}}, 2},
    {"MINER", {C{121, 5}, C{126, 5}, C{11, 5}}, 3, {C{122, 20}, C{5, 20}, C{125, 20}}, 3},
    {"GANGSTER", {C{132, 5}, C{7, 5}, C{131, 5}}, 3, {C{133, 20}, C{16, 20}, C{131, 20}}, 3},
    {"SPECIALIST", {C{244, 5}, C{241, 5}, C{237, 5}}, 3, {C{242, 20}, C{250, 20}, C{237, 20}}, 3},
    {"MEDIC", {C{236, 5}, C{235, 5}, C{245, 5}}, 3, {C{236, 20}, C{235, 20}, C{234, 20}}, 3},
    {"TDM_TITLE", {C{3, 5}, C{4, 5}, C{140, 5}}, 3, {C{9, 20}, C{7, 20}, C{141, 20}}, 3},
    {"CTF_TITLE", {C{49, 5}, C{56, 5}, C{52, 5}}, 3, {C{58, 20}, C{55, 20}, C{57, 20}}, 3},
    {"DIAMOND_MINE_TITLE", {C{38, 5}, C{42, 5}, C{43, 5}}, 3, {C{48, 20}, C{47, 20}, C{45, 20}}, 3},
    {"DEMOLITION_TITLE", {C{72, 5}, C{71, 5}, C{75, 5}}, 3, {C{74, 20}, C{73, 20}, C{123, 20}}, 3},
    {"MULTIHILL_TITLE", {C{77, 5}, C{81, 5}, C{80, 5}}, 3, {C{83, 20}, C{84, 20}, C{82, 20}}, 3},
    {"OCCUPATION_MODE_TITLE",
     {C{28, 5}, C{30, 5}, C{29, 5}},
     3,
     {C{33, 20}, C{35, 20}, C{32, 20}},
     3},
    {"TC_TITLE", {C{21, 5}, C{24, 5}, C{23, 5}}, 3, {C{139, 20}, C{22, 20}, C{24, 20}}, 3},
    {"VIP_MODE_TITLE", {C{14, 5}, C{15, 5}, C{16, 5}}, 3, {C{14, 20}, C{19, 20}, C{16, 20}}, 3},
    {"ZOMBIE_MODE_TITLE", {C{60, 5}, C{62, 5}, C{87, 5}}, 3, {C{66, 20}, C{86, 20}, C{129, 20}}, 3},
    {"CLASSIC", {C{138, 5}, C{134, 5}, C{135, 5}}, 3, {C{137, 20}, C{135, 20}, C{136, 20}}, 3},
}};

// Categories of the second profile list, in display order. The strings must match the category
// column of stat_table exactly, because append_category() selects rows by comparing them; a name
// without a match yields a heading with no rows under it.
constexpr std::string_view game_mode_categories[] = {
    "GENERAL",          "TDM_TITLE",          "VIP_MODE_TITLE", "OCCUPATION_MODE_TITLE",
    "TC_TITLE",         "DIAMOND_MINE_TITLE", "CTF_TITLE",      "ZOMBIE_MODE_TITLE",
    "DEMOLITION_TITLE", "MULTIHILL_TITLE",    "HOURS_PLAYED"};
// Categories of the third profile list, in display order. Together with game_mode_categories they
// cover each category of stat_table once. A new category in the table has to be added to one of
// the two lists, or its stats never appear in the profile.
constexpr std::string_view class_categories[] = {"SOLDIER",  "SCOUT",      "ENGINEER2",
                                                 "MINER",    "SPECIALIST", "MEDIC",
                                                 "GANGSTER", "CLASSIC",    "ZOMBIE"};

// The tools the equipment tab leaves out: the empty slot and the stand-in
// pistol.
constexpr std::uint8_t null_tool = 39;
constexpr std::uint8_t fake_pistol_tool = 40;

// Looks a key up without inserting it and returns a copy, so a player who has no entry for a stat
// gets a default score. Callers therefore need no check of their own for absent keys. Stat ids and
// the per-tool keys starting at 1000, 2000 and 3000 all go through here.
RetailProfileScoreValue score_of(const RetailProfileScores& scores, std::uint32_t key) {
    const auto found = scores.find(key);
    return found == scores.end() ? RetailProfileScoreValue{} : found->second;
}

// Finds the first row with this id by a linear scan, or returns null for an id that has no row.
// The pointer refers to the constant table and stays valid for the whole run. The two rows of stat
// 250 have the same base and growth, so taking the first one does not change the level.
const RetailProfileStatDefinition* stat_definition(std::uint32_t id) {
    for (const RetailProfileStatDefinition& row : stat_table)
        if (row.id == id) return &row;
    return nullptr;
}

// A whole figure after truncation toward zero.
std::string truncated_text(double value) {
    // Non-finite values must be caught here, since std::to_chars would write them as words such as
    // inf or nan.
    if (!std::isfinite(value)) return "0";
    // The fraction is cut before formatting because formatting with no decimals rounds: 66.67
    // would become 67, while truncation gives 66.
    return fixed_notation_text(std::trunc(value), 0);
}

// Tells whether the player has passed the first count criteria of a rank step. The comparison is
// strict, so a criterion level of 5 needs curve level 6. With base 20 and growth 1.15 the level
// ends are 40, 126, 344, 826 and 1836, so the sixth level starts at a value of 1837. All counted
// criteria must hold; one failure ends the check.
bool achieved(const RetailProfileScores& scores, std::span<const RetailRankCriterion> criteria,
              std::uint8_t count) {
    // An empty requirement counts as not achieved, instead of being met by everyone. The upper
    // bound also protects the call to first(), which requires a count no larger than the span.
    if (count < 1 || count > criteria.size()) return false;
    for (const RetailRankCriterion& criterion : criteria.first(count)) {
        const RetailProfileStatDefinition* row = stat_definition(criterion.stat_id);
        // A stat that has no row or no curve counts as level 1, the lowest level there is. Any
        // criterion level of 1 or more then fails the test below. The level comes from the value
        // of the score, never from its points.
        const std::int32_t level =
            row == nullptr || !row->has_curve
                ? 1
                : calculate_retail_progression_level(score_of(scores, criterion.stat_id).value,
                                                     row->base, row->growth)
                      .level;
        // Both sides are compared as 64-bit signed numbers, so the result does not depend on the
        // integer type of the criterion level.
        if (static_cast<std::int64_t>(criterion.level) >= level) return false;
    }
    return true;
}

// Formats the figure shown beside a stat. shows_points selects the points of the score instead of
// its value, and the row's format then decides the text. The choice affects only this text; the
// level and progress in append_category() are computed from the value in either case.
std::string stat_value_text(const RetailProfileStatDefinition& row, RetailProfileScoreValue score) {
    const double shown = row.shows_points ? score.points : score.value;
    switch (row.format) {
        case RetailStatFormat::number:
            return retail_number_text(shown);
        case RetailStatFormat::hours:
            // Zero is shown as a plain 0, not as 0.00.
            if (shown == 0.0) return "0";
            // The stored figure is divided by 60 and always keeps two decimals, so 90 becomes 1.50
            // and 45 becomes 0.75. Trailing zeros stay, unlike in retail_number_text().
            return std::isfinite(shown) ? fixed_notation_text(shown / 60.0, 2) : "0";
        case RetailStatFormat::percent:
            // The score is a fraction here: 0.256 becomes 25.6 and is cut to 25%.
            return truncated_text(shown * 100.0) + "%";
    }
    // Reached only for a format value outside the enumerators handled above.
    return "0";
}

// Appends a heading row for the category and then one row for each of its stats, in table order.
// Rows are added behind what the vector already holds, so successive calls build one list out of
// several sections. Stats the player has no score for are still listed, with the text and level of
// a default score.
void append_category(std::vector<PlayerProfileRow>& rows, std::string_view category,
                     const RetailProfileScores& scores) {
    rows.push_back({PlayerProfileRowKind::category,
                    std::string(category),
                    std::string(category),
                    {},
                    std::nullopt,
                    std::nullopt});
    // The scan goes by category, not by id, so stat 250 appears under both SCOUT and SPECIALIST.
    // Both lines read the same score and show the same level.
    for (const RetailProfileStatDefinition& row : stat_table) {
        if (row.category != category) continue;
        const RetailProfileScoreValue score = score_of(scores, row.id);
        PlayerProfileRow line{
            PlayerProfileRowKind::stat,  std::string(category), std::string(row.label),
            stat_value_text(row, score), std::nullopt,          std::nullopt};
        // Rows without a curve keep progress and level empty, which lets a reader of the profile
        // tell them apart from a stat that has a curve but is still at level 1.
        if (row.has_curve) {
            const RetailProgressionLevel curve =
                calculate_retail_progression_level(score.value, row.base, row.growth);
            // The curve's percentage can pass 100, because levels go by the whole part of the
            // value while the percentage uses all of it. At base 10 a value of 20.5 is still level
            // 1 but gives 102.5 percent, and the clamp holds the bar at 1.0.
            line.progress = std::clamp(curve.percent / 100.0, 0.0, 1.0);
            // The limits are passed on unclamped together with the raw value, so these figures can
            // lie slightly outside the range the progress bar shows.
            line.level = PlayerProfileRowLevel{curve.level, score.value, curve.start_threshold,
                                               curve.end_threshold};
        }
        rows.push_back(std::move(line));
    }
}

}  // namespace

// ease_table() is constexpr, so this array is filled at constant initialization and is ready
// before any dynamic initializer of the program runs.
const std::array<double, 100> level_ease_factor = ease_table();

// The span views the constant table itself, so it stays valid for the whole run and costs no copy.
// Rows come in display order within each category and are not sorted by id; a search by id has to
// scan them.
std::span<const RetailProfileStatDefinition> retail_profile_stats() {
    return stat_table;
}

// Counts rows, not distinct ids: stat 250 contributes two.
std::size_t retail_profile_stat_definition_count() {
    return stat_table.size();
}

// A view of the constant rank table, in the same order in which build_retail_player_profile()
// lists the ranks.
std::span<const RetailRankDefinition> retail_rank_definitions() {
    return rank_table;
}

std::size_t retail_rank_definition_count() {
    return rank_table.size();
}

// Writes a number without an exponent and with a fixed count of decimals. std::to_chars ignores
// the locale, so the decimal mark is always a point; retail_number_text() relies on that when it
// trims. Callers check for NaN and infinity before calling, as these would come out as words.
std::string fixed_notation_text(double value, int decimals) {
    // The largest double has 309 digits before the point. With a sign and the point that makes 311
    // characters, which leaves room for 89 decimals.
    char buffer[400];
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // A result that does not fit the buffer is reported as an error, and the text falls back to 0
    // instead of being cut short.
    if (written.ec != std::errc{}) return "0";
    // std::to_chars adds no terminating zero, so the end pointer it returns sets the length of the
    // string.
    return std::string(buffer, written.ptr);
}

// Shows a number as briefly as two decimals allow. Whole numbers get no decimals, and others lose
// their trailing zeros: 7 stays 7, 2.5 goes through 2.50 to 2.5, and 2.004 goes through 2.00 to 2.
// NaN and infinity are shown as 0.
std::string retail_number_text(double value) {
    if (!std::isfinite(value)) value = 0.0;
    // The tolerance absorbs small floating-point errors, so a sum such as 2.9999999 is printed as
    // 3.
    if (std::fabs(value - std::round(value)) < 0.000001) return fixed_notation_text(value, 0);
    std::string text = fixed_notation_text(value, 2);
    // Two decimals were requested, so the text contains a point and the trimming stops there at
    // the latest. Without that point, the zeros of a number such as 100 would be removed too.
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    // When both decimals were zeros the point is left at the end and has to go as well.
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// Assembles the whole profile from one score map. It fills four row lists in fixed positions:
// ranks in rows[0], mode and general stats in rows[1], class stats in rows[2] and per-tool figures
// in rows[3]. The map is only read, and every text is copied into the result, so the profile does
// not depend on the map after the call.
PlayerProfileData build_retail_player_profile(std::string player_name,
                                              const RetailProfileScores& scores) {
    PlayerProfileData data;
    data.player_name = std::move(player_name);
    // Key 1 is the TDM_Kill stat of the tables above.
    const double kills = score_of(scores, 1).value;
    const auto deaths = scores.find(220);
    // Key 220 carries the label DEATH_SCORE_REASON. The division is done only above one death: 30
    // kills and 4 deaths give 7.5, while with one death, none or no entry at all the ratio is the
    // kill count itself, which also avoids dividing by zero.
    data.kill_death_ratio =
        deaths != scores.end() && deaths->second.value > 1 ? kills / deaths->second.value : kills;

    std::vector<PlayerProfileRow>& ranks = data.rows[0];
    for (const RetailRankDefinition& rank : rank_table) {
        const bool intermediate = achieved(scores, rank.intermediate, rank.intermediate_count);
        // Advanced builds on intermediate. A player who meets only the advanced criteria stays at
        // BEGINNER, and the second check is skipped when the first one fails.
        const bool advanced = intermediate && achieved(scores, rank.advanced, rank.advanced_count);
        // A rank row has no category, and its value text is the name of the step reached instead
        // of a number.
        ranks.push_back({PlayerProfileRowKind::rank,
                         {},
                         std::string(rank.name),
                         advanced       ? "ADVANCED"
                         : intermediate ? "INTERMEDIATE"
                                        : "BEGINNER",
                         std::nullopt,
                         std::nullopt});
    }
    for (const std::string_view category : game_mode_categories)
        append_category(data.rows[1], category, scores);
    for (const std::string_view category : class_categories)
        append_category(data.rows[2], category, scores);

    std::vector<PlayerProfileRow>& equipment = data.rows[3];
    // Adds one heading and then one row per catalog tool, with the text supplied by value_of for
    // the tool's id. Both sections below walk the same catalog with the same exclusions, so they
    // list the same tools in the same order. Tools the player never used are listed too.
    const auto section = [&](std::string_view heading, auto value_of) {
        equipment.push_back({PlayerProfileRowKind::category,
                             std::string(heading),
                             std::string(heading),
                             {},
                             std::nullopt,
                             std::nullopt});
        for (const world::WeaponDefinition& tool : world::weapon_catalog()) {
            if (tool.id == null_tool || tool.id == fake_pistol_tool) continue;
            equipment.push_back({PlayerProfileRowKind::stat, std::string(heading),
                                 std::string(tool.name), value_of(tool.id), std::nullopt,
                                 std::nullopt});
        }
    };
    section("WEAPON_ACCURACY", [&](std::uint32_t id) {
        // Per-tool figures share the score map with the stats, at fixed offsets from the tool id:
        // tool 7 has its shots under 1007, its hits under 2007 and its points under 3007. The
        // ranges stay apart as long as tool ids are below 1000.
        const double shots = score_of(scores, 1000 + id).value;
        const double hits = score_of(scores, 2000 + id).value;
        // A tool without shots shows 0% instead of dividing by zero. The ratio is not capped, so 3
        // hits on 2 shots would show 150%, and 2 hits on 3 shots show 66% because the fraction is
        // cut off.
        const double ratio = shots > 0 ? hits / shots : 0.0;
        return truncated_text(ratio * 100.0) + "%";
    });
    section("WEAPON_POINTS", [&](std::uint32_t id) {
        // This section reads the points of the score, while the accuracy section reads the values.
        return retail_number_text(score_of(scores, 3000 + id).points);
    });
    return data;
}

// Walks the thresholds upward from level 1 until the value fits, and returns the level with its
// limits and the percentage covered. With base 10 and growth 1.15 the levels end at 20, 63, 172
// and 413. A value of 100 passes 20 and 63, so it is level 3 between 63 and 172, at (100 - 63) /
// 109, or about 33.9 percent. append_category(), achieved() and retail_progression_for_stat() all
// take their levels from here, so a change affects ranks as well as displayed levels.
RetailProgressionLevel calculate_retail_progression_level(double value, double base,
                                                          double growth) {
    // Unusable input is replaced instead of rejected, so the result is always a level. A negative
    // or non-finite value counts as 0, and a bad base or growth falls back to 10 or 1.15
    // independently of the other.
    if (!std::isfinite(value) || value < 0.0) value = 0.0;
    if (!std::isfinite(base) || base <= 0.0) base = 10.0;
    if (!std::isfinite(growth) || growth <= 0.0) growth = 1.15;
    // Only the whole part decides the level, so 20.9 does not yet leave a level that ends at 20.
    // The percentage below still uses the full value.
    const double whole = std::floor(value);
    std::int32_t level = 1;
    double start = 0.0;
    double end = 2.0 * base;
    // The comparison is strict, so a value equal to the end stays in its level at 100 percent. At
    // base 10, 20 is still level 1 and 21 is the first value of level 2.
    while (whole > end) {
        if (level == max_level) break;
        // The step grows with the current level and is added to the current end before the factor
        // is applied. At base 10 and growth 1.15, level 1 gives 11.5 + 20 = 31.5, doubled to 63;
        // level 2 gives 23 + 63 = 86, doubled to 172.
        double next = level * growth * base + end;
        // The factor belongs to the level being entered, hence the index level + 1. The bound
        // keeps that index inside the 100 entries; from level 100 on the threshold grows by the
        // plain step alone.
        if (level + 1 <= 99) next *= level_ease_factor[static_cast<std::size_t>(level + 1)];
        const double rounded = std::round(next);
        // Catches a threshold that overflowed or no longer rises. With the curves of stat_table
        // the end at level 99 is beyond 1e130, where adding a step does not change a double any
        // more. Without this exit the loop could go on through levels of zero width.
        if (!std::isfinite(rounded) || rounded <= end) {
            start = end;
            // The last level is open: no finite value exceeds this end, so everything above its
            // start belongs to it.
            end = std::numeric_limits<double>::max();
            ++level;
            break;
        }
        // The old end must become the new start before it is overwritten, which keeps neighboring
        // levels free of gaps.
        start = end;
        end = rounded;
        ++level;
    }
    const double span = end - start;
    // Dividing 100 by the span first keeps the product from overflowing in the open last level,
    // where the span is close to the largest double. A span of 0.001 or less is treated as 0.001,
    // since 100 / 0.001 is 100000, so a tiny base cannot cause a division by almost zero.
    const double percent =
        span > 0.001 ? (value - start) * (100.0 / span) : (value - start) * 100000.0;
    return {level, percent, start, end};
}

// Gives the level for a single stat id and value without a score map. The first row with the id
// decides. An unknown id and a row without a curve both return no value, in contrast to
// achieved(), which counts those cases as level 1.
std::optional<RetailProgressionLevel> retail_progression_for_stat(std::uint32_t stat,
                                                                  double value) {
    for (const RetailProfileStatDefinition& row : stat_table) {
        if (row.id != stat) continue;
        if (!row.has_curve) return std::nullopt;
        return calculate_retail_progression_level(value, row.base, row.growth);
    }
    return std::nullopt;
}

// Returns the name for a score reason, or a made-up one when the table has none, so the result is
// never empty. Code 1 gives TDM_Kill, code 221 has an empty label and gives STAT_221, and code 251
// lies past the table and gives STAT_251.
std::string retail_score_reason_label(std::uint32_t reason) {
    // The size test has to come first, because it guards the two index accesses that follow.
    if (reason < score_reason_labels.size() && !score_reason_labels[reason].empty())
        return std::string(score_reason_labels[reason]);
    return "STAT_" + std::to_string(reason);
}

}  // namespace quarrion::frontend

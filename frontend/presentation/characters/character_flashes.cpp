/*
 * Collects accessory pool slots for flash-coloured copies of a character's body parts and held
 * tool. Each part has a text key; a resident key just returns its slot, and a miss asks a callback
 * for the mesh and uploads it through the services. Parts gained in one pass stay in the pool, so
 * repeated calls fill a set gradually. Callers must cope with an empty result until then, and
 * begin_pass() has to run between passes to renew the upload budget.
 */
#include "frontend/presentation/characters/character_flashes.h"

#include <string>

#include "frontend/presentation/characters/character_accessory_pool.h"
#include "frontend/presentation/characters/remote_player_rigs.h"
#include "network/protocol168/packets/roster.h"
#include "world/models/retail_presentation.h"

namespace quarrion::frontend {
namespace {

constexpr const char* accessory_upload_failed = "character accessory upload failed: ";

// Only a failed upload is reported. The other outcomes without a slot, such as a spent budget or a
// full pool, return empty quietly, and a later call can try again.
template <class MeshSource>
std::optional<std::uint32_t> acquire_part(CharacterAccessoryPool& pool, const std::string& key,
                                          MeshSource&& mesh, RemotePlayerRigServices& services) {
    const auto result = pool.acquire(key, mesh, [&](std::uint32_t slot, const world::ChunkMesh& m) {
        return services.upload(slot, m);
    });
    if (result.outcome == CharacterAccessoryPool::Outcome::upload_failed)
        services.report(accessory_upload_failed + services.renderer_error());
    return result.slot;
}

}  // namespace

std::optional<CharacterFlashSlots> character_flash_slots(
    CharacterAccessoryPool& pool, RemotePlayerRigs& rigs,
    const network::RemotePlayerReplica& replica, const RemotePlayerRenderRig& rig,
    RemotePlayerRigServices& services) {
    const world::VxlColor flash = world::retail_spawn_flash_color(rig.character_color);
    // The prefix holds everything that selects the meshes: class, flash colour and cosmetics.
    // Characters that agree in all three share slots, and a change in one of them leads to new
    // keys instead of stale meshes.
    const std::string prefix = "flash:" + std::to_string(replica.class_id) + ":" +
                               std::to_string(color_key(flash)) + ":" + rig.cosmetic_key + ":";
    bool fetched = false;
    const world::ClassModelSet* set = nullptr;
    // Runs when a part misses the pool and has budget left, so a fully resident set doesn't look
    // up models at all. The fetched flag, not the pointer, records the attempt, so a null set
    // isn't requested again for each part.
    const auto models = [&]() {
        if (!fetched) set = rigs.class_models_for(replica, flash, rig.cosmetic_key, services);
        fetched = true;
        return set;
    };
    using Member = const world::ChunkMesh world::ClassModelSet::*;
    struct Part {
        const char* code;
        Member member;
    };
    static constexpr Part body[] = {{"st", &world::ClassModelSet::torso},
                                    {"ct", &world::ClassModelSet::torso_crouched},
                                    {"hd", &world::ClassModelSet::head},
                                    {"ll", &world::ClassModelSet::leg_left},
                                    {"rl", &world::ClassModelSet::leg_right},
                                    {"cl", &world::ClassModelSet::leg_left_crouched},
                                    {"cr", &world::ClassModelSet::leg_right_crouched}};
    CharacterFlashSlots slots{};
    bool complete = true;
    // The loop goes on after a part without a slot. The remaining parts still get their stamp
    // refreshed, which protects them from eviction while the set is being completed, and can use
    // what is left of the budget.
    for (std::size_t i = 0; i < 7; ++i) {
        const auto slot = acquire_part(
            pool, prefix + body[i].code,
            [&]() -> const world::ChunkMesh* {
                const auto* s = models();
                return s ? &(s->*body[i].member) : nullptr;
            },
            services);
        complete = complete && slot.has_value();
        slots[i] = slot.value_or(0);
    }
    // The extra part wins over split arms and fills both arm slots with one mesh. With neither,
    // the two entries stay 0 and don't count against completeness.
    if (rig.extra_part) {
        const auto slot = acquire_part(
            pool, prefix + "ca",
            [&]() -> const world::ChunkMesh* {
                const auto* s = models();
                return s && s->extra ? &*s->extra : nullptr;
            },
            services);
        complete = complete && slot.has_value();
        slots[7] = slots[8] = slot.value_or(0);
    } else if (rig.split_arms) {
        const char* codes[] = {"au", "al"};
        for (std::size_t a = 0; a < 2; ++a) {
            const auto slot = acquire_part(
                pool, prefix + codes[a],
                [&]() -> const world::ChunkMesh* {
                    const auto* s = models();
                    return s && s->arms.size() > a ? &s->arms[a] : nullptr;
                },
                services);
            complete = complete && slot.has_value();
            slots[7 + a] = slot.value_or(0);
        }
    }
    // The zeros put in for missing parts don't leave this function: an incomplete set is withheld
    // whole.
    if (!complete) return std::nullopt;
    return slots;
}

// A count of 0 gives three zeros, not an empty result, and doesn't touch the pool. Unlike the
// body, this stops at the first part without a slot; parts acquired before it stay resident for
// the next call.
std::optional<std::array<std::uint32_t, 3>> character_flash_tool_slots(
    CharacterAccessoryPool& pool, RemotePlayerRigs& rigs, std::uint8_t tool, std::uint64_t count,
    world::VxlColor color, RemotePlayerRigServices& services) {
    const std::uint64_t n = count < 3 ? count : 3;
    const RemoteWeaponModelKey key{tool, 3, color_key(color), 0, ""};
    std::array<std::uint32_t, 3> slots{};
    for (std::uint64_t i = 0; i < n; ++i) {
        const auto slot = acquire_part(
            pool,
            "flashtool:" + std::to_string(tool) + ":" + std::to_string(color_key(color)) + ":" +
                std::to_string(i),
            [&]() -> const world::ChunkMesh* {
                const world::WeaponModelSet* set = rigs.cached_weapon_models(
                    key, [&] { return services.weapon_models(key, color, false); }, nullptr);
                // A set with fewer parts than the requested count yields null here, which the pool
                // answers with no slot, so the whole call returns empty.
                return set && set->parts.size() > i ? &set->parts[i].mesh : nullptr;
            },
            services);
        if (!slot) return std::nullopt;
        slots[i] = *slot;
    }
    return slots;
}

}  // namespace quarrion::frontend

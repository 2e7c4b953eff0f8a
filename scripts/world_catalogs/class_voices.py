# Class voice banks: which lines each class says, and how often.
# Run by generate.sh; writes the C++ table to standard output.
STANDARD = [0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 12, 16, 17]
ZOMBIE = [4, 14, 15]
BANKS = ["Death", "Groan", "Spawn", "Jump", "WaterJump", "Land", "WaterLand", "FallHurt"]
# chance and alternate flag per bank, for each kind of class
STANDARD_SETTINGS = [(100, False), (0, False), (25, False), (33, True), (66, True), (33, True),
                     (66, True), (100, False)]
ZOMBIE_SETTINGS = [(100, False), (100, False)] + [(0, False)] * 6
CLASSIC_SETTINGS = [(100, False)] + [(0, False)] * 6 + [(100, False)]


def human(prefix, spawn_count):
    # Death, Groan, Spawn, Jump, WaterJump, Land, WaterLand, FallHurt: (prefix, count)
    return [(prefix + "_death_vo", 8), None, (prefix + "_spawn_vo", spawn_count),
            (prefix + "_jump_vo", 8), (prefix + "_water_jump_vo", 8), (prefix + "_land_vo", 8),
            (prefix + "_water_land_vo", 8), (prefix + "_water_land_vo", 8)]


def specialist(role):
    base = "Zhq_vox_" + role
    return [(base + "_emote_death", 8), None, (base + "_spawn", 5), (base + "_emote_jump", 8),
            (base + "_emote_jump", 8), (base + "_emote_land", 8), (base + "_emote_land", 8),
            (base + "_emote_impact_fallen", 8)]


ZOMBIE_LINES = [("vo_zombiedeath", 10), ("vo_zombiegroan", 16)] + [None] * 6
LINES = {
    0: human("sol", 6), 1: human("sco", 6), 2: human("roc", 5), 3: human("min", 4),
    4: ZOMBIE_LINES,
    5: [("classic_death_vo", 0)] + [None] * 6 + [("classic_fallhurt_vo", 0)],
    12: human("eng", 5), 13: [None] * 8, 14: ZOMBIE_LINES, 15: ZOMBIE_LINES,
    16: specialist("SPECIALIST"), 17: specialist("MEDIC"),
}
for gang in range(6, 12):
    LINES[gang] = human("gang", 6)
assert sorted(LINES) == list(range(18))


def settings_of(class_id):
    if class_id in ZOMBIE:
        return ZOMBIE_SETTINGS
    if class_id == 5:
        return CLASSIC_SETTINGS
    if class_id == 13:
        return [(0, False)] * 8
    return STANDARD_SETTINGS


def names(entry):
    prefix, count = entry
    if count == 0:  # a single line without a number
        return [prefix]
    return ["%s_%03d" % (prefix, n) for n in range(1, count + 1)]


arrays = {}
rows = []
for class_id in range(18):
    banks = []
    for index, (entry, (chance, alternate)) in enumerate(zip(LINES[class_id], settings_of(class_id))):
        if entry is None:
            assert chance == 0, (class_id, BANKS[index])
            banks.append("{}")
            continue
        array = "lines_%s_%d" % (entry[0].lower(), entry[1])
        arrays[array] = names(entry)
        banks.append("{%s, %d, %s}" % (array, chance, "true" if alternate else "false"))
    rows.append("    {%d, {%s}}," % (class_id, ", ".join(banks)))

print("// Generated table: the voice banks of the 18 classes, class id order.")
print("// Made by scripts/world_catalogs/generate.sh: edit class_voices.py there.")
print('#include "world/sound/class_voice.h"')
print()
print("namespace quarrion::world {")
print("namespace {")
print()
for array, lines in arrays.items():
    print("constexpr std::string_view %s[] = {%s};" % (array, ", ".join('"%s"' % l for l in lines)))
print()
print("constexpr ClassVoiceSet table[] = {")
print("\n".join(rows))
print("};")
print()
print("}  // namespace")
print()
print("std::span<const ClassVoiceSet> class_voice_table() { return table; }")
print()
print("}  // namespace quarrion::world")

#!/usr/bin/env python3
"""Writes the client's cosmetics: the small KV6 models and badge images under
client/cosmetics/, and frontend/inventory/inventory_catalog.generated.cpp with
the catalogue, the crate pools (the collection's fifteen and the welcome
crate's), the catalogue's digest and the earlier catalogues' identities, the
model digests taken from the files just written.

Everything is deterministic: running it twice writes the same bytes."""
import hashlib
import json
import os
import struct
import sys
import zlib

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
COSMETICS = os.path.join(ROOT, "client", "cosmetics")
GENERATED = os.path.join(ROOT, "frontend", "inventory", "inventory_catalog.generated.cpp")


def sha(data):
    return hashlib.sha256(data).hexdigest()


def kv6(size, pivot, colour, marked=()):
    """A solid box of voxels; the columns in `marked` (x, y) carry the team colour."""
    sx, sy, sz = size
    voxels = []
    xlen = []
    ylen = []
    for x in range(sx):
        count = 0
        for y in range(sy):
            ylen.append(sz)
            count += sz
            for z in range(sz):
                r, g, b = (0, 0, 0) if (x, y) in marked else colour
                shade = 200 + (x * 7 + y * 5 + z * 3) % 40
                voxels.append(struct.pack("<BBBBHBB", b, g, r, shade, z, 63, 0))
        xlen.append(count)
    out = b"Kvxl" + struct.pack("<III", sx, sy, sz) + struct.pack("<fff", *pivot)
    out += struct.pack("<I", len(voxels)) + b"".join(voxels)
    out += struct.pack("<%dI" % sx, *xlen) + struct.pack("<%dH" % len(ylen), *ylen)
    return out


def png(width, height, colour):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    rows = b""
    for y in range(height):
        rows += b"\x00"
        for x in range(width):
            edge = x in (0, width - 1) or y in (0, height - 1)
            rows += bytes((255, 255, 255, 255)) if edge else bytes(colour + (255,))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


# The model files: name -> bytes. Shared by many cosmetics of one shape.
FILES = {}


def model(name, data):
    FILES[name] = data
    return "client/cosmetics/" + name, sha(data)


WEAPON_SHAPES = [
    model("models/weapons/long-rifle.kv6", kv6((3, 24, 4), (1.5, 12.0, 2.0), (96, 84, 70), {(1, 0)})),
    model("models/weapons/carbine.kv6", kv6((3, 16, 5), (1.5, 8.0, 2.5), (70, 74, 66), {(1, 1)})),
    model("models/weapons/scatter.kv6", kv6((4, 14, 4), (2.0, 7.0, 2.0), (120, 92, 58), {(2, 0)})),
    model("models/weapons/sidearm.kv6", kv6((2, 8, 5), (1.0, 4.0, 2.5), (58, 58, 64), {(0, 0)})),
    model("models/weapons/launcher.kv6", kv6((5, 20, 5), (2.5, 10.0, 2.5), (82, 96, 60), {(2, 2)})),
]
SIGHT = model("models/weapons/sight.kv6", kv6((2, 4, 2), (1.0, 2.0, 1.0), (30, 30, 34)))
CHARACTER_PARTS = {
    "head": model("models/characters/head.kv6", kv6((6, 6, 6), (3.0, 3.0, 3.0), (214, 170, 130), {(2, 2)})),
    "torso": model("models/characters/torso.kv6", kv6((8, 4, 9), (4.0, 2.0, 4.5), (90, 90, 90), {(3, 1), (4, 1)})),
    "torso_crouch": model("models/characters/torso-crouch.kv6", kv6((8, 5, 7), (4.0, 2.5, 3.5), (90, 90, 90), {(3, 1)})),
    "arms": model("models/characters/arms.kv6", kv6((12, 3, 3), (6.0, 1.5, 1.5), (214, 170, 130))),
    "arm_upper": model("models/characters/arm-upper.kv6", kv6((3, 3, 6), (1.5, 1.5, 0.5), (90, 90, 90))),
    "arm_lower": model("models/characters/arm-lower.kv6", kv6((3, 3, 6), (1.5, 1.5, 0.5), (214, 170, 130))),
    "leg": model("models/characters/leg.kv6", kv6((3, 3, 10), (1.5, 1.5, 0.5), (60, 56, 50), {(1, 1)})),
    "leg_crouch": model("models/characters/leg-crouch.kv6", kv6((3, 5, 7), (1.5, 2.5, 0.5), (60, 56, 50))),
    "dead": model("models/characters/dead.kv6", kv6((8, 14, 3), (4.0, 7.0, 1.5), (90, 90, 90), {(3, 5)})),
}
PROP = model("models/props/prop.kv6", kv6((6, 6, 6), (3.0, 3.0, 3.0), (140, 110, 60), {(3, 3)}))
TURRET = {
    "Turret_base.kv6": model("models/props/turret-base.kv6", kv6((8, 8, 3), (4.0, 4.0, 1.5), (70, 70, 70))),
    "Turret_stand.kv6": model("models/props/turret-stand.kv6", kv6((3, 3, 8), (1.5, 1.5, 4.0), (80, 80, 80))),
    "Turret_launcher.kv6": model("models/props/turret-launcher.kv6", kv6((4, 10, 4), (2.0, 5.0, 2.0), (60, 80, 60), {(2, 0)})),
}
TOMBSTONE = model("models/tombstones/stone.kv6", kv6((6, 3, 9), (3.0, 1.5, 4.5), (128, 128, 132)))
HAT = model("models/hats/helmet.kv6", kv6((7, 7, 3), (3.5, 3.5, 1.5), (88, 100, 64), {(3, 3)}))
WEAPON_SKIN = model("models/skins/swatch.kv6", kv6((2, 2, 2), (1.0, 1.0, 1.0), (150, 60, 40)))
BADGE_COLOURS = [(178, 64, 40), (64, 120, 178), (90, 160, 70), (190, 160, 60), (130, 80, 160)]

THEMES = ["field", "harbor", "quarry", "frost", "ember"]
WEAPON_TOOLS = [(6, "rifle"), (7, "smg"), (9, "shotgun"), (17, "pistol"), (18, "sniper"), (35, "tommygun"),
                (12, "rpg"), (15, "mg"), (60, "assault-rifle"), (61, "light-machine-gun")]
WEAPON_WORDS = ["harrier", "kestrel", "warden", "lancer", "drover", "marlin", "sable", "thistle", "cobalt"]
CHARACTER_WORDS = ["ranger", "sapper", "pilot", "warden", "scout", "medic", "rigger", "diver", "courier",
                   "foreman", "sentry", "tracker", "miner", "signaller", "baker", "climber", "drummer",
                   "ferrier", "glazier"]
CLASSES = [0, 1, 2, 3, 5, 12, 16, 17]
PROP_ENTITIES = [(8, "turret"), (3, "ammo-crate"), (4, "health-crate"), (5, "block-crate"), (14, "bomb"),
                 (16, "intel"), (15, "diamond"), (9, "landmine"), (10, "dynamite")]
PROP_MODEL_FILES = {3: "ammo_crate.kv6", 4: "health_crate.kv6", 5: "block_crate.kv6", 14: "bomb.kv6",
                    16: "intel.kv6", 15: "diamond.kv6", 9: "landmine.kv6", 10: "dynamite.kv6"}
FAMILY = {"weapon_model": "weapons", "character_skin": "characters"}
# The one outfit of the welcome crate: a soldier's (class 0, the first class
# a player is offered), in a colour far from both teams' and the ground's.
WELCOME_OUTFIT = "pilot-class-0-v4"


def palette(n):
    return [(37 * n + 40) % 256, (91 * n + 70) % 256, (53 * n + 110) % 256]


def base(cid, name, kind, asset, slots, n, description):
    item = {
        "id": cid, "name": name, "kind": kind, "rarity": "uncommon", "asset": asset[0], "sha256": asset[1],
        "palette": palette(n), "slots": slots, "author": "Quarrion artists",
        "source": "https://quarrion.invalid/art/" + cid, "description": description,
        "license": "client/cosmetics/credits/quarrion-art.txt", "fallback": "original",
        "minimum_content_version": 5,
    }
    item["crate_family"] = FAMILY.get(kind, "cosmetics")
    return item


def build_items():
    legacy, current = [], []
    # The earliest cosmetics, replaced by current ones; filled in once those exist.
    for t, theme in enumerate(THEMES):
        title = theme.capitalize()
        legacy.append(base(theme + "-weapon-skin-v1", title + " Weapon Finish", "weapon_skin", WEAPON_SKIN,
                           ["weapon:6:view", "weapon:6:world"], t, "An early " + theme + " finish for the rifle."))
        legacy.append(base(theme + "-character-v1", title + " Fatigues", "character_skin", CHARACTER_PARTS["torso"],
                           ["class:0:body"], t + 5, "Early " + theme + " fatigues."))
        legacy.append(base(theme + "-tombstone-v1", title + " Marker", "tombstone", TOMBSTONE,
                           ["tombstone"], t + 10, "An early " + theme + " grave marker."))
        data = png(16, 16, BADGE_COLOURS[t])
        FILES["badges/" + theme + "-badge.png"] = data
        legacy.append(base(theme + "-badge-v1", title + " Badge", "profile_badge",
                           ("client/cosmetics/badges/" + theme + "-badge.png", sha(data)),
                           ["profile_badge"], t + 15, "An early " + theme + " profile badge."))
        legacy.append(base(theme + "-uniform-v1", title + " Uniform", "character_skin", CHARACTER_PARTS["torso"],
                           ["class:12:body"], t + 20, "An early " + theme + " engineer uniform."))
        hat = base(theme + "-engineer-helmet-v1", title + " Engineer Helmet", "hat", HAT,
                   ["class:12:hat"], t + 25, "An early " + theme + " helmet for the engineer.")
        hat["parent_asset"] = "kv6/characters/engineer/head.kv6"
        legacy.append(hat)
    for item in legacy:
        item["enabled"] = False
        item.pop("source")
        item["license"] = "Made for the first collection."
        item["minimum_content_version"] = 1

    specials = {"community-bren-v2": 8, "community-stg44-v2": 60, "community-honey-badger-v2": 60,
                "community-aeon-hk416-v2": 60}
    names = list(specials) + []
    n = 0
    while len(names) < 90:
        tool_name = WEAPON_TOOLS[n % len(WEAPON_TOOLS)][1]
        names.append("%s-%s-v%d" % (WEAPON_WORDS[(n // len(WEAPON_TOOLS)) % len(WEAPON_WORDS)], tool_name,
                                    2 + n // (len(WEAPON_TOOLS) * len(WEAPON_WORDS))))
        n += 1
    for i, cid in enumerate(names):
        tool = specials.get(cid, WEAPON_TOOLS[(i - len(specials)) % len(WEAPON_TOOLS)][0])
        shape = WEAPON_SHAPES[i % len(WEAPON_SHAPES)]
        title = " ".join(w.capitalize() for w in cid.rsplit("-v", 1)[0].split("-"))
        item = base(cid, title, "weapon_model", shape, ["weapon:%d:view" % tool, "weapon:%d:world" % tool], i,
                    title + " appearance for weapon %d." % tool)
        item["parents"] = [{"tool": tool, "asset": "kv6/weapons/tool-%d/view1.kv6" % tool,
                            "scale": 0.3 + (i % 5) * 0.02, "pivot": [1.5, 10.0 + i % 7, 2.0]}]
        if cid == "community-stg44-v2":
            item["parents"].append({"tool": 61, "asset": "kv6/weapons/tool-61/view1.kv6", "scale": 0.3,
                                    "pivot": [1.5, 12.0, 2.0]})
        if i % 9 == 4:
            item["character_parts"] = {"sight": {"asset": SIGHT[0], "sha256": SIGHT[1]}}
        item["animation"] = "Follows the stock weapon's motion."
        current.append(item)
    for i in range(58):
        cls = CLASSES[i % len(CLASSES)]
        word = CHARACTER_WORDS[i % len(CHARACTER_WORDS)]
        cid = "%s-class-%d-v%d" % (word, cls, 2 + i // len(CHARACTER_WORDS))
        title = "%s %d" % (word.capitalize(), i // len(CHARACTER_WORDS) + 1)
        item = base(cid, title, "character_skin", CHARACTER_PARTS["torso"], ["class:%d:body" % cls], 100 + i,
                    "A " + word + " outfit for class %d." % cls)
        names_of_parts = ["head", "torso", "leg", "torso_crouch", "leg_crouch", "dead"]
        names_of_parts += ["arms"] if i % 4 == 1 else ["arm_upper", "arm_lower"]
        item["character_parts"] = {p: {"asset": CHARACTER_PARTS[p][0], "sha256": CHARACTER_PARTS[p][1]}
                                   for p in names_of_parts}
        item["character_format"] = "Q&V" if i in (6, 26, 46) else "Grimtrowel"
        current.append(item)
    for i, (kind, word) in enumerate(PROP_ENTITIES):
        cid = word + "-prop-v2"
        title = " ".join(w.capitalize() for w in word.split("-")) + " Dressing"
        item = base(cid, title, "prop_model", TURRET["Turret_base.kv6"] if kind == 8 else PROP,
                    ["entity:%d" % kind], 200 + i, "A dressed " + word.replace("-", " ") + ".")
        if kind == 8:
            item["character_parts"] = {k: {"asset": v[0], "sha256": v[1]} for k, v in TURRET.items()}
        else:
            item["character_parts"] = {PROP_MODEL_FILES[kind]: {"asset": PROP[0], "sha256": PROP[1]}}
        current.append(item)
    for i, word in enumerate(["granite", "driftwood"]):
        current.append(base(word + "-tombstone-v2", word.capitalize() + " Marker", "tombstone", TOMBSTONE,
                            ["tombstone"], 220 + i, "A " + word + " grave marker."))

    # Replacements: each legacy item names a current one of the same family.
    by_kind = {}
    for item in current:
        by_kind.setdefault(item["kind"], []).append(item["id"])
    for i, item in enumerate(legacy):
        kind = {"weapon_skin": "weapon_model", "character_skin": "character_skin", "hat": "character_skin",
                "profile_badge": "tombstone", "tombstone": "tombstone"}[item["kind"]]
        choices = by_kind[kind]
        item["replacement_id"] = choices[i % len(choices)]

    # Rarities: 14 common, 111 uncommon, 36 rare, 14 epic, 14 legendary.
    everything = legacy + current
    order = ["common"] * 14 + ["rare"] * 36 + ["epic"] * 14 + ["legendary"] * 14
    step = len(everything) // len(order)
    for k, rarity in enumerate(order):
        everything[(k * step + k // 3) % len(everything)]["rarity"] = rarity
    for item in legacy:
        item["crate_family"] = "cosmetics"
    return legacy, current


def pool_item(item, rarity=None):
    copy = dict(item)
    copy.pop("replacement_id", None)
    copy["enabled"] = True
    if rarity:
        copy["rarity"] = rarity
    return copy


def build_pools(legacy, current):
    weapons = [i for i in current if i["kind"] == "weapon_model"]
    characters = [i for i in current if i["kind"] == "character_skin"]
    others = [i for i in current if i["kind"] in ("prop_model", "tombstone")]
    shifted = ["common", "uncommon", "rare", "epic", "legendary"]

    # The version-3 pools award `changed` of their items at the next rarity up.
    def v3(items, changed):
        out = []
        for k, item in enumerate(items):
            if k % 3 == 0 and k // 3 < changed:
                out.append(pool_item(item, shifted[(shifted.index(item["rarity"]) + 1) % 5]))
            else:
                out.append(pool_item(item))
        return out

    legacy_skins = [i for i in legacy if i["kind"] == "weapon_skin"]
    legacy_chars = [i for i in legacy if i["id"].endswith("-character-v1")]
    legacy_stones = [i for i in legacy if i["kind"] == "tombstone"]
    legacy_badges = [i for i in legacy if i["kind"] == "profile_badge"]
    legacy_uniforms = [i for i in legacy if i["id"].endswith("-uniform-v1")]
    legacy_hats = [i for i in legacy if i["kind"] == "hat"]
    plan = [
        ("supply-v1", None, 1, legacy_skins + legacy_chars + legacy_stones + legacy_badges),
        ("weapons-v2", "weapons", 2, weapons[:11]),
        ("characters-v2", "characters", 2, characters[:5]),
        ("cosmetics-v2", "cosmetics", 2, legacy_uniforms + legacy_hats + others[:5]),
        ("weapons-v3", "weapons", 3, v3(weapons[:45], 10)),
        ("characters-v3", "characters", 3, v3(characters[:38], 10)),
        ("cosmetics-v3", "cosmetics", 3, v3(others[:10], 4)),
        ("weapons-v4", "weapons", 4, weapons[:45]),
        ("characters-v4", "characters", 4, characters[:38]),
        ("cosmetics-v4", "cosmetics", 4, others[:10]),
        ("supply-v4", None, 4, weapons[:45] + characters[:38] + others[:10]),
        ("weapons-v5", "weapons", 5, weapons),
        ("characters-v5", "characters", 5, characters),
        # The welcome crate every new player is given: one outfit, so its
        # award is known before it is opened.
        ("characters-welcome-v5", "characters", 5, [i for i in characters if i["id"] == WELCOME_OUTFIT]),
        ("cosmetics-v5", "cosmetics", 5, others),
        ("supply-v5", None, 5, current),
    ]
    pools = []
    for version, family, content, items in plan:
        items = [i if i.get("enabled") is True and "replacement_id" not in i else pool_item(i) for i in items]
        pool = {"schema_version": 1, "version": version, "content_version": content}
        if family:
            pool["family"] = family
        pool["items"] = items
        pool["digest"] = sha(json.dumps(pool, sort_keys=True, separators=(",", ":")).encode())
        pools.append(pool)
    return pools


def cpp_text(name, text):
    # Raw strings are cut into pieces: compilers bound one literal's length.
    pieces = [text[i:i + 12000] for i in range(0, len(text), 12000)] or [""]
    body = "\n".join('    R"~~(%s)~~"' % piece for piece in pieces)
    return "extern const std::string_view %s =\n%s;\n" % (name, body)


def main():
    legacy, current = build_items()
    items = legacy + current
    assert len(items) == 189 and len({i["id"] for i in items}) == 189
    for item in items:
        cid = item["id"]
        assert all(c.islower() or c.isdigit() or c == "-" for c in cid), cid
    catalog = {"schema_version": 1, "version": "collection-v5", "content_version": 5, "items": items}
    catalog_text = json.dumps(catalog, indent=1, sort_keys=False)
    pools = build_pools(legacy, current)
    assert [len(p["items"]) for p in pools] == [20, 11, 5, 15, 45, 38, 10, 45, 38, 10, 93, 90, 58, 1, 11, 159]
    pools_text = json.dumps(pools, indent=1)
    legacy_catalogs = [{"version": "collection-v%d" % v, "digest": sha(("quarrion collection v%d" % v).encode())}
                       for v in (2, 3, 4)]
    for name, data in FILES.items():
        path = os.path.join(COSMETICS, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)
    with open(GENERATED, "w") as out:
        out.write("// Generated by scripts/inventory_catalog/generate.py; do not edit.\n")
        out.write("// The cosmetics catalogue, the crate pools and the catalogue identities.\n")
        out.write("#include <string_view>\n\nnamespace quarrion::frontend::inventory_content {\n\n")
        out.write(cpp_text("catalog_json", catalog_text))
        out.write("\n" + cpp_text("pools_json", pools_text))
        out.write('\nextern const std::string_view catalog_digest =\n    "%s";\n' % sha(catalog_text.encode()))
        out.write("\n" + cpp_text("legacy_catalogs_json", json.dumps(legacy_catalogs)))
        out.write("\n}  // namespace quarrion::frontend::inventory_content\n")


if __name__ == "__main__":
    sys.exit(main())

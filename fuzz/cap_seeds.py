#!/usr/bin/env python3
"""Writes the seeds that sit at a reader's bounds: files as large as the reader
accepts, nested as deep and repeated as often as it allows, so the fuzzers
start where depth and cost faults live. Run it again after a bound changes;
it rewrites only the cap-*.* files under fuzz/seeds/ and fuzz/regressions/.

The inputs of readers that take a second or more for one of them go to
fuzz/regressions/<target>/ instead, which scripts/fuzz.sh runs once before
fuzzing: among the seeds, the fuzzer would spend its time mutating them."""
import hashlib
import hmac
import json
import pathlib
import re
import sys

SEEDS = pathlib.Path(__file__).resolve().parent / "seeds"
REGRESSIONS = pathlib.Path(__file__).resolve().parent / "regressions"

# Bounds of the readers (ui/markup/markup_limits.h, selector parts in
# ui/markup/markup_style.cpp, frontend/localization/localization_limits.h,
# updater/steam/steam_file_limits.h, settings/settings_store.cpp,
# platform/input_script.h).
MARKUP_FILE_BYTES = 1024 * 1024
MARKUP_DEPTH = 64
MARKUP_ELEMENTS = 20_000
MARKUP_SHEETS = 16
SELECTOR_PARTS = 32
LOCALIZATION_FILE_BYTES = 8 * 1024 * 1024
LOCALIZATION_LANGUAGES = 64
LOCALIZATION_STRINGS = 16_384
LOCALIZATION_KEY_BYTES = 256
LOCALIZATION_TEXT_BYTES = 8_192
TEXT_VDF_DEPTH = 64
BINARY_VDF_DEPTH = 32
TEXT_VDF_BYTES = 1024 * 1024  # what libFuzzer feeds by default
SETTINGS_FILE_BYTES = 1_048_576
SETTINGS_LINES = 4096
INPUT_SCRIPT_BYTES = 1 << 20


def pad_to(text: str, size: int, comment: tuple[str, str]) -> str:
    """Fills `text` with one comment up to exactly `size` bytes."""
    room = size - len(text.encode()) - len(comment[0]) - len(comment[1])
    if room < 0:
        sys.exit(f"cap_seeds: a seed is {-room} bytes over its cap")
    return text + comment[0] + "x" * room + comment[1]


def write(target: str, name: str, content: str | bytes, under: pathlib.Path = SEEDS) -> None:
    folder = under / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(content if isinstance(content, bytes) else content.encode())


# ---- Style sheets.

TAGS = ["div", "p", "span", "button", "h1", "h2", "h3", "img", "select", "option", "label"]
DECLARATIONS = [
    "display: block", "display: inline-block", "width: 120dp", "height: 50%",
    "margin: 4dp 8dp", "padding: 2px 3px 4px 5px", "border: 1dp #334455",
    "background-color: rgba(20, 30, 40, 0.8)", "color: #ffcc00", "font-size: 2em",
    "line-height: 1.2", "position: absolute", "left: -12dp", "top: 3px",
    "overflow: auto", "max-height: 420dp", "min-width: 10%", "text-align: center",
    "white-space: nowrap", "z-index: 2", "opacity: 0.4", "font-weight: bold",
]


def selector(n: int) -> str:
    tag = TAGS[n % len(TAGS)]
    forms = [
        f"{tag}", f".c{n % 97}", f"#a", f"{tag}.b.c", f".item:hover", f"button[disabled]",
        f"body {tag}", f"div > p span", f".a .b > {tag}.c:focus", f"* > .d h1",
    ]
    return forms[n % len(forms)]


def sheet_of(rule) -> str:
    """Rules rule(0), rule(1), ... as long as they fit, then a comment up to
    the cap."""
    out = []
    size = 0
    n = 0
    while size + len(rule(n)) <= MARKUP_FILE_BYTES - 64:
        out.append(rule(n))
        size += len(out[-1])
        n += 1
    return pad_to("".join(out), MARKUP_FILE_BYTES, ("/*", "*/\n"))


def cap_rules_sheet() -> str:
    return sheet_of(lambda n: f"/* {n} */\n{selector(n)}, {selector(n + 3)} {{ "
                    + "; ".join(DECLARATIONS[(n + k) % len(DECLARATIONS)] for k in range(6))
                    + "; }\n")


def long_selector(n: int, parts: int) -> str:
    names = ["div", "body", ".a", "#a", "p", ".b", "rml", "*"]
    chosen = [names[(n + k) % len(names)] for k in range(parts - 1)] + ["span"]
    joins = [" > " if (n + k) % 5 == 0 else " " for k in range(parts - 1)]
    return "".join(p + j for p, j in zip(chosen, joins)) + chosen[-1]


def cap_selectors_sheet() -> str:
    return sheet_of(lambda n: f"{long_selector(n, SELECTOR_PARTS)} "
                    f"{{ color: #fff8; width: {n % 300}dp; }}\n")


# ---- Markup documents.

def deep_chain(depth: int, n: int) -> str:
    """`depth` nested elements below the current level, text at the bottom."""
    opening = "".join(f'<div class="c{(n + k) % 7}" id="d{n}-{k}">' for k in range(depth))
    return opening + f"deep &amp; {n}" + "</div>" * depth


def cap_deep_document() -> str:
    # rml and body take two of the levels.
    chain_depth = MARKUP_DEPTH - 2
    head = ("<rml><head><title>deep</title><style>\n"
            "div { display: block; padding: 1px; } .c3 { margin: 1dp; } .c5 > div { width: 99%; }\n"
            "</style></head><body>\n")
    tail = "</body></rml>\n"
    body = []
    elements = 4  # rml, head, title, style and body
    n = 0
    while elements + chain_depth + 1 <= MARKUP_ELEMENTS:
        chain = deep_chain(chain_depth, n) + "\n"
        if len(head) + sum(map(len, body)) + len(chain) + len(tail) > MARKUP_FILE_BYTES - 64:
            break
        body.append(chain)
        elements += chain_depth
        n += 1
    return pad_to(head + "".join(body), MARKUP_FILE_BYTES - len(tail), ("<!--", "-->")) + tail


def cap_wide_document(GROUP: int = 100) -> str:
    sheets = "".join(
        f"<style>\n.s{k} {{ color: #{k:02x}{k:02x}ff; }} div.s{k} > p {{ display: block; "
        f"width: {k}0dp; }} .s{k} span:hover {{ font-size: {k + 8}dp; }}\n</style>"
        for k in range(MARKUP_SHEETS))
    head = f"<rml><head><title>wide</title>{sheets}</head><body>\n"
    tail = "</body></rml>\n"
    elements = 3 + MARKUP_SHEETS + 1  # rml, head, title, the sheets, body
    items = []
    n = 0
    forms = [
        '<p class="s{k}">one two &lt;three&gt; {n}</p>',
        '<button class="item s{k}" action="item:{n}">x</button>',
        '<span>&#8226; {n}</span>',
        '<img src="inventory:thumb/{n}"/>',
        '<label class="s{k}">l {n}</label>',
    ]
    while elements < MARKUP_ELEMENTS - 2:
        # Groups of a hundred, each a block of its own: one element more.
        if n % GROUP == 0:
            items.append(("</div>\n" if n else "") + f'<div class="g s{n % MARKUP_SHEETS}">')
            elements += 1
        # A select with one option is two elements; every other form is one.
        if n % 11 == 10:
            item = f'<select action="s{n}"><option value="{n}" selected>o</option></select>'
            count = 2
        else:
            item = forms[n % len(forms)].format(k=n % MARKUP_SHEETS, n=n)
            count = 1
        item += "\n" if n % 8 == 7 else " "
        if len(head) + sum(map(len, items)) + len(item) + len(tail) > MARKUP_FILE_BYTES - 64:
            break
        items.append(item)
        elements += count
        n += 1
    items.append("</div>\n")
    return pad_to(head + "".join(items), MARKUP_FILE_BYTES - len(tail), ("<!--", "-->")) + tail


def held_matcher_document() -> str:
    """The deepest document with descendant selectors of every part the sheet
    allows whose leftmost part never matches: every way of placing the parts
    on the chain of ancestors is tried."""
    rules = "".join(
        f"label {'div ' * (SELECTOR_PARTS - 2)}span.c{k} {{ color: #fff; }}\n" for k in range(4))
    chain_depth = MARKUP_DEPTH - 3
    return (f"<rml><head><style>\n{rules}</style></head><body>"
            + "<div>" * chain_depth + '<span class="c1">x</span>' + "</div>" * chain_depth
            + "</body></rml>\n")


# ---- Localisation catalogues.

def locale_code(n: int) -> str:
    return f"x{n:02d}-test"


def dump(value) -> str:
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


def cap_catalogue() -> str:
    """The single file: every language it may hold, each with texts of the
    longest size, up to the file cap."""
    per_language = (LOCALIZATION_FILE_BYTES - 4096) // LOCALIZATION_LANGUAGES
    longest = "Texte ✓ äbc " * (LOCALIZATION_TEXT_BYTES // len("Texte ✓ äbc ".encode()))
    locales = {}
    for lang in range(LOCALIZATION_LANGUAGES):
        strings = {"QUIT": "Quit ✓ " + locale_code(lang)}
        used = 600
        k = 0
        while used + LOCALIZATION_TEXT_BYTES + 32 <= per_language:
            strings[f"KEY_{k:05d}"] = f"{k}" + longest[len(str(k)):]
            used += len(strings[f"KEY_{k:05d}"].encode()) + 16
            k += 1
        locales[locale_code(lang)] = {
            "native_name": "N" * 90, "font_asset": "fonts/" + "f" * 200 + ".ttf",
            "strings": strings}
    root = {"schema_version": 1, "active_locale": locale_code(3),
            "fallback_locale": locale_code(0), "locales": locales}
    return pad_to(dump(root)[:-1], LOCALIZATION_FILE_BYTES - 1, (',"padding":"', '"')) + "}"


def cap_language() -> str:
    """One language file of a folder: every string it may hold, with the
    longest key and text, up to the file cap."""
    strings = {"QUIT": "Sair", "K" * LOCALIZATION_KEY_BYTES: "t" * LOCALIZATION_TEXT_BYTES}
    fixed = LOCALIZATION_KEY_BYTES + LOCALIZATION_TEXT_BYTES + 512
    each = (LOCALIZATION_FILE_BYTES - fixed) // LOCALIZATION_STRINGS - 16
    for k in range(LOCALIZATION_STRINGS - len(strings)):
        strings[f"S{k:05d}"] = ("é" + "w" * (each - 2))[: each - 1]
    root = {"schema_version": 1, "locale": "pt-BR", "native_name": "Português",
            "font_asset": "fonts/a.ttf", "strings": strings}
    return pad_to(dump(root)[:-1], LOCALIZATION_FILE_BYTES - 1, (',"padding":"', '"')) + "}"


def held_deep_catalogue() -> str:
    """Nesting up to the file cap, inside a member the reader looks at."""
    depth = (LOCALIZATION_FILE_BYTES - 200) // 2
    return ('{"schema_version":1,"locales":{"en":{"strings":{"QUIT":'
            + "[" * depth + "]" * depth + "}}}}")


# ---- Text VDF, settings and input scripts.

def cap_text_vdf() -> str:
    out = ['"libraryfolders"\n{\n']
    n = 0
    while True:
        depth = TEXT_VDF_DEPTH - 2  # libraryfolders and the entry hold the chain
        chain = "".join(f'{"  " * k}"k{k}"\n{"  " * k}{{\n' for k in range(depth))
        chain += f'{"  " * depth}"path" "/mnt/{n} \\"q\\"" // note\n'
        chain += "".join(f'{"  " * k}}}\n' for k in reversed(range(depth)))
        if sum(map(len, out)) + len(chain) > TEXT_VDF_BYTES - 256:
            break
        out.append(f'"{n}"\n{{\n"label" "v{n}"\n[$WIN32]\n' + chain + "}\n")
        n += 1
    out.append("}\n")
    return pad_to("".join(out), TEXT_VDF_BYTES, ("//", "\n"))


def cap_binary_vdf() -> bytes:
    """A shortcuts file with as many entries as fit, each nesting to the
    deepest map the reader takes."""
    def text(key: str, value: str) -> bytes:
        return b"\x01" + key.encode() + b"\0" + value.encode() + b"\0"

    def entry(n: int) -> bytes:
        # The top list is depth 0, "shortcuts" 1 and the entry 2.
        chain = b"".join(b"\x00" + f"m{k}".encode() + b"\0" for k in range(BINARY_VDF_DEPTH - 2))
        chain += text("leaf", f"v{n}") + b"\x08" * (BINARY_VDF_DEPTH - 2)
        return (b"\x00" + str(n).encode() + b"\0"
                + b"\x02appid\0" + (0x80000000 | n).to_bytes(4, "little")
                + text("AppName", f"Game {n}") + text("Exe", f'"/opt/g{n}/run"')
                + text("StartDir", f'"/opt/g{n}"') + b"\x07u\0" + n.to_bytes(8, "little")
                + b"\x03f\0" + b"\0\0\x80\x3f"
                + b"\x00tags\0" + text("0", "fav") + b"\x08" + chain + b"\x08")

    out = [b"\x00shortcuts\0"]
    size = len(out[0]) + 2
    n = 0
    while True:
        item = entry(n)
        if size + len(item) > TEXT_VDF_BYTES:
            break
        out.append(item)
        size += len(item)
        n += 1
    return b"".join(out) + b"\x08\x08"


def cap_settings() -> str:
    """Each known setting once, then keys and sections the reader skips, up to
    both caps; every value is as long as its line allows."""
    lines = ["schema_version = 1", "[main]", 'language = "pt-BR"', "master_volume = 0.5",
             'audio_device = "Desk \\"#1\\" \\\\"', "[graphics]", 'resolution = "1920x1080"',
             "hud_scale = 0", "[controls.bindings]", 'jump = "mouse:button-7"']
    per_line = SETTINGS_FILE_BYTES // SETTINGS_LINES - 1
    while len(lines) < SETTINGS_LINES - 1:
        n = len(lines)
        if n % 64 == 0:
            lines.append(f"[extra_{n}.nested]")
        elif n % 5 == 0:
            lines.append("# " + "c" * (per_line - 2))
        else:
            key = f"unknown_{n} = "
            lines.append(key + '"' + "v" * (per_line - len(key) - 2) + '"')
    text = "\n".join(lines) + "\n"
    return pad_to(text, SETTINGS_FILE_BYTES, ("# ", "\n"))


def cap_input_script() -> str:
    steps = ["0 tap 4", "10 key 5 down", "1 key 5 up", "100 click 10 20 right", "0 look 1.5 -1",
             "5 wheel -2", "5 button up right", "0 window focus_lost", "0 window focus_gained",
             "# comment"]
    out = []
    size = 0
    n = 0
    while size < INPUT_SCRIPT_BYTES - 64:
        line = steps[n % len(steps)] + "\n"
        out.append(line)
        size += len(line)
        n += 1
    return pad_to("".join(out), INPUT_SCRIPT_BYTES - len("200 quit\n"), ("# ", "\n")) + "200 quit\n"


# ---- Readers of the online service's answers, the relay, the live
# connection's appearance frames, the server's status file and the stand-in
# server: a plain sample each, and one at each bound.

APPEARANCE_FRAME_BYTES = 8_192
APPEARANCE_ITEMS = 64
APPEARANCE_SLOT_BYTES = 32
APPEARANCE_ITEM_BYTES = 80
RELAY_PAYLOAD_BYTES = 32_768
HOST_STATUS_BYTES = 4_096
HELLO_TICKET_BYTES = 2_048
STEAM_HELLO_IDENTITY_BYTES = 256  # platform/steam/steam_p2p.cpp
# The stand-in server's packet dispatch (apps/stand_in_server/stand_in_server.cpp).
STAND_IN_LOADOUT_TOOLS = 65
STAND_IN_PREFABS = 16
STAND_IN_PREFAB_NAME_BYTES = 127
STAND_IN_CHAT_BYTES = 200
HOSTED_RESULT_BYTES = 262_144
STAND_IN_TOML_BYTES = 1 << 20
UGC_SIDECAR_BYTES = 1_048_576


def status_prefix(status: int) -> bytes:
    """The two bytes the answer targets turn into this HTTP status."""
    return (status - 100).to_bytes(2, "little")


def appearance_seeds() -> None:
    def frame(document) -> bytes:
        return b"\xf0QVC1" + dump(document).encode()
    write("cosmetic_appearance_fuzz", "one-item", frame({"player_id": 5, "items": {"hat": "crown"}}))
    items = {("s" * (APPEARANCE_SLOT_BYTES - 3)) + f"{k:03d}": "i" * APPEARANCE_ITEM_BYTES
             for k in range(APPEARANCE_ITEMS)}
    widest = frame({"player_id": 127, "items": items})
    write("cosmetic_appearance_fuzz", "cap-items", widest)
    padded = {"player_id": 127, "items": {"hat": "crown"}, "pad": ""}
    padded["pad"] = "p" * (APPEARANCE_FRAME_BYTES - len(frame(padded)))
    write("cosmetic_appearance_fuzz", "cap-bytes", frame(padded))


def relay_seeds() -> None:
    key = bytes((i * 7 + 1) & 0xFF for i in range(32))
    allocation = b"\x5a" + b"\0" * 15

    def datagram(kind: int, sequence: int, peer: int, payload: bytes) -> bytes:
        header = (b"ZHQR" + bytes([1, kind]) + allocation + sequence.to_bytes(8, "big")
                  + peer.to_bytes(4, "big") + len(payload).to_bytes(2, "big"))
        return header + payload + hmac.new(key, header + payload, hashlib.sha256).digest()
    write("relay_datagram_fuzz", "from-peer", datagram(4, 7, 3, b"\x10hello"))
    write("relay_datagram_fuzz", "cap-payload", datagram(4, 2**64 - 1, 2**32 - 1,
                                                          b"\xab" * RELAY_PAYLOAD_BYTES))
    write("relay_datagram_fuzz", "allocation-id", b"0f8fad5b-d9cb-469f-a165-70867728950e")
    write("relay_datagram_fuzz", "host-key", b"A" * 42 + b"E")


def host_status_seeds() -> None:
    status = {"schema_version": 1, "session": "session-1", "port": 32887, "mode": "ctf",
              "state": "ready"}
    write("host_status_fuzz", "ready.json", dump(status))
    padded = dict(status, note="")
    padded["note"] = "n" * (HOST_STATUS_BYTES - len(dump(padded)))
    write("host_status_fuzz", "cap-bytes.json", dump(padded))


def answer_seeds() -> None:
    write("game_ticket_answer_fuzz", "ticket", status_prefix(200) + b'{"join_code":"~ABCDEFGHIJKLMN"}')
    write("game_ticket_answer_fuzz", "refused", status_prefix(403) + b'{"error":"forbidden","message":"No."}')
    lobby = {"lobby_id": "l1", "server_id": "s1", "server_token": "qrlobby01_" + "t" * 40,
             "master_url": "https://example.test/master",
             "tunnel": {"allocation_id": "0f8fad5b-d9cb-469f-a165-70867728950e",
                        "host": "relay.example.test", "host_key": "A" * 43, "port": 65535,
                        "keepalive_seconds": 300}}
    write("relay_lobby_answer_fuzz", "lobby", status_prefix(201) + dump(lobby).encode())
    write("relay_lobby_answer_fuzz", "refused", status_prefix(503) + b"{}")
    ticket = {"account": {"nickname": "Ashgrove"},
              "equipped": [{"slot": ("s" * 29) + f"{k:03d}", "cosmetic_id": "i" * 80}
                           for k in range(APPEARANCE_ITEMS + 2)]}
    write("stand_in_ticket_answer_fuzz", "cap-items", status_prefix(200) + dump(ticket).encode())
    write("stand_in_ticket_answer_fuzz", "refused", status_prefix(404) + b"{}")


def hello_seeds() -> None:
    write("stand_in_hello_fuzz", "ticket", b"0" + bytes([105]) + (15).to_bytes(4, "little")
          + b"~ABCDEFGHIJKLMN")
    write("stand_in_hello_fuzz", "cap-ticket-marker", b"0" + bytes([105])
          + HELLO_TICKET_BYTES.to_bytes(4, "little") + b"t" * HELLO_TICKET_BYTES + b"QVCF\x01")


def steam_p2p_seeds() -> None:
    tag = b"QVP2P-HELLO\x01"
    target = "steam_p2p_message_fuzz"
    write(target, "hello", tag + b"zhq://127.0.0.1:27015")
    write(target, "hello-without-identity", tag)
    write(target, "tag-short", tag[:-1])
    write(target, "datagram", b"0" + bytes(range(40)))
    write(target, "cap-identity", tag + b"a" * STEAM_HELLO_IDENTITY_BYTES)
    write(target, "cap-identity-over", tag + b"a" * (STEAM_HELLO_IDENTITY_BYTES + 1))


def dispatch_seeds() -> None:
    import struct

    def run(*packets: bytes) -> bytes:
        return b"".join(struct.pack("<H", len(p)) + p for p in packets)

    target = "stand_in_dispatch_fuzz"
    shoot = (bytes([6]) + struct.pack("<I", 9) + bytes(5) + struct.pack("<6f", 256, 256, 200, 1, 0, 0)
             + bytes(5) + bytes([3]))
    played = [
        bytes([4]) + bytes(17), shoot, bytes([11, 0, 10, 20, 30]),
        bytes([40]) + struct.pack("<I", 4) + bytes(1) + struct.pack("<6h", 250, 250, 210, 254, 250, 210),
        bytes([7]) + struct.pack("<I", 5) + struct.pack("<3h", 250, 250, 219) + bytes([1, 2, 3]),
        bytes([49, 0, 0]) + b"hello\0", bytes([77, 0, 3]), bytes([78, 0, 2]), bytes([110, 1]),
        bytes([76, 0, 0, 0]), bytes([10]) + bytes(20)]
    # One packet a seed mostly: the server drops a player after 16 refusals,
    # and each drop costs the next input a whole join with the map.
    for packet in played:
        write(target, f"packet-{packet[0]}", run(packet))
    write(target, "play", run(*played))
    prefabs = [b"p" * STAND_IN_PREFAB_NAME_BYTES + b"\0"] * STAND_IN_PREFABS
    write(target, "cap-loadout", run(
        bytes([13, 0, 1, 0, STAND_IN_LOADOUT_TOOLS]) + bytes(range(STAND_IN_LOADOUT_TOOLS))
        + bytes([STAND_IN_PREFABS]) + b"".join(prefabs) + bytes([255]) + bytes(255)))
    write(target, "cap-chat", run(bytes([49, 0, 3]) + b"c" * STAND_IN_CHAT_BYTES + b"\0"))
    for i in (1, 30, 31, 32, 35, 71, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 104, 47, 48):
        write(target, f"packet-{i}", run(bytes([i]) + bytes(16)))


def hosted_result_seeds() -> None:
    result = {"event_id": "evt-1", "relay_lobby_id": "l1", "players": [{"name": "a", "kills": 3}]}
    write("hosted_result_queue_fuzz", "result.json", dump(result))
    padded = dict(result, note="")
    padded["note"] = "n" * (HOSTED_RESULT_BYTES - len(dump(padded)))
    write("hosted_result_queue_fuzz", "cap-bytes.json", dump(padded), REGRESSIONS)


def inventory_seeds() -> None:
    generated = (SEEDS.parent.parent / "frontend" / "inventory"
                 / "inventory_catalog.generated.cpp").read_text()
    digest = re.search(r'catalog_digest =\s*"([0-9a-f]{64})"', generated).group(1)
    snapshot = {"schema_version": 1,
                "catalog": {"digest": digest, "version": "collection-v5"},
                "progression": {"level": "4", "lifetime_xp": "3100", "level_xp": "100",
                                "xp_to_next": "1000", "inventory_revision": "7",
                                "unopened_crates": "1", "pity": [0, 0, 0],
                                "features": {"opening": True, "equip": True}},
                "inventory": {"items": []}, "equipped": [],
                "crates": {"items": [], "next_cursor": None},
                "history": {"items": [], "next_cursor": None}}
    write("inventory_answer_fuzz", "snapshot.json", dump(snapshot))
    write("inventory_answer_fuzz", "crate-page.json",
          dump({"schema_version": 1, "crates": [{"crate_id": "c1", "pool_id": "p1"}]}))


def stand_in_toml_seeds() -> None:
    text = ('name = "Stand-in"\nport = 32887\n[match]\nmode = "ctf"\nscore_limit = 10\n'
            'gravity = 1.5\nbots = true\nmaps = ["a", "b"]\n')
    write("stand_in_toml_fuzz", "config.toml", text)
    write("stand_in_toml_fuzz", "cap-bytes.toml", pad_to(text, STAND_IN_TOML_BYTES, ("# ", "\n")))


def ugc_seeds() -> None:
    sidecar = {"title": "Fuzz map", "tags": ["tdm", "ctf"], "author": "a", "baseplate": "b",
               "prefab_set": 5}
    write("ugc_project_scan_fuzz", "sidecar.ugc", dump(sidecar))
    padded = dict(sidecar, title="t" * 200, author="a" * 80, note="")
    padded["note"] = "n" * (UGC_SIDECAR_BYTES - len(dump(padded)))
    write("ugc_project_scan_fuzz", "cap-bytes.ugc", dump(padded), REGRESSIONS)


def main() -> None:
    write("markup_sheet_fuzz", "cap-rules.rcss", cap_rules_sheet(), REGRESSIONS)
    write("markup_sheet_fuzz", "cap-selectors.rcss", cap_selectors_sheet(), REGRESSIONS)
    write("markup_document_fuzz", "cap-deep.rml", cap_deep_document(), REGRESSIONS)
    write("markup_document_fuzz", "cap-wide.rml", cap_wide_document(), REGRESSIONS)
    write("localization_catalog_fuzz", "cap-catalogue.json", cap_catalogue(), REGRESSIONS)
    write("localization_catalog_fuzz", "cap-language.json", cap_language(), REGRESSIONS)
    write("localization_catalog_fuzz", "cap-nesting.json", held_deep_catalogue(), REGRESSIONS)
    write("text_vdf_fuzz", "cap-depth.vdf", cap_text_vdf())
    write("binary_vdf_fuzz", "cap-shortcuts.vdf", cap_binary_vdf(), REGRESSIONS)
    write("settings_reader_fuzz", "cap-lines.toml", cap_settings())
    write("input_script_fuzz", "cap-steps.txt", cap_input_script(), REGRESSIONS)
    appearance_seeds()
    relay_seeds()
    host_status_seeds()
    answer_seeds()
    hello_seeds()
    steam_p2p_seeds()
    dispatch_seeds()
    hosted_result_seeds()
    inventory_seeds()
    stand_in_toml_seeds()
    ugc_seeds()
    if len(sys.argv) > 1:
        held = pathlib.Path(sys.argv[1])
        (held / "markup_document_fuzz").mkdir(parents=True, exist_ok=True)
        (held / "markup_document_fuzz" / "cap-matcher.rml").write_text(held_matcher_document())


if __name__ == "__main__":
    main()

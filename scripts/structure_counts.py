#!/usr/bin/env python3
"""Prints figures about the frontend's structure and its tests, one line each,
for the tree this script sits in (or the folder given as its argument).

The rules, each applied to source text with comments and string literals
blanked out first:

(a) Test writes: in every .cpp and .h under tests/, a statement whose left
    side is the implementation or something reached through it, followed by
    an assignment operator (=, +=, -=, *=, /=, |=, &=, ^=, <<=, >>=; never ==).
    "The implementation" is a name `impl` (alone or as a member, `f.impl`),
    a call `implementation()`, or a local reference bound to one of those or
    to a member reached through them (`auto& live = f.impl.live_match;`,
    `OverlaysRoom& room = *impl.overlays_room;`). The left side must reach at
    least one member (`impl.x = ...`, `impl.x.y = ...`, `impl.x[i] = ...`,
    `impl.room->x = ...`, `live.x = ...`); rebinding the reference itself
    does not count. The statement starts a line or follows `;`, `{` or `}`.
    Beside them, calls through the same left sides of a member function that
    changes a container or a handle (assign, clear, reset, push_back,
    emplace_back, insert, erase, resize, swap, try_reserve):
    `impl.live_match.ground_color_table.assign(...)`.
(b) Doors into the implementation in the same files: the mutable ones
    and the read-only ones. Mutable: calls of `implementation()`, which
    hands out the implementation to change, and calls of the frontend
    driver's `shell()`, which hands it on to the drivers deriving from it (a
    bare `shell()`, neither a member reached through `.` or `->` such as the
    navigation's `shell()` nor a definition). Read-only: calls of the
    module's `state()`, which hands it out const, so a room reached through
    it is const too. The module is told by its holder's name, which ends in
    `frontend` or `module` (`frontend.state()`, `f.frontend->state()`,
    `module.state()`); the `state()` of a model or a renderer is not counted.
(c) Copies of a frontend test driver: functions defined (free or as a
    member) in .cpp and .h files under tests/frontend/ whose name starts with
    tick, settle, press, click, type, send, key, wait, pump or run and is
    defined in more than one file.
(d) One-statement forwarders: functions of a room (defined as `XRoomImpl::f`
    or `XRoom::f` in frontend/shell/) whose body is one statement that is a call through
    `shell.` of an implementation function or of another room's function,
    or through `services_.` of a room handed in (a member of the room's
    `XServices` struct of type `YRoom&` or `std::unique_ptr<YRoom>&`),
    optionally returned (`return shell.live_room->f(a);`,
    `return services_.live.f(a);`); beside them, how
    many room functions there are and how many of them are one statement
    that only calls another function (of a service, a model, a free
    function: `return live_match.x(a);`, `cue::play(shell.audio, id);`).
(e) For each room, how many other rooms the bodies of its functions reach
    through `shell.<room>` or through a room handed in as `services_.<name>`
    (a call or a read of its members).
(f) Writers of `status_message`: assignments to it (any assignment operator;
    a room handed the shared line as `services_.status_message` counts too)
    in product sources (everything outside tests/, fuzz/ and bench/), and the
    number of files they sit in. A call of `say_on_active_screen` is no
    writer: it says its text on the screen the player is on (a room's own
    line, the HUD's banner or the shell's notice line).
(g) `#include` lines in frontend/shell/native_frontend_module_impl.h.
"""
import collections
import pathlib
import re
import sys

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
ASSIGN = r"(?:<<=|>>=|[-+*/|&^]?=)(?!=)"


def blank(text):
    """Comments and string/char literals become spaces; line breaks stay."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i) if m else -1
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append('""' + re.sub(r"[^\n]", " ", text[i + 2 : j]))
            i = j
        elif c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum():  # digit separator
                out.append(c)
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (min(j, n) - i - 1) + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def sources(folder, suffixes):
    base = ROOT / folder
    if not base.exists():
        return []
    return sorted(p for p in base.rglob("*") if p.suffix in suffixes and p.is_file())


def read(path):
    return blank(path.read_text(encoding="utf-8", errors="replace"))


# (a) and (b)
BASE = r"(?:\b\w+\.)?(?:\bimpl\b|\bimplementation\(\))"
STEP = r"(?:\s*(?:\.|->)\s*\w+|\s*\[[^\];]*\])"
CHANGE = r"(?:assign|clear|reset|push_back|emplace_back|insert|erase|resize|swap|try_reserve)"


def test_writes(text):
    aliases = set()
    bind = re.compile(
        r"[\w:>]+\s*&\s*(\w+)\s*=\s*\*?\s*(" + BASE + r"(?:" + STEP + r")*)\s*;")
    for m in bind.finditer(text):
        aliases.add(m.group(1))
    names = [BASE] + [r"\b" + re.escape(a) + r"\b" for a in sorted(aliases)]
    lhs = r"(?:\*\s*)?(?:" + "|".join(names) + r")(?:" + STEP + r")+"
    write = re.compile(r"(?:^|(?<=[;{}]))\s*(" + lhs + r")\s*" + ASSIGN, re.M)
    change = re.compile(r"(?:^|(?<=[;{}]))\s*(?:" + lhs + r")\s*(?:\.|->)\s*" + CHANGE + r"\s*\(", re.M)
    return len(write.findall(text)), len(change.findall(text))


writes = 0
write_files = 0
changes = 0
change_files = 0
impl_calls = 0
impl_call_files = 0
state_calls = 0
state_call_files = 0
DRIVER_DOOR = re.compile(r"(?<![\w.>])shell\(\)(?!\s*(?:const\s*)?\{)")
STATE_DOOR = re.compile(r"\b\w*(?:frontend|module)\s*(?:\.|->)\s*state\s*\(\s*\)", re.I)
for path in sources("tests", {".cpp", ".h"}):
    text = read(path)
    w, k = test_writes(text)
    writes += w
    write_files += w > 0
    changes += k
    change_files += k > 0
    c = len(re.findall(r"\bimplementation\(\)", text)) + len(DRIVER_DOOR.findall(text))
    impl_calls += c
    impl_call_files += c > 0
    r = len(STATE_DOOR.findall(text))
    state_calls += r
    state_call_files += r > 0

# (c)
DEFINITION = re.compile(
    r"(?m)^[ \t]*(?:(?:inline|static|constexpr|\[\[nodiscard\]\])\s+)*"
    r"(?!(?:return|else|if|while|for|switch|catch|new|delete)\b)[A-Za-z_][\w:<>,\*&]*(?:\s+[\w:<>,\*&]+)*?"
    r"[\s\*&]+(\w+)\s*\((?:[^;{}()]|\([^()]*\))*\)\s*(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?\{")
DRIVER_NAME = re.compile(r"^(?:tick|settle|press|click|type|send|key|wait|pump|run)(?:_|ed|er|$)")
defined_in = collections.defaultdict(set)
definitions = collections.Counter()
for path in sources("tests/frontend", {".cpp", ".h"}):
    for m in DEFINITION.finditer(read(path)):
        name = m.group(1)
        if DRIVER_NAME.match(name):
            defined_in[name].add(path)
            definitions[name] += 1
copied = {n: f for n, f in defined_in.items() if len(f) > 1}
copy_count = sum(definitions[n] for n in copied)
copy_files = len(set().union(*copied.values())) if copied else 0
tick_until = f"tick_until {definitions['tick_until']} in {len(defined_in['tick_until'])} files"

# Rooms: their members in the implementation header and their functions.
impl_header = ROOT / "frontend/shell/native_frontend_module_impl.h"
header_text = impl_header.read_text(encoding="utf-8") if impl_header.exists() else ""
room_member = dict(re.findall(r"(?:std::unique_ptr|OwnedRoom)<(\w+Room)>\s+(\w+)\s*;", header_text))
member_room = {m: r for r, m in room_member.items()}


def function_bodies(text):
    """(room type, function name, body) for each `XRoomImpl::f(...) ... { }`
    (or `XRoom::f`, a static function of the room's interface)."""
    for m in re.finditer(r"\b(\w+Room)(?:Impl)?::(~?\w+)\s*\(", text):
        if m.group(1) not in room_member:
            continue
        line_start = text.rfind("\n", 0, m.start()) + 1
        prefix = text[line_start : m.start()]
        if re.search(r"[=(;]|\breturn\b", prefix):  # a call or a pointer, not a definition
            continue
        i, depth = m.end(), 1
        while i < len(text) and depth:
            depth += {"(": 1, ")": -1}.get(text[i], 0)
            i += 1
        j = i
        while j < len(text) and text[j] not in "{;":
            if text[j] == "(":  # a member initialiser
                k, d = j + 1, 1
                while k < len(text) and d:
                    d += {"(": 1, ")": -1}.get(text[k], 0)
                    k += 1
                j = k
                continue
            j += 1
        if j >= len(text) or text[j] == ";":
            continue
        k, depth = j + 1, 1
        while k < len(text) and depth:
            depth += {"{": 1, "}": -1}.get(text[k], 0)
            k += 1
        yield m.group(1), m.group(2), text[j + 1 : k - 1]


# The rooms a room is handed in its services struct, by member name.
handed_rooms = collections.defaultdict(dict)
for path in sources("frontend/shell", {".h"}):
    for m in re.finditer(r"\bstruct\s+(\w+)Services\s*\{(.*?)\n\};", read(path), re.S):
        for f in re.finditer(r"(?:std::unique_ptr<\s*(\w+Room)\s*>|\b(\w+Room))\s*&\s*(\w+)\s*;", m.group(2)):
            handed_rooms[m.group(1) + "Room"][f.group(3)] = f.group(1) or f.group(2)

CALL = re.compile(r"^(?:return\s+)?[\w\s.:\->*&\[\]]*\w\s*(?:<[^;]*>)?\s*\(.*\)\s*;$", re.S)
FORWARD = re.compile(r"^(?:return\s+)?shell\s*\.\s*(?:(\w+)\s*->\s*)?\w+\s*\(.*\)\s*;$", re.S)
HANDED_FORWARD = re.compile(r"^(?:return\s+)?services_\s*\.\s*(\w+)\s*(?:\.|->)\s*\w+\s*\(.*\)\s*;$", re.S)
forwarders = 0
room_functions = 0
one_call = 0
reached = collections.defaultdict(set)
for path in sources("frontend/shell", {".cpp", ".h"}):
    for room, _, body in function_bodies(read(path)):
        room_functions += 1
        statement = " ".join(body.split())
        if statement.count(";") == 1 and "{" not in statement and CALL.match(statement):
            one_call += 1
        if statement.count(";") == 1 and "{" not in statement:
            f = FORWARD.match(statement)
            if f and (f.group(1) is None or (f.group(1) in member_room and f.group(1) != room_member[room])):
                forwarders += 1
            h = HANDED_FORWARD.match(statement)
            if h and handed_rooms[room].get(h.group(1), room) != room:
                forwarders += 1
        for other in re.findall(r"\bshell\s*\.\s*(\w+)\s*->", body):
            if other in member_room and other != room_member[room]:
                reached[room].add(other)
        for name in re.findall(r"\bservices_\s*\.\s*(\w+)\s*(?:\.|->)", body):
            other = handed_rooms[room].get(name)
            if other in room_member and other != room:
                reached[room].add(room_member[other])
room_line = ", ".join(f"{room_member[r]} {len(reached[r])}" for r in sorted(room_member, key=room_member.get))

# (f)
status_writes = 0
status_files = 0
for path in sources(".", {".cpp", ".h"}):
    rel = path.relative_to(ROOT).parts
    if rel[0] in {"tests", "fuzz", "bench", "build"} or rel[0].startswith("."):
        continue
    text = read(path)
    n = len(re.findall(r"\bstatus_message\s*" + ASSIGN, text))
    status_writes += n
    status_files += n > 0

# (g)
includes = len(re.findall(r"(?m)^\s*#\s*include\b", header_text))

print(f"test writes into the implementation or its rooms: {writes} in {write_files} test files")
print(f"test calls that change the implementation's or its rooms' state: {changes} in {change_files} test files")
print(f"mutable doors into the implementation in tests: {impl_calls} in {impl_call_files} test files")
print(f"read-only state() uses in tests: {state_calls} in {state_call_files} test files")
print(f"frontend test driver copies: {copy_count} definitions of {len(copied)} helpers in {copy_files} test files ({tick_until})")
print(f"one-statement forwarders among room functions: {forwarders} through shell or a room handed in; {one_call} of {room_functions} room functions are one call")
print(f"other rooms each room reaches: {room_line}")
print(f"status_message writers: {status_writes} in {status_files} sources")
print(f"includes in the implementation header: {includes}")

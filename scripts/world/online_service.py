"""The stand-in online service of the world: every request the client makes.

https_server.py hands it each request of a route {"script": "account"}:
handle(route, method, path, headers, body) -> (status, body bytes, note).
The note is a line that may be logged (it never holds a secret); bodies and
Authorization headers of these routes are never logged.

Everything lives in memory and starts from a few named players (SEEDS, or
the route's "players"): they sit on every leaderboard, can be found, accept a
friend request at once, one of them asks every newcomer to be friends, one
plays in the listed match, and one keeps an open lobby. Served:

  accounts and sessions   /api/auth/register, login, me, logout
  guest                   /api/auth/guest/challenge and complete (Ed25519)
  game tickets            /api/auth/game-ticket; a match server redeems one
                          at /api/match/ticket for the player's name and,
                          when the client can show them, equipped cosmetics
  relay lobbies           /api/lobbies (POST), /api/lobbies/<id> (DELETE);
                          the relay is asked for a port (relay.py protocol)
  hosted results          /api/master/stats, and the hosted server's reports
                          under /api/master/
  profiles                /profile (form "steamid"), /api/profile/me
  leaderboards            /leaderboard (form: sortid, statid, noof_results,
                          steamid, friend)
  server list             /serverlist/: the matches of the servers file and
                          every open relay lobby
  social                  /api/social/sync (GET, DELETE), friends (GET, POST),
                          lobbies (GET, POST), lobbies/<id> (POST)
  inventory               /api/inventory/..., /api/crates/... (inventory_service)
  workshop                /api/workshop/native (prepare, token, verify,
                          complete), /api/workshop/items, /api/blob/ (PUT)

Malformed requests get {"error": ..., "message": ...} with status 400;
unknown paths 404, missing or stale sessions 401.
"""
import base64
import hashlib
import hmac
import json
import os
import re
import secrets
import socket
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import inventory_service  # noqa: E402

# name, total, kills, deaths, wins, losses
SEEDS = [
    ["Ashgrove", 5120, 412, 198, 61, 40],
    ["Mirelight", 4380, 377, 205, 55, 47],
    ["Quillon", 3915, 290, 160, 48, 39],
    ["Tallowmere", 2760, 214, 188, 31, 44],
    ["Brackenfell", 1840, 150, 171, 22, 35],
]
ASKS_NEWCOMERS = "Mirelight"  # sends every new account a friend request
IN_MATCH = "Quillon"          # plays in the first listed match
LOBBY_OWNER = "Tallowmere"    # keeps an open lobby
PRESETS = {201: [1, 220, 1, 159, 160], 192: [3, 4, 1, 202, 203, 11],
           193: [13, 204, 205, 206], 194: [20, 21, 22, 23, 208],
           195: [26, 28, 209, 210, 211, 212], 196: [38, 39, 40, 213, 214, 215],
           197: [49, 50, 52, 216, 217, 218], 198: [59, 60, 61, 62], 199: [69, 70, 71, 72],
           200: [76, 77, 219, 80, 81, 82]}
LOBBY_TOKEN_PREFIX = "qrlobby01_"
BLOB_TOKEN_PREFIX = "qrblob_rw_token_01_"
# Every new account's crates; the last, the welcome crate, holds one outfit.
STARTER_CRATES = ["supply-v5", "weapons-v5", "characters-welcome-v5"]

lock = threading.RLock()
options = {"servers_file": None, "relay_port": None, "relay_secret": None, "api_base": ""}
state = None


def configure(servers_file=None, relay_port=None, relay_secret_file=None, api_base=""):
    options["servers_file"] = servers_file
    options["relay_port"] = relay_port
    if relay_secret_file:
        with open(relay_secret_file, "rb") as f:
            options["relay_secret"] = f.read().strip()
    options["api_base"] = api_base


class Refusal(Exception):
    def __init__(self, status, error, message):
        super().__init__(message)
        self.status, self.error, self.message = status, error, message


def refuse(status, error, message):
    raise Refusal(status, error, message)


def now():
    return time.monotonic()


def new_player(legacy_id, name, kind, stats=None, total=0):
    return {"account": {"public_id": "acct_" + secrets.token_hex(8), "legacy_id": str(legacy_id),
                        "nickname": name, "account_type": kind,
                        "identity_type": "password" if kind == "registered" else "guest_key",
                        "ranked_eligible": kind == "registered", "offline": False},
            "total": total, "stats": stats or {}, "friends": set(), "incoming": set(),
            "outgoing": set(), "invitations": [], "presence": "offline", "seen": 0.0,
            "presence_server": "", "seeded": False, "inventory": None}


def seeded_stats(name, total, kills, deaths, wins, losses):
    stats = {1: kills, 220: deaths, 159: wins, 160: losses, 201: total}
    digest = hashlib.sha256(name.encode()).digest()
    for index, stat in enumerate(sorted({s for ids in PRESETS.values() for s in ids} |
                                        set(PRESETS))):
        stats.setdefault(stat, (digest[index % 32] * (index + 7) + total // 10) % 5000)
    return stats


def fresh_state(seeds):
    world = {"players": {}, "names": {}, "passwords": {}, "guests": {}, "sessions": {},
             "challenges": {}, "lobbies": {}, "events": 0, "relay_lobbies": {},
             "results": {}, "tickets": {}, "workshop": {"submissions": {}, "blobs": {}, "tokens": {},
                                          "items": []},
             "next_id": 4021}
    for number, (name, total, kills, deaths, wins, losses) in enumerate(seeds):
        player = new_player(101 + number, name, "registered",
                            seeded_stats(name, total, kills, deaths, wins, losses), total)
        player["seeded"] = True
        player["presence"] = "online"
        world["players"][player["account"]["legacy_id"]] = player
        world["names"][name.lower()] = player["account"]["legacy_id"]
    owner = world["names"].get(LOBBY_OWNER.lower())
    if owner:
        lobby = make_lobby(world, world["players"][owner], "%s's Lobby" % LOBBY_OWNER, "open", 12,
                           {"mode": "tdm", "map": "Training"})
        world["lobbies"][lobby["id"]] = lobby
    return world


def world(route):
    global state
    with lock:
        if state is None:
            state = fresh_state(route.get("players") or SEEDS)
        return state


def answer(status, document):
    return status, json.dumps(document).encode(), None


# --- requests -----------------------------------------------------------

def handle(route, method, target, headers, body):
    path, _, query = target.partition("?")
    try:
        with lock:
            w = world(route)
            return dispatch(w, route, method, path, urllib.parse.parse_qs(query), headers, body)
    except Refusal as refusal:
        return answer(refusal.status, {"error": refusal.error, "message": refusal.message})


def json_body(body, required=True):
    if not body:
        if required:
            refuse(400, "bad_request", "Malformed request.")
        return {}
    try:
        document = json.loads(body.decode("utf-8"))
    except (ValueError, UnicodeDecodeError):
        refuse(400, "bad_request", "Malformed request.")
    if not isinstance(document, dict):
        refuse(400, "bad_request", "Malformed request.")
    return document


def form_body(body):
    try:
        return urllib.parse.parse_qs(body.decode("ascii"), strict_parsing=bool(body))
    except (ValueError, UnicodeDecodeError):
        refuse(400, "bad_request", "Malformed form.")


def bearer(headers):
    value = headers.get("Authorization", "")
    return value[len("Bearer "):] if value.startswith("Bearer ") else ""


def signed_in(w, headers):
    token = bearer(headers)
    legacy = w["sessions"].get(token) if token else None
    if legacy is None:
        refuse(401, "authentication_required", "Your session expired. Please sign in again.")
    player = w["players"][legacy]
    player["seen"] = now()
    return player


def dispatch(w, route, method, path, query, headers, body):
    if path == "/leaderboard":
        return answer(200, {"leaderboard": leaderboard(w, form_body(body))})
    if path == "/profile":
        return profile_by_form(w, form_body(body))
    if path.startswith("/serverlist"):
        return answer(200, server_list(w))
    if path in ("/api/auth/register", "/api/auth/login"):
        return password_sign_in(w, path.endswith("register"), json_body(body))
    if path == "/api/auth/guest/challenge":
        return guest_challenge(w, json_body(body))
    if path == "/api/auth/guest/complete":
        return guest_complete(w, json_body(body))
    if path == "/api/auth/logout":
        w["sessions"].pop(bearer(headers), None)
        return answer(200, {})
    if path == "/api/blob/":
        return blob(w, query, headers, body)
    if path.startswith("/api/master/") and path != "/api/master/stats":
        return hosted_report(w, headers)
    if path.startswith("/api/lobbies/") and method == "DELETE":
        return close_relay_lobby(w, urllib.parse.unquote(path[len("/api/lobbies/"):]), headers)
    if path == "/api/workshop/items":
        return answer(200, {"items": w["workshop"]["items"]})
    if path == "/api/match/ticket" and method == "POST":
        return redeem_ticket(w, route, headers, json_body(body))
    player = signed_in(w, headers)
    if path == "/api/auth/me":
        return answer(200, {"authenticated": True, "account": player["account"]})
    if path == "/api/auth/game-ticket":
        return issue_ticket(w, player, json_body(body))
    if path == "/api/profile/me":
        return answer(200, {"profile": profile_of(player)})
    if path == "/api/lobbies" and method == "POST":
        return create_relay_lobby(w, player, json_body(body))
    if path == "/api/master/stats":
        return hosted_result(w, player, json_body(body))
    if path.startswith("/api/social/"):
        return social(w, player, method, path, query, body)
    if path.startswith("/api/inventory/") or path.startswith("/api/crates/"):
        return inventory(w, route, player, method, path, query, body)
    if path == "/api/workshop/native":
        return workshop(w, player, json_body(body))
    refuse(404, "not_found", "Tindervale has no such endpoint.")


# --- accounts -----------------------------------------------------------

USERNAME = re.compile(r"[A-Za-z][A-Za-z0-9_]{2,23}")


def password_key(password, salt):
    return hashlib.pbkdf2_hmac("sha256", password, salt, 100_000)


def password_sign_in(w, registering, asked):
    name, password = asked.get("username"), asked.get("password")
    if not isinstance(name, str) or not isinstance(password, str):
        refuse(400, "bad_request", "Malformed request.")
    secret = password.encode()
    if registering:
        if not USERNAME.fullmatch(name):
            refuse(400, "invalid_username", "Use 3-24 characters, start with a letter, and use "
                   "only letters, numbers, or underscore.")
        if name.lower() in w["names"]:
            refuse(409, "username_taken", "That username is already taken.")
        player = add_player(w, name, "registered")
        salt = secrets.token_bytes(16)
        w["passwords"][player["account"]["legacy_id"]] = (salt, password_key(secret, salt))
        code = "-".join(secrets.token_hex(2).upper() for _ in range(4))
        return session(w, player, code)
    legacy = w["names"].get(name.lower())
    held = w["passwords"].get(legacy)
    if held is None or not secrets.compare_digest(held[1], password_key(secret, held[0])):
        refuse(401, "invalid_credentials", "The username or password is not right.")
    return session(w, w["players"][legacy], None)


def add_player(w, name, kind):
    legacy = str(w["next_id"])
    w["next_id"] += 1
    player = new_player(legacy, name, kind)
    w["players"][legacy] = player
    w["names"][name.lower()] = legacy
    asker = w["names"].get(ASKS_NEWCOMERS.lower())
    if asker and asker != legacy:
        player["incoming"].add(asker)
        w["players"][asker]["outgoing"].add(legacy)
    return player


def session(w, player, recovery_code):
    token = secrets.token_urlsafe(32)
    w["sessions"][token] = player["account"]["legacy_id"]
    player["seen"] = now()
    document = {"account": player["account"], "access_token": token,
                "session": {"expires_at": "2099-01-01T00:00:00Z"}}
    if recovery_code is not None:
        document["recovery_code"] = recovery_code
    return answer(200, document)


def unpadded(text):
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


def guest_challenge(w, asked):
    key = asked.get("public_key")
    try:
        if not isinstance(key, str) or len(unpadded(key)) != 32:
            raise ValueError
    except ValueError:
        refuse(400, "invalid_public_key", "The guest key is not an Ed25519 public key.")
    number = len(w["challenges"]) + 1
    challenge = {"challenge_id": "c%d" % number, "nonce": secrets.token_hex(12)}
    challenge["message"] = "guest-login:%s:%s" % (challenge["challenge_id"], challenge["nonce"])
    w["challenges"][challenge["challenge_id"]] = (key, challenge)
    return answer(200, challenge)


def guest_complete(w, asked):
    from cryptography.exceptions import InvalidSignature
    from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PublicKey
    key, challenge = w["challenges"].pop(str(asked.get("challenge_id")), ("", None))
    try:
        if challenge is None or asked.get("nonce") != challenge["nonce"]:
            raise InvalidSignature()
        Ed25519PublicKey.from_public_bytes(unpadded(key)).verify(
            unpadded(str(asked.get("signature", ""))), challenge["message"].encode())
    except (InvalidSignature, ValueError):
        refuse(401, "invalid_signature", "The guest signature does not match its challenge.")
    legacy = w["guests"].get(key)
    if legacy is None:
        player = add_player(w, "Guest_" + key[:6].replace("-", "x").replace("_", "x"), "guest")
        w["guests"][key] = player["account"]["legacy_id"]
    else:
        player = w["players"][legacy]
    return session(w, player, None)


# --- scores -------------------------------------------------------------

def numbers(form, key):
    try:
        return [int(value) for value in form.get(key, [])]
    except ValueError:
        refuse(400, "bad_request", "Malformed form.")


def stat_of(player, stat):
    return player["stats"].get(stat, player["total"] if stat == 201 else 0)


def leaderboard(w, form):
    sort = (numbers(form, "sortid") or [201])[0]
    wanted = numbers(form, "statid") or PRESETS.get(sort, [])
    limit = (numbers(form, "noof_results") or [512])[0]
    players = sorted(w["players"].values(),
                     key=lambda p: (-stat_of(p, sort), int(p["account"]["legacy_id"])))
    ranked = list(enumerate(players, 1))
    friends = numbers(form, "friend")
    if "noof_friends" in form:
        ranked = [(rank, p) for rank, p in ranked if int(p["account"]["legacy_id"]) in friends]
    elif "steamid" in form:
        centre = next((rank for rank, p in ranked
                       if p["account"]["legacy_id"] == str(numbers(form, "steamid")[0])), 1)
        ranked = [(rank, p) for rank, p in ranked if abs(rank - centre) <= 5]
    rows = []
    for rank, p in ranked[:max(limit, 0)]:
        stats = {str(stat): [0, stat_of(p, stat)] for stat in wanted}
        rows.append([int(p["account"]["legacy_id"]), p["account"]["nickname"],
                     [0, stat_of(p, sort)], stats, rank])
    return rows


def profile_of(player):
    # A profile's pair is [value, points]: the profile screen shows the first
    # (the leaderboard shows a row's second), so both hold the figure.
    return {"name": player["account"]["nickname"], "total": [player["total"], player["total"]],
            "stats": {str(stat): [value, value] for stat, value in sorted(player["stats"].items())}}


def profile_by_form(w, form):
    wanted = numbers(form, "steamid")
    if not wanted:
        refuse(400, "bad_request", "Name a player with steamid.")
    player = w["players"].get(str(wanted[0]))
    return answer(200, {"profile": profile_of(player)} if player else {})


# --- matches ------------------------------------------------------------

def listed_matches():
    if not options["servers_file"]:
        return []
    try:
        with open(options["servers_file"]) as f:
            rows = json.load(f)
        return rows if isinstance(rows, list) else []
    except (OSError, ValueError):
        return []


def server_list(w):
    rows = list(listed_matches())
    for lobby in w["relay_lobbies"].values():
        asked = lobby["request"]
        rows.append({"ip": lobby["host"], "port": lobby["port"], "identifier": lobby["server_id"],
                     "name": str(asked.get("name", "Community match")),
                     "map": str(asked.get("map", "")), "mode_tla": str(asked.get("mode_tla", "")),
                     "game_mode": str(asked.get("game_mode", "")),
                     "max_players": asked.get("max_players", 32), "players": 0,
                     "texture_skin": str(asked.get("texture_skin", "")),
                     "classic": bool(asked.get("classic", False)),
                     "steam_host_id": str(asked.get("steam_host_id", ""))})
    return rows


def match_identifier():
    rows = listed_matches()
    if rows and isinstance(rows[0], dict):
        return rows[0].get("identifier") or "zhq://%s:%s" % (rows[0].get("ip"), rows[0].get("port"))
    return ""


def relay_control(word, allocation):
    """Asks the relay to open or release an allocation; its port, or None."""
    if options["relay_port"] is None or options["relay_secret"] is None:
        return None
    line = "%s %s" % (word, allocation)
    tag = hmac.new(options["relay_secret"], line.encode(), hashlib.sha256).hexdigest()
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as control:
        control.settimeout(2.0)
        try:
            control.sendto(("%s %s" % (line, tag)).encode(), ("127.0.0.1", options["relay_port"]))
            reply = control.recv(256).decode().split()
        except (OSError, UnicodeDecodeError):
            return None
    if len(reply) == 3 and reply[0] == word + "d" and reply[1] == allocation:
        return int(reply[2])
    return None


def create_relay_lobby(w, player, asked):
    for key in ("name", "map", "game_mode", "mode_tla", "texture_skin", "steam_host_id"):
        if not isinstance(asked.get(key, ""), str):
            refuse(400, "bad_request", "Malformed relay lobby request.")
    allocation = "%08x-%04x-4%03x-8%03x-%012x" % (
        secrets.randbits(32), secrets.randbits(16), secrets.randbits(12), secrets.randbits(12),
        secrets.randbits(48))
    port = relay_control("allocate", allocation)
    if port is None:
        refuse(503, "relay_unavailable", "No public match relay is running.")
    key = hmac.new(options["relay_secret"], allocation.encode(), hashlib.sha256).digest()
    lobby = {"lobby_id": "relay_" + secrets.token_hex(6), "server_id": "zhq://127.0.0.1:%d" % port,
             "server_token": LOBBY_TOKEN_PREFIX + secrets.token_hex(16),
             "master_url": options["api_base"] + "/api/master",
             "host": "127.0.0.1", "port": port, "allocation": allocation,
             "owner": player["account"]["legacy_id"], "request": asked}
    w["relay_lobbies"][lobby["lobby_id"]] = lobby
    return answer(200, {"lobby_id": lobby["lobby_id"], "server_id": lobby["server_id"],
                        "server_token": lobby["server_token"], "master_url": lobby["master_url"],
                        "tunnel": {"allocation_id": allocation, "host": "127.0.0.1", "port": port,
                                   "host_key": base64.urlsafe_b64encode(key).decode().rstrip("="),
                                   "keepalive_seconds": 10}})


def relay_lobby_of(w, headers):
    token = bearer(headers)
    return next((lobby for lobby in w["relay_lobbies"].values()
                 if token and secrets.compare_digest(lobby["server_token"], token)), None)


def close_relay_lobby(w, lobby_id, headers):
    lobby = w["relay_lobbies"].get(lobby_id)
    if lobby is None:
        refuse(404, "lobby_not_found", "That lobby no longer exists.")
    if relay_lobby_of(w, headers) is not lobby:
        refuse(403, "forbidden", "Only the lobby's server may close it.")
    relay_control("release", lobby["allocation"])
    del w["relay_lobbies"][lobby_id]
    for social_lobby in w["lobbies"].values():
        if social_lobby["server_id"] == lobby["server_id"]:
            end_lobby_match(social_lobby)
            bump(social_lobby)
    return answer(200, {})


def hosted_report(w, headers):
    if relay_lobby_of(w, headers) is None:
        refuse(401, "authentication_required", "Unknown server token.")
    return answer(200, {"accepted": True})


def hosted_result(w, player, document):
    event = document.get("event_id")
    if not isinstance(event, str) or not event or "relay_lobby_id" not in document:
        refuse(400, "invalid_stats", "A hosted result needs an event_id and a relay_lobby_id.")
    first = event not in w["results"]
    w["results"].setdefault(event, player["account"]["legacy_id"])
    status, body, _ = answer(200, {"accepted": True, "duplicate": not first})
    return status, body, "hosted result %s %s" % (event, "stored" if first else "repeated")


# --- join tickets -------------------------------------------------------

TICKET_SECONDS = 120
COSMETICS_CAPABILITY = "quarrion-cosmetics-v1"


def issue_ticket(w, player, asked):
    server_id = asked.get("server_id")
    capabilities = asked.get("client_capabilities", [])
    if not isinstance(server_id, str) or not server_id or not isinstance(capabilities, list):
        refuse(400, "bad_request", "A game ticket needs a server_id.")
    moment = now()
    for code in [c for c, t in w["tickets"].items() if t["expires"] <= moment]:
        del w["tickets"][code]
    alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789"
    code = "~" + "".join(secrets.choice(alphabet) for _ in range(14))
    w["tickets"][code] = {"legacy": player["account"]["legacy_id"], "server_id": server_id,
                          "cosmetics": COSMETICS_CAPABILITY in capabilities,
                          "expires": moment + TICKET_SECONDS}
    return answer(200, {"join_code": code})


# A match server presents a join code a player gave it, with its own server
# id and, as its bearer credential, the key of that id (match_server_key):
# the code must have been issued for that server and be fresh, and it is used
# up by the answer. The answer names the player and, when the player's client
# said it shows them, the cosmetics the player has equipped. Neither is a
# secret in a match.
def redeem_ticket(w, route, headers, asked):
    code, server_id = asked.get("join_code"), asked.get("server_id")
    if not isinstance(code, str) or not isinstance(server_id, str):
        refuse(400, "bad_request", "A ticket lookup needs a join_code and a server_id.")
    if not options["relay_secret"] or not secrets.compare_digest(
            bearer(headers).encode("utf-8", "replace"), match_server_key(server_id).encode()):
        refuse(401, "authentication_required", "Unknown server key for this server id.")
    found = next((c for c in w["tickets"] if secrets.compare_digest(c, code)), None)
    ticket = w["tickets"].get(found)
    if (ticket is None or ticket["expires"] <= now() or
            not secrets.compare_digest(ticket["server_id"], server_id)):
        refuse(404, "invalid_ticket", "No such join ticket for this server.")
    del w["tickets"][found]
    player = w["players"][ticket["legacy"]]
    equipped = collection(route, player)["equipped"] if ticket["cosmetics"] else []
    status, document, _ = answer(200, {
        "schema_version": 1,
        "account": {"legacy_id": player["account"]["legacy_id"],
                    "nickname": player["account"]["nickname"]},
        "equipped": [{"slot": slot, "cosmetic_id": item} for slot, item in equipped]})
    return status, document, "join ticket redeemed for %s" % player["account"]["legacy_id"]


# The key a listed match redeems its players' tickets with: derived from the
# world's secret and the match's server id, so that world.sh hands each match
# its own in its configuration and the service keeps no list of them.
def match_server_key(server_id):
    named = b"match server key\0" + server_id.encode("utf-8", "surrogatepass")
    return hmac.new(options["relay_secret"], named, hashlib.sha256).hexdigest()


# --- social -------------------------------------------------------------

def presence_of(player):
    if player["seeded"]:
        return "in_game" if player["account"]["nickname"] == IN_MATCH else player["presence"]
    if player["presence"] != "offline" and now() - player["seen"] < 20:
        return player["presence"]
    return "offline"


def current_lobby(w, legacy):
    return next((lobby for lobby in w["lobbies"].values()
                 if any(m["legacy_id"] == legacy for m in lobby["members"])), None)


def friend_record(w, me, other, status, direction=""):
    lobby = current_lobby(w, other["account"]["legacy_id"])
    server = match_identifier() if other["account"]["nickname"] == IN_MATCH else ""
    if presence_of(other) == "in_game" and other["presence_server"]:
        server = other["presence_server"]
    if lobby is not None and lobby["server_id"] and lobby["state"] in ("ready", "in_game"):
        server = lobby["server_id"]
    return {"legacy_id": other["account"]["legacy_id"], "public_id": other["account"]["public_id"],
            "nickname": other["account"]["nickname"], "username": other["account"]["nickname"],
            "presence": presence_of(other), "friendship_status": status, "direction": direction,
            "current_lobby_id": lobby["id"] if lobby else "", "current_server_id": server}


def friends_of(w, me):
    rows = [friend_record(w, me, w["players"][f], "accepted") for f in sorted(me["friends"])]
    rows += [friend_record(w, me, w["players"][f], "pending", "incoming")
             for f in sorted(me["incoming"])]
    rows += [friend_record(w, me, w["players"][f], "pending", "outgoing")
             for f in sorted(me["outgoing"])]
    return rows


def find_player(w, target):
    if not isinstance(target, str) or not target:
        return None
    legacy = target if target in w["players"] else w["names"].get(target.lower())
    return w["players"].get(legacy)


def friend_action(w, me, asked):
    action, target = asked.get("action"), asked.get("target")
    other = find_player(w, target)
    if other is None or other is me:
        refuse(404, "player_not_found", "That player could not be found.")
    mine, theirs = me["account"]["legacy_id"], other["account"]["legacy_id"]
    if action == "request":
        if theirs in me["incoming"] or other["seeded"]:
            befriend(me, other)
        elif theirs not in me["friends"]:
            me["outgoing"].add(theirs)
            other["incoming"].add(mine)
    elif action in ("accept", "decline"):
        if theirs not in me["incoming"]:
            refuse(404, "friend_request_missing", "That friend request no longer exists.")
        me["incoming"].discard(theirs)
        other["outgoing"].discard(mine)
        if action == "accept":
            befriend(me, other)
    elif action == "remove":
        for a, b in ((me, theirs), (other, mine)):
            a["friends"].discard(b)
            a["incoming"].discard(b)
            a["outgoing"].discard(b)
    else:
        refuse(400, "unsupported_action", "Friends cannot do that here.")
    return {"friends": friends_of(w, me)}


def befriend(a, b):
    for one, other in ((a, b), (b, a)):
        legacy = other["account"]["legacy_id"]
        one["friends"].add(legacy)
        one["incoming"].discard(legacy)
        one["outgoing"].discard(legacy)


def make_lobby(w, owner, name, privacy, max_members, settings, lobby_type="normal"):
    lobby = {"id": "lobby_" + secrets.token_hex(6), "owner_id": owner["account"]["legacy_id"],
             "name": name, "lobby_type": lobby_type, "privacy": privacy, "state": "forming",
             "revision": "1", "server_id": "", "start_id": "", "max_members": max_members,
             "settings": settings, "members": [], "events": []}
    join(lobby, owner)
    return lobby


def join(lobby, player):
    lobby["members"].append({"legacy_id": player["account"]["legacy_id"],
                             "nickname": player["account"]["nickname"], "presence": "online",
                             "in_game": False, "member_data": {}})


def leave_every_lobby(w, legacy):
    for lobby in list(w["lobbies"].values()):
        if any(m["legacy_id"] == legacy for m in lobby["members"]):
            lobby["members"] = [m for m in lobby["members"] if m["legacy_id"] != legacy]
            if lobby["owner_id"] == legacy or not lobby["members"]:
                del w["lobbies"][lobby["id"]]
            else:
                bump(lobby)


def end_lobby_match(lobby):
    """The lobby's match is over: the lobby forms again and nobody is in it."""
    lobby["state"], lobby["start_id"], lobby["server_id"] = "forming", "", ""
    for member in lobby["members"]:
        member["in_game"] = False


def bump(lobby):
    lobby["revision"] = str(int(lobby["revision"]) + 1)


def public_lobby(lobby):
    shown = {k: v for k, v in lobby.items() if k != "events"}
    shown["member_count"] = len(lobby["members"])
    return shown


def add_event(w, lobby, kind, actor, payload):
    w["events"] += 1
    lobby["events"].append({"id": "e%d" % w["events"], "type": kind, "lobby_id": lobby["id"],
                            "actor_id": actor, "payload": payload, "number": w["events"]})
    del lobby["events"][:-64]


def sync_answer(w, me, cursor):
    mine = current_lobby(w, me["account"]["legacy_id"])
    events = [{k: v for k, v in e.items() if k != "number"}
              for e in (mine["events"] if mine else []) if e["number"] > cursor]
    return {"cursor": str(w["events"]), "friends": friends_of(w, me),
            "invitations": [dict(i) for i in me["invitations"] if i["lobby_id"] in w["lobbies"]],
            "lobby": public_lobby(mine) if mine else None,
            "lobbies": [public_lobby(lobby) for lobby in w["lobbies"].values()
                        if visible(w, me, lobby)],
            "events": events}


def visible(w, me, lobby):
    return lobby["privacy"] == "open" or (lobby["privacy"] == "friends" and
                                          lobby["owner_id"] in me["friends"])


def social(w, me, method, path, query, body):
    legacy = me["account"]["legacy_id"]
    if path == "/api/social/sync" and method == "GET":
        status = (query.get("status") or ["online"])[0]
        me["presence"] = status if status in ("online", "away", "in_game", "busy") else "online"
        # A player in a match names its server, which friends then join.
        try:
            metadata = json.loads((query.get("metadata") or ["{}"])[0])
        except ValueError:
            metadata = {}
        server = metadata.get("server_id") if isinstance(metadata, dict) else None
        in_match = me["presence"] == "in_game" and isinstance(server, str)
        me["presence_server"] = server[:256] if in_match else ""
        try:
            cursor = int((query.get("cursor") or ["0"])[0])
        except ValueError:
            cursor = 0
        return answer(200, sync_answer(w, me, cursor))
    if path == "/api/social/sync" and method == "DELETE":
        me["presence"], me["presence_server"] = "offline", ""
        return answer(200, {})
    if path == "/api/social/friends" and method == "GET":
        wanted = (query.get("query") or [""])[0].lower()
        players = [friend_record(w, me, p, "accepted" if p["account"]["legacy_id"] in me["friends"]
                                 else "none")
                   for p in w["players"].values()
                   if p is not me and wanted and wanted in p["account"]["nickname"].lower()]
        return answer(200, {"friends": friends_of(w, me), "players": players[:50]})
    if path == "/api/social/friends" and method == "POST":
        return answer(200, friend_action(w, me, json_body(body)))
    if path == "/api/social/lobbies" and method == "GET":
        return answer(200, {"lobbies": [public_lobby(lobby) for lobby in w["lobbies"].values()
                                        if visible(w, me, lobby)]})
    asked = json_body(body, required=False)
    if path == "/api/social/lobbies" and method == "POST":
        if asked.get("action") != "create":
            refuse(400, "unsupported_action", "The lobby cannot do that here.")
        settings = asked.get("settings", {})
        maximum = asked.get("max_members", 24)
        if not isinstance(settings, dict) or not isinstance(maximum, int) or maximum < 1:
            refuse(400, "bad_request", "Malformed lobby.")
        leave_every_lobby(w, legacy)
        privacy = asked.get("privacy") if asked.get("privacy") in ("open", "friends") else "invite"
        # An editor lobby says so; any other type is an ordinary lobby.
        lobby_type = "ugc" if asked.get("lobby_type") == "ugc" else "normal"
        lobby = make_lobby(w, me, str(asked.get("name", ""))[:64], privacy, min(maximum, 64),
                           settings, lobby_type)
        w["lobbies"][lobby["id"]] = lobby
        invite_target = find_player(w, asked.get("invite_target"))
        if invite_target is not None:
            invite(lobby, me, invite_target)
        return answer(200, {"lobby": public_lobby(lobby)})
    if path.startswith("/api/social/lobbies/") and method == "POST":
        lobby = w["lobbies"].get(urllib.parse.unquote(path[len("/api/social/lobbies/"):]))
        return answer(200, lobby_action(w, me, lobby, asked))
    refuse(404, "not_found", "Tindervale has no such social endpoint.")


def invite(lobby, me, other):
    other["invitations"] = [i for i in other["invitations"] if i["lobby_id"] != lobby["id"]]
    other["invitations"].append({"id": "inv_" + secrets.token_hex(6), "lobby_id": lobby["id"],
                                 "lobby_name": lobby["name"],
                                 "inviter": {"legacy_id": me["account"]["legacy_id"],
                                             "nickname": me["account"]["nickname"]}})


def lobby_action(w, me, lobby, asked):
    legacy = me["account"]["legacy_id"]
    action = asked.get("action")
    gone = lambda: refuse(404, "lobby_not_found", "That lobby no longer exists.")
    if lobby is None:
        if action == "decline_invite":
            me["invitations"] = [i for i in me["invitations"]
                                 if i["id"] != asked.get("invitation_id")]
            return {"invitations": me["invitations"]}
        gone()
    member = next((m for m in lobby["members"] if m["legacy_id"] == legacy), None)
    owner = lobby["owner_id"] == legacy
    if action == "join":
        invited = any(i["lobby_id"] == lobby["id"] for i in me["invitations"])
        if member is None:
            if not (visible(w, me, lobby) or invited):
                refuse(403, "lobby_private", "That lobby is invite only.")
            if len(lobby["members"]) >= lobby["max_members"]:
                refuse(409, "lobby_full", "That lobby is full.")
            leave_every_lobby(w, legacy)
            join(lobby, me)
            bump(lobby)
        me["invitations"] = [i for i in me["invitations"] if i["lobby_id"] != lobby["id"]]
        return {"lobby": public_lobby(lobby)}
    if action == "decline_invite":
        me["invitations"] = [i for i in me["invitations"] if i["lobby_id"] != lobby["id"]]
        return {"invitations": me["invitations"]}
    if member is None:
        gone()
    if action == "leave" or (action == "close" and owner):
        leave_every_lobby(w, legacy) if action == "leave" else w["lobbies"].pop(lobby["id"])
        return {"lobby": None}
    if action == "chat":
        message = asked.get("message")
        if not isinstance(message, str) or not message.strip():
            refuse(400, "bad_request", "A chat line needs a message.")
        add_event(w, lobby, "lobby.chat", legacy, {"message": message[:160]})
        return {"lobby": public_lobby(lobby)}
    if action == "invite":
        other = find_player(w, asked.get("target"))
        if other is None or other is me:
            refuse(404, "player_not_found", "That player could not be found.")
        invite(lobby, me, other)
        return {"lobby": public_lobby(lobby)}
    if action == "member_update":
        data = asked.get("member_data", {})
        if not isinstance(data, dict):
            refuse(400, "bad_request", "Malformed member data.")
        member["member_data"].update(data)
        bump(lobby)
        return {"lobby": public_lobby(lobby)}
    if action == "in_game":
        member["in_game"] = True
        if owner and lobby["state"] in ("starting", "ready"):
            lobby["state"] = "in_game"
        bump(lobby)
        return {"lobby": public_lobby(lobby)}
    if not owner:
        refuse(403, "not_lobby_owner", "Only the lobby's owner can do that.")
    if action in ("kick", "assign_team"):
        target = next((m for m in lobby["members"] if m["legacy_id"] == asked.get("target")), None)
        if target is None or target is member:
            refuse(404, "member_not_found", "That player is not in the lobby.")
        if action == "kick":
            lobby["members"].remove(target)
        else:
            target["member_data"]["team"] = asked.get("team")
        bump(lobby)
        return {"lobby": public_lobby(lobby)}
    if action in ("update", "start", "start_failed", "publish"):
        if "revision" in asked and str(asked["revision"]) != lobby["revision"]:
            refuse(409, "lobby_revision_conflict", "The lobby changed. Please retry.")
        for key in ("settings", "max_members", "privacy"):
            if key in asked:
                lobby[key] = asked[key]
        if action == "start":
            lobby["state"], lobby["start_id"] = "starting", str(asked.get("start_id", ""))
        elif action == "start_failed":
            end_lobby_match(lobby)
        elif action == "publish":
            relay = w["relay_lobbies"].get(asked.get("relay_lobby_id"))
            lobby["server_id"] = relay["server_id"] if relay else str(asked.get("server_id", ""))
            lobby["state"] = "ready"
        bump(lobby)
        return {"lobby": public_lobby(lobby)}
    refuse(400, "unsupported_action", "The lobby cannot do that here.")


# --- inventory ----------------------------------------------------------

def collection(route, player):
    if player["inventory"] is None:
        player["inventory"] = {
            "token": "", "account_id": player["account"]["public_id"], "owned": [],
            "equipped": [], "pity": [0, 0, 0], "revision": 1,
            "roll_tag": route.get("roll_tag", "qrn-crate-roll-v1"),
            "draw_tag": route.get("draw_tag", "qrn-crate-draw-v1"),
            "crates": [{"id": "crate_" + secrets.token_hex(6), "level": str(2 + number),
                        "seed": secrets.token_hex(32), "catalog_version": version}
                       for number, version in enumerate(STARTER_CRATES)]}
    return player["inventory"]


def inventory(w, route, player, method, path, query, body):
    target = path + ("?" + urllib.parse.urlencode(query, doseq=True, safe=":") if query else "")
    if path.startswith("/api/crates/") and "limit" in query:
        cursor = (query.get("cursor") or [""])[0]
        target = "%s?limit=50&cursor=%s" % (path, urllib.parse.quote(cursor))
    held = collection(route, player)
    if method in ("POST", "PUT", "DELETE"):
        asked = json_body(body)
        if method == "PUT" and asked.get("cosmetic_id") not in held["owned"]:
            refuse(403, "cosmetic_not_owned", "You do not own that cosmetic.")
    status, document = inventory_service.serve(held, method, target, body)
    return status, document, None


# --- workshop -----------------------------------------------------------

def slug(title, taken):
    base = re.sub(r"[^a-z0-9]+", "-", title.lower()).strip("-")[:48] or "map"
    candidate, number = base, 1
    while candidate in taken:
        number += 1
        candidate = "%s-%d" % (base, number)
    return candidate


def workshop(w, player, asked):
    if player["account"]["account_type"] != "registered":
        refuse(403, "registered_account_required", "Sign in to a registered account to publish.")
    shop, action = w["workshop"], asked.get("action")
    if action == "prepare":
        submission = asked.get("submission")
        files = submission.get("files") if isinstance(submission, dict) else None
        if not isinstance(files, list) or not all(isinstance(f, dict) and
                                                  isinstance(f.get("filename"), str) and
                                                  isinstance(f.get("sha256"), str)
                                                  for f in files):
            refuse(400, "bad_request", "Malformed submission.")
        key = (player["account"]["legacy_id"], str(submission.get("title", "")),
               tuple((f["filename"], f["sha256"]) for f in files))
        held = next((s for s in shop["submissions"].values() if s["key"] == key), None)
        if held is not None and held["path"]:
            return answer(200, {"published": True, "path": held["path"]})
        if held is None:
            item = "%08x-%04x-4%03x-8%03x-%012x" % (
                secrets.randbits(32), secrets.randbits(16), secrets.randbits(12),
                secrets.randbits(12), secrets.randbits(48))
            assets = {}
            for number, f in enumerate(files, 1):
                assets["asset%d" % number] = {"filename": f["filename"], "sha256": f["sha256"],
                                              "upload": "workshop/%s/asset%d/%s" % (
                                                  item, number, f["filename"])}
            held = {"id": item, "key": key, "assets": assets, "path": "",
                    "title": key[1], "owner": player["account"]["nickname"]}
            shop["submissions"][item] = held
        return answer(200, {"submission": {"id": held["id"], "assets": [
            {"filename": a["filename"], "id": name, "uploadPath": a["upload"]}
            for name, a in held["assets"].items()]}})
    held = shop["submissions"].get(asked.get("item_id"))
    if held is None or held["key"][0] != player["account"]["legacy_id"]:
        refuse(404, "submission_not_found", "That submission no longer exists.")
    if action in ("token", "verify"):
        asset = held["assets"].get(asked.get("asset_id"))
        if asset is None:
            refuse(404, "asset_not_found", "That file is not part of the submission.")
        stored = shop["blobs"].get(asset["upload"]) == asset["sha256"]
        if action == "verify" or stored:
            return answer(200, {"uploaded": stored})
        token = BLOB_TOKEN_PREFIX + secrets.token_hex(16)
        shop["tokens"][asset["upload"]] = token
        return answer(200, {"pathname": asset["upload"], "token": token, "api_version": "12"})
    if action == "complete":
        if not all(shop["blobs"].get(a["upload"]) == a["sha256"] for a in held["assets"].values()):
            refuse(409, "upload_incomplete", "Upload every file before completing.")
        taken = {item["path"].rsplit("/", 1)[-1] for item in shop["items"]}
        held["path"] = "/workshop/" + slug(held["title"], taken)
        shop["items"].append({"id": held["id"], "title": held["title"], "author": held["owner"],
                              "path": held["path"]})
        return answer(200, {"path": held["path"]})
    refuse(400, "bad_action", "The archive cannot do that.")


def blob(w, query, headers, body):
    shop = w["workshop"]
    pathname = (query.get("pathname") or [""])[0]
    token = shop["tokens"].get(pathname)
    if token is None or not secrets.compare_digest(bearer(headers), token):
        refuse(403, "forbidden", "That upload is not allowed.")
    shop["blobs"][pathname] = hashlib.sha256(body).hexdigest()
    return answer(200, {"pathname": pathname})

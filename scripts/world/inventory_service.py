"""The stand-in of the identity service's inventory endpoints.

Three uses:
  inventory_service.py mint REQUEST   prints a crate receipt minted from
      REQUEST (JSON: "pool", "crate_id", "seed", "account_id", "client_nonce",
      "owned" ids, "pity" [rare, epic, legendary], "roll_tag", "draw_tag",
      optional "pity_by_family").
  handle(route, method, path, headers, body) -> (status, body bytes), called by
      https_server.py for a route {"script": "inventory", "state": FILE}.
      FILE is the account's collection as JSON, read and
      written back on every request: "token", "account_id", "owned",
      "equipped" [[slot, id]], "crates" [{"id", "level", "seed",
      "catalog_version"}], "pity", "revision", "features", "roll_tag",
      "draw_tag", and optional fault lists: "faults" maps "METHOD path-prefix"
      to a list of statuses answered first, one per request (0: close the
      connection without an answer, -1: hold it without an answer until the
      client gives up, 1000 + S: serve the request, then answer S), and
      "omit_collection". The crates and the openings ("history", receipts
      newest first) are served in pages of 50 (GET /api/crates/me and
      /api/crates/openings), the cursor "o<offset>" naming the next page.
  serve(state, method, path, body) -> (status, body bytes) on such a
      collection held in memory, as online_service.py does for each account.

The draw is written from the receipt rules, apart from the client's code.
"""
import hashlib
import json
import os
import re
import sys
import threading
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATED = os.path.join(HERE, "..", "..", "frontend", "inventory",
                         "inventory_catalog.generated.cpp")
WEIGHTS = [55, 27, 12, 5, 1]
RANKS = ["common", "uncommon", "rare", "epic", "legendary"]
THRESHOLDS = [9, 39, 99]
_lock = threading.Lock()
_content = None


def content():
    global _content
    if _content is None:
        text = open(GENERATED).read()

        def grab(name):
            block = re.search(r"extern const std::string_view %s =\n(.*?);\n" % name, text, re.S)
            return "".join(re.findall(r'R"~~\((.*?)\)~~"', block.group(1), re.S))

        digest = re.search(r'catalog_digest =\s*"([0-9a-f]{64})"', text).group(1)
        _content = {"catalog": json.loads(grab("catalog_json")), "pools": json.loads(grab("pools_json")),
                    "digest": digest}
    return _content


def sha(*pieces):
    h = hashlib.sha256()
    for p in pieces:
        h.update(p if isinstance(p, bytes) else p.encode())
    return h


def pool_of(version):
    return next(p for p in content()["pools"] if p["version"] == version)


def family_pity(request, version):
    family = version.split("-")[0]
    if family == "supply":
        return list(request["pity"])
    return list(request.get("pity_by_family", {}).get(family, [0, 0, 0]))


class Draw:
    def __init__(self, key, tag):
        self.key, self.tag, self.counter = key, tag, 0

    def below(self, n):
        bound = 2 ** 32 - (2 ** 32 % n)
        while True:
            g = int.from_bytes(sha(self.tag, self.key, self.counter.to_bytes(4, "big")).digest()[:4], "big")
            self.counter += 1
            if g < bound:
                return g % n


def mint(request):
    version = request["pool"]
    pool = pool_of(version)
    seed = bytes.fromhex(request["seed"])
    crate_id, account, nonce = request["crate_id"], request["account_id"], request["client_nonce"]
    pity = family_pity(request, version)
    pity_text = json.dumps(pity, separators=(",", ":"))
    pity_hash = sha(pity_text).hexdigest()
    roll = sha(request["roll_tag"], seed, nonce, crate_id, account, version, pity_hash).digest()
    owned = set(request.get("owned", []))
    candidates = [(i["id"], RANKS.index(i["rarity"]), i) for i in pool["items"] if i["id"] not in owned]
    for rank in (4, 3, 2):
        if pity[rank - 2] >= THRESHOLDS[rank - 2] and any(r >= rank for _, r, _ in candidates):
            candidates = [c for c in candidates if c[1] >= rank]
            break
    candidates.sort(key=lambda c: c[0].encode())
    counts = [sum(1 for c in candidates if c[1] == r) for r in range(5)]
    draw = Draw(roll, request["draw_tag"])
    r = draw.below(sum(WEIGHTS[k] for k in range(5) if counts[k]))
    tier = None
    for k in range(5):
        if not counts[k]:
            continue
        if r < WEIGHTS[k]:
            tier = k
            break
        r -= WEIGHTS[k]
    tiered = [c for c in candidates if c[1] == tier]
    awarded = tiered[draw.below(len(tiered))][2]
    after = [0 if k + 2 <= tier else min(pity[k] + 1, 100) for k in range(3)]
    return {
        "schema_version": 1, "algorithm": "zhq-crate-v1", "catalog_version": version,
        "catalog_digest": pool["digest"], "crate_id": crate_id, "account_id": account,
        "client_nonce": nonce, "commitment": sha("zhq-crate-v1", crate_id, seed).hexdigest(),
        "seed": request["seed"], "pity_before": pity, "pity_snapshot_hash": pity_hash,
        "roll_digest": roll.hex(), "candidate_counts": counts, "pity_after": after,
        "item": {"id": awarded["id"], "name": awarded["name"], "rarity": awarded["rarity"]},
        "opened_at": "2026-12-17T12:00:00Z",
    }


def commitment(crate):
    return sha("zhq-crate-v1", crate["id"], bytes.fromhex(crate["seed"])).hexdigest()


def snapshot(state):
    return {
        "schema_version": 1,
        "catalog": {"digest": content()["digest"], "version": "collection-v5"},
        "account_type": state.get("account_type", "registered"),
        "progression": {
            "level": "4", "lifetime_xp": "3100", "level_xp": "100", "xp_to_next": "1000",
            "inventory_revision": str(state["revision"]), "unopened_crates": str(len(state["crates"])),
            "pity": state["pity"], "pity_by_family": state.get("pity_by_family", {}),
            "features": state.get("features", {"opening": True, "equip": True, "awards": True}),
        },
        "inventory": {"items": [{"cosmetic_id": i} for i in state["owned"]]},
        "equipped": [{"slot": s, "cosmetic_id": c} for s, c in state["equipped"]],
        "crates": crate_page(state, ""),
        "history": history_page(state, ""),
    }


# Pages of 50, the cursor naming the offset of the page ("o50"); the last page
# has no next cursor.
def page_of(entries, cursor):
    start = int(cursor[1:]) if re.fullmatch(r"o[0-9]+", cursor or "") else 0
    following = start + 50
    return entries[start:following], ("o%d" % following if following < len(entries) else None)


def crate_page(state, cursor):
    crates, following = page_of(state["crates"], cursor)
    return {"items": [{"id": c["id"], "level": c["level"], "commitment": commitment(c),
                       "catalog_version": c["catalog_version"]} for c in crates],
            "next_cursor": following}


def history_page(state, cursor):
    receipts, following = page_of(state.get("history", []), cursor)
    return {"items": [{"receipt": r} for r in receipts], "next_cursor": following}


def answer(status, document):
    return status, json.dumps(document).encode()


# The state file is replaced whole, never rewritten in place: the test that
# owns it reads it (and may write it) while requests come in.
def store(route, state):
    written = route["state"] + ".next"
    with open(written, "w") as f:
        json.dump(state, f)
    os.replace(written, route["state"])


def handle(route, method, path, headers, body):
    with _lock:
        with open(route["state"]) as f:
            state = json.load(f)
        faults = state.setdefault("faults", {})
        for key, statuses in faults.items():
            wanted_method, prefix = key.split(" ", 1)
            if wanted_method == method and path.startswith(prefix) and statuses:
                status = statuses.pop(0)
                store(route, state)
                if status == 0:
                    return None, b""
                if status == -1:
                    return "hang", b""
                if status > 1000:
                    serve(state, method, path, body)  # done, but the answer is lost
                    store(route, state)
                    return answer(status - 1000, {"error": "unavailable", "message": "Gateway lost it."})
                if status == 409:
                    return answer(409, {"error": "inventory_conflict", "message": "Your collection changed."})
                return answer(status, {"error": "unavailable", "message": "Stub fault %d." % status})
        if headers.get("Authorization") != "Bearer " + state["token"]:
            return answer(401, {"error": "authentication_required", "message": "Sign in again."})
        result = serve(state, method, path, body)
        store(route, state)
        return result


def serve(state, method, path, body):
    if method == "GET" and path.startswith("/api/inventory/snapshot"):
        return answer(200, snapshot(state))
    listing = re.fullmatch(r"/api/crates/(me|openings)\?limit=50&cursor=([^&]*)", path)
    if method == "GET" and listing:
        cursor = urllib.parse.unquote(listing.group(2))
        page = crate_page if listing.group(1) == "me" else history_page
        return answer(200, dict(page(state, cursor), schema_version=1))
    asked = json.loads(body.decode() or "{}")
    opening = re.fullmatch(r"/api/crates/([^/]+)/open", path)
    if method == "POST" and opening:
        crate_id = opening.group(1)
        crate = next((c for c in state["crates"] if c["id"] == crate_id), None)
        if crate is None:
            return answer(404, {"error": "not_found", "message": "No such crate."})
        receipt = mint({"pool": crate["catalog_version"], "crate_id": crate_id, "seed": crate["seed"],
                        "account_id": state["account_id"], "client_nonce": asked["client_nonce"],
                        "owned": state["owned"], "pity": state["pity"],
                        "pity_by_family": state.get("pity_by_family", {}),
                        "roll_tag": state["roll_tag"], "draw_tag": state["draw_tag"]})
        state["crates"].remove(crate)
        state["owned"].append(receipt["item"]["id"])
        family = crate["catalog_version"].split("-")[0]
        if family == "supply":
            state["pity"] = receipt["pity_after"]
        else:
            state.setdefault("pity_by_family", {})[family] = receipt["pity_after"]
        state["revision"] += 1
        state.setdefault("history", []).insert(0, receipt)
        state.setdefault("keys", []).append([asked["idempotency_key"], asked["client_nonce"]])
        document = dict(receipt)
        if not state.get("omit_collection"):
            document["collection"] = snapshot(state)
        return answer(200, document)
    equip = re.fullmatch(r"/api/inventory/equipped/([^/]+)", path)
    if method in ("PUT", "DELETE") and equip:
        slot = equip.group(1).replace("%3A", ":").replace("%3a", ":")
        if asked.get("expected_inventory_revision") != str(state["revision"]):
            return answer(409, {"error": "inventory_conflict", "message": "Your collection changed."})
        state["equipped"] = [e for e in state["equipped"] if e[0] != slot]
        if method == "PUT":
            state["equipped"].append([slot, asked["cosmetic_id"]])
            pair = slot[:slot.rfind(":") + 1] + ("world" if slot.endswith(":view") else "view")
            if slot.startswith("weapon:"):
                state["equipped"] = [e for e in state["equipped"] if e[0] != pair]
                state["equipped"].append([pair, asked["cosmetic_id"]])
        state["revision"] += 1
        document = {"schema_version": 1}
        if not state.get("omit_collection"):
            document["collection"] = snapshot(state)
        return answer(200, document)
    return answer(404, {"error": "not_found", "message": "Unknown inventory path."})


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "mint":
        with open(sys.argv[2]) as f:
            print(json.dumps(mint(json.load(f))))
    else:
        sys.exit("usage: inventory_service.py mint REQUEST")

"""A loopback HTTP or HTTPS server for the tests that fetch over the network.

Usage: https_server.py [--tls FOLDER] [--port PORT] CONFIG LOG

CONFIG is a JSON object read again for every request, mapping a path to a
route: {"status": 200, "file": "...", "body": "...", "ranges": true,
"gzip": false, "delay": S, "drop_after": N, "drops": K, "stall_after": N,
"location": "..."}. A route with "location" answers with that redirect
(status 302 unless given). "delay" holds the answer S seconds after the
request arrived; "gzip" sends the body gzip-coded. With drop_after the first
K requests of that path (default 1) send their headers and N body bytes,
then close the connection; with stall_after they send N bytes and then one
byte every half second until the client closes. Every request is appended to
LOG as one JSON line (with its header lines in order and its body), and
announced on standard output as "request <path>". POST, PUT and DELETE are
served like GET; a route keyed "<METHOD> <path>" wins over one keyed by the
path alone.

A route keyed "*" serves every path without a route of its own. The
scripted route {"script": "inventory", "module": FILE, ...} hands the request
to that stand-in's handle().

The scripted route "account" is a stand-in of the online service for walks of
the client (walk_service.json routes to it): it signs up a new account with a
recovery code, signs it in, checks and ends its session, and answers the
leaderboard with the route's "players" (name, total, kills, deaths, wins,
losses) and every account signed up since the server started, by total;
under /api/social/ it keeps the signed-in player's lobbies (sync, create,
update, start, start_failed and leave; no friends or invitations); any other
path gets 404.
Accounts and sessions live in the server's memory. Its requests are logged
without their bodies or Authorization header, which carry passwords and
session tokens.

Scripted identity routes ("script"): "guest_challenge" answers a guest key's
challenge and remembers it; "guest_complete" checks the Ed25519 signature of
that challenge's message with the key (python3-cryptography) and answers the
route's body when it holds, else 401.

A scripted map archive ("script": "workshop" on the archive's path, with
"token_prefix", "path" and optionally "published") answers prepare, token,
verify and complete from what the blob route ("script": "blob") has kept:
the blob route takes a PUT whose bearer is the token handed out for its
"pathname" and keeps the SHA-256 of its bytes (hashlib); the numbered "drop_upload" (from 1) is read and then dropped without an
answer. Every log line carries
the request's arrival time ("arrived", monotonic seconds) and the SHA-256 and
size of its body; bodies above 64 KiB are not logged.

With --tls the server speaks HTTPS: it makes a certificate authority
(FOLDER/ca.pem) and a leaf certificate for 127.0.0.1 signed by it with the
openssl program, fresh for each run; clients trust FOLDER/ca.pem.
It listens on 127.0.0.1 at PORT (default: a free port the system picks) and
prints "ready <port>" once it listens.
"""
import base64
import gzip
import hashlib
import secrets
import urllib.parse
import http.server
import json
import os
import re
import select
import socket
import ssl
import subprocess
import sys
import threading
import time

arguments = sys.argv[1:]
TLS_FOLDER = None
PORT = 0
while arguments and arguments[0] in ("--tls", "--port"):
    if arguments[0] == "--tls":
        TLS_FOLDER = arguments[1]
    else:
        PORT = int(arguments[1])
    arguments = arguments[2:]
CONFIG, LOG = arguments[0], arguments[1]
lock = threading.Lock()
counts = {}
challenges = {}
# The "account" stand-in's accounts by lower-case username, and its sessions
# by token.
accounts = {}
sessions = {}
# Its lobbies by id, and the sync cursor.
lobbies = {}
social = {"cursor": 0}
workshop = {"assets": {}, "blobs": {}, "tokens": {}, "published": False, "uploads": 0}
WORKSHOP_ITEM = "5b0c7d1e-2f3a-4b5c-8d6e-7f8091a2b3c4"


def announce(line):
    # Standard output is non-blocking: a test that never reads it loses the
    # lines (each is shorter than a pipe's atomic write) but never stalls us.
    try:
        os.write(1, (line + "\n").encode())
    except (BlockingIOError, BrokenPipeError):
        pass


def make_certificates(folder):
    def openssl(*args):
        subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    path = lambda name: os.path.join(folder, name)
    curve = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl("req", "-x509", *curve, "-keyout", path("ca.key"), "-out", path("ca.pem"),
            "-days", "2", "-subj", "/CN=Loopback Test CA",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", *curve, "-keyout", path("leaf.key"), "-out", path("leaf.csr"),
            "-subj", "/CN=127.0.0.1")
    with open(path("leaf.ext"), "w") as ext:
        ext.write("basicConstraints=CA:FALSE\n"
                  "keyUsage=critical,digitalSignature\n"
                  "extendedKeyUsage=serverAuth\n"
                  "subjectAltName=IP:127.0.0.1\n")
    openssl("x509", "-req", "-in", path("leaf.csr"), "-CA", path("ca.pem"),
            "-CAkey", path("ca.key"), "-CAcreateserial", "-days", "2",
            "-extfile", path("leaf.ext"), "-out", path("leaf.pem"))
    return path("leaf.pem"), path("leaf.key")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body leave in separate writes: without this a kept-alive
    # connection waits out the client's delayed acknowledgement each time.
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def do_GET(self):
        arrived = time.monotonic()
        length = int(self.headers.get("Content-Length") or 0)
        received = self.rfile.read(length) if length > 0 else b""
        with lock:
            with open(CONFIG) as f:
                routes = json.load(f)
            route = routes.get(self.command + " " + self.path, routes.get(self.path))
            if route is None:
                # The blob route answers whatever its query names.
                bare = routes.get(self.path.split("?")[0])
                if bare is not None and bare.get("script") == "blob":
                    route = bare
            if route is None:
                route = routes.get("*")
            secret = route is not None and route.get("script") == "account"
            with open(LOG, "a") as log:
                log.write(json.dumps({"path": self.path,
                                      "method": self.command,
                                      "range": self.headers.get("Range"),
                                      "agent": self.headers.get("User-Agent"),
                                      "encoding": self.headers.get("Accept-Encoding"),
                                      "cache": self.headers.get("Cache-Control"),
                                      "headers": [[k, v] for k, v in self.headers.items()
                                                  if not secret or k.lower() != "authorization"],
                                      "arrived": arrived,
                                      "size": len(received),
                                      "sha256": "" if secret
                                      else hashlib.sha256(received).hexdigest(),
                                      "body": received.decode("utf-8", "replace")
                                      if len(received) <= 65536 and not secret else ""}) + "\n")
            counts[self.path] = counts.get(self.path, 0) + 1
            seen = counts[self.path]
        announce("request " + self.path)
        if route is None:
            return self.reply(404, b"not found")
        if route.get("script") == "workshop":
            return self.workshop(route, received)
        if route.get("script") == "blob":
            return self.blob(route, received)
        if "script" in route:
            return self.scripted(route, received)
        if "delay" in route and not self.hold(arrived + route["delay"]):
            self.close_connection = True
            return
        if "location" in route:
            self.send_response(route.get("status", 302))
            self.send_header("Location", route["location"])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if "file" in route:
            with open(route["file"], "rb") as f:
                body = f.read()
        else:
            body = route.get("body", "").encode()
        status = route.get("status", 200)
        if route.get("gzip"):
            body = gzip.compress(body)
        start = 0
        wanted = self.headers.get("Range")
        if status == 200 and route.get("ranges", True) and wanted:
            match = re.fullmatch(r"bytes=(\d+)-", wanted)
            if match:
                start = int(match.group(1))
                if start >= len(body):
                    return self.reply(416, b"")
                status = 206
        part = body[start:]
        self.send_response(status)
        if status == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, len(body) - 1, len(body)))
        if route.get("gzip"):
            self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(part)))
        if "drop_after" in route and seen <= route.get("drops", 1):
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(part[:route["drop_after"]])
            self.wfile.flush()
            self.close_connection = True
            return
        self.end_headers()
        if "stall_after" in route:
            # Then one byte every half second until the client closes: the
            # download stays under way however long a loaded test takes to
            # act, and the client's low-speed limit never gives up on it.
            at = route["stall_after"]
            self.connection.settimeout(0.5)
            try:
                self.wfile.write(part[:at])
                self.wfile.flush()
                while at < len(part):
                    try:
                        if not self.connection.recv(1):
                            break  # the client closed
                    except socket.timeout:
                        self.wfile.write(part[at:at + 1])
                        self.wfile.flush()
                        at += 1
            except OSError:
                pass
            self.close_connection = True
            return
        self.wfile.write(part)

    do_POST = do_GET
    do_PUT = do_GET
    do_DELETE = do_GET

    def scripted(self, route, received):
        if route["script"] == "inventory":
            return self.inventory(route, received)
        if route["script"] == "account":
            return self.account(route, received)
        try:
            asked = json.loads(received.decode("utf-8"))
        except ValueError:
            return self.reply(400, b'{"error":"bad_request"}')
        if route["script"] == "guest_challenge":
            with lock:
                number = len(challenges) + 1
                challenge = {"challenge_id": "c%d" % number, "nonce": "n%d" % number,
                             "message": "guest-login:c%d:n%d" % (number, number)}
                challenges[challenge["challenge_id"]] = (asked.get("public_key", ""), challenge)
            return self.reply(200, json.dumps(challenge).encode())
        from cryptography.exceptions import InvalidSignature
        from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PublicKey

        def unpadded(text):
            return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))

        with lock:
            key, challenge = challenges.get(asked.get("challenge_id"), ("", None))
        try:
            if challenge is None or asked.get("nonce") != challenge["nonce"]:
                raise InvalidSignature()
            Ed25519PublicKey.from_public_bytes(unpadded(key)).verify(
                unpadded(asked.get("signature", "")), challenge["message"].encode())
        except (InvalidSignature, ValueError):
            return self.reply(401, b'{"error":"invalid_signature"}')
        return self.reply(route.get("status", 200), route.get("body", "").encode())

    def workshop(self, route, received):
        asked = json.loads(received.decode("utf-8"))
        action = asked.get("action")
        with lock:
            if action == "prepare":
                if route.get("published") or workshop["published"]:
                    answer = {"published": True, "path": route["path"]}
                else:
                    assets = []
                    for number, item in enumerate(asked["submission"]["files"], 1):
                        asset_id = "asset%d" % number
                        upload = "workshop/%s/%s/%s" % (WORKSHOP_ITEM, asset_id, item["filename"])
                        workshop["assets"][asset_id] = (upload, item["sha256"])
                        assets.append({"filename": item["filename"], "id": asset_id,
                                       "uploadPath": upload})
                    answer = {"submission": {"id": WORKSHOP_ITEM, "assets": assets}}
            elif action in ("token", "verify"):
                upload, digest = workshop["assets"][asked["asset_id"]]
                held = workshop["blobs"].get(upload) == digest
                if action == "verify" or held:
                    answer = {"uploaded": held}
                else:
                    token = route["token_prefix"] + secrets.token_hex(16)
                    workshop["tokens"][upload] = token
                    answer = {"pathname": upload, "token": token, "api_version": "12"}
            elif action == "complete":
                workshop["published"] = True
                answer = {"path": route["path"]}
            else:
                return self.reply(400, b'{"error":"bad_action"}')
        return self.reply(200, json.dumps(answer).encode())

    def blob(self, route, received):
        query = urllib.parse.urlparse(self.path).query
        pathname = urllib.parse.parse_qs(query).get("pathname", [""])[0]
        with lock:
            workshop["uploads"] += 1
            dropped = workshop["uploads"] == route.get("drop_upload", 0)
            token = workshop["tokens"].get(pathname)
            allowed = token is not None and self.headers.get("Authorization") == "Bearer " + token
            if allowed and not dropped:
                workshop["blobs"][pathname] = hashlib.sha256(received).hexdigest()
        if dropped:
            self.close_connection = True
            return
        if not allowed:
            return self.reply(403, b'{"error":"forbidden"}')
        return self.reply(200, json.dumps({"pathname": pathname}).encode())

    def inventory(self, route, received):
        # The stand-in inventory service of tests/frontend/inventory/.
        import importlib.util
        spec = importlib.util.spec_from_file_location("inventory_service_stub", route["module"])
        stub = sys.modules.get(spec.name)
        if stub is None:
            stub = importlib.util.module_from_spec(spec)
            spec.loader.exec_module(stub)
            sys.modules[spec.name] = stub
        status, body = stub.handle(route, self.command, self.path, self.headers, received)
        if status is None:
            self.close_connection = True  # a closed connection without an answer
            return
        if status == "hang":
            self.hold(time.monotonic() + 3600)
            self.close_connection = True
            return
        return self.reply(status, body)

    def account(self, route, received):
        path = self.path.split("?")[0]
        if path == "/leaderboard":
            return self.reply(200, json.dumps({"leaderboard": leaderboard(route)}).encode())
        bearer = self.headers.get("Authorization", "")
        token = bearer[len("Bearer "):] if bearer.startswith("Bearer ") else ""
        if path == "/api/auth/me" or path.startswith("/api/social/"):
            with lock:
                account = sessions.get(token) if token else None
            if account is None:
                return self.reply(401, json.dumps({
                    "error": "authentication_required",
                    "message": "Your session expired. Please sign in again."}).encode())
            if path != "/api/auth/me":
                return self.social(path, account, received)
            return self.reply(200, json.dumps({"authenticated": True,
                                               "account": account}).encode())
        if path == "/api/auth/logout":
            with lock:
                sessions.pop(token, None)
            return self.reply(200, b"{}")
        if path not in ("/api/auth/register", "/api/auth/login"):
            return self.reply(404, b'{"error":"not_found"}')
        try:
            asked = json.loads(received.decode("utf-8"))
            name, password = str(asked["username"]), str(asked["password"]).encode()
        except (ValueError, KeyError, TypeError):
            return self.reply(400, b'{"error":"bad_request","message":"Malformed request."}')
        if path == "/api/auth/register":
            salt = secrets.token_bytes(16)
            with lock:
                if name.lower() in accounts:
                    return self.reply(409, json.dumps({
                        "error": "username_taken",
                        "message": "That username is already taken."}).encode())
                account = {"public_id": "acct_" + secrets.token_hex(8),
                           "legacy_id": str(4021 + len(accounts)),
                           "nickname": name, "account_type": "registered",
                           "identity_type": "password", "ranked_eligible": True,
                           "offline": False}
                accounts[name.lower()] = (salt, password_key(password, salt), account)
            code = "-".join(secrets.token_hex(2).upper() for _ in range(4))
            return self.session(account, code)
        with lock:
            held = accounts.get(name.lower())
        if held is None or not secrets.compare_digest(held[1], password_key(password, held[0])):
            return self.reply(401, json.dumps({
                "error": "invalid_credentials",
                "message": "The username or password is not right."}).encode())
        return self.session(held[2], None)

    def social(self, path, account, received):
        # No friends or invitations: the player's own lobbies only, made,
        # changed, started and left.
        me = account["legacy_id"]
        try:
            asked = json.loads(received.decode("utf-8")) if received else {}
            if not isinstance(asked, dict):
                raise ValueError
        except ValueError:
            return self.reply(400, b'{"error":"bad_request","message":"Malformed request."}')
        with lock:
            if path == "/api/social/sync" and self.command == "GET":
                social["cursor"] += 1
                mine = next((lobby for lobby in lobbies.values()
                             if any(m["legacy_id"] == me for m in lobby["members"])), None)
                answer = {"cursor": str(social["cursor"]), "friends": [], "invitations": [],
                          "lobby": mine, "events": []}
            elif path == "/api/social/friends":
                answer = {"friends": [], "players": []}
            elif path == "/api/social/lobbies" and self.command == "GET":
                answer = {"lobbies": [lobby for lobby in lobbies.values()
                                      if lobby["privacy"] == "open"]}
            elif path == "/api/social/lobbies" and asked.get("action") == "create":
                for lobby in lobbies.values():
                    lobby["members"] = [m for m in lobby["members"] if m["legacy_id"] != me]
                lobby = {"id": "lobby_" + secrets.token_hex(6), "owner_id": me,
                         "name": str(asked.get("name", "")), "lobby_type": "normal",
                         "privacy": str(asked.get("privacy", "invite")), "state": "forming",
                         "revision": "1", "server_id": "", "start_id": "",
                         "max_members": asked.get("max_members", 24),
                         "settings": asked.get("settings", {}),
                         "members": [{"legacy_id": me, "nickname": account["nickname"],
                                      "presence": "online", "member_data": {}}]}
                lobbies[lobby["id"]] = lobby
                answer = {"lobby": lobby}
            elif path.startswith("/api/social/lobbies/"):
                lobby = lobbies.get(urllib.parse.unquote(path[len("/api/social/lobbies/"):]))
                member = lobby is not None and any(m["legacy_id"] == me
                                                   for m in lobby["members"])
                action = asked.get("action")
                if not member:
                    return self.reply(404, json.dumps({
                        "error": "lobby_not_found",
                        "message": "That lobby no longer exists."}).encode())
                if action == "leave":
                    lobby["members"] = [m for m in lobby["members"] if m["legacy_id"] != me]
                    if lobby["owner_id"] == me or not lobby["members"]:
                        del lobbies[lobby["id"]]
                    answer = {"lobby": None}
                elif action in ("update", "start", "start_failed") and lobby["owner_id"] == me:
                    if "revision" in asked and str(asked["revision"]) != lobby["revision"]:
                        return self.reply(409, json.dumps({
                            "error": "lobby_revision_conflict",
                            "message": "The lobby changed. Please retry."}).encode())
                    for key in ("settings", "max_members", "privacy"):
                        if key in asked:
                            lobby[key] = asked[key]
                    if action == "start":
                        lobby["state"], lobby["start_id"] = "starting", str(asked.get("start_id", ""))
                    elif action == "start_failed":
                        lobby["state"], lobby["start_id"] = "forming", ""
                    lobby["revision"] = str(int(lobby["revision"]) + 1)
                    answer = {"lobby": lobby}
                else:
                    return self.reply(400, json.dumps({
                        "error": "unsupported_action",
                        "message": "The lobby cannot do that here."}).encode())
            elif path == "/api/social/sync":
                answer = {}  # the offline notice
            else:
                return self.reply(404, b'{"error":"not_found"}')
            for lobby in lobbies.values():
                lobby["member_count"] = len(lobby["members"])
            body = json.dumps(answer).encode()
        return self.reply(200, body)

    def session(self, account, recovery_code):
        token = secrets.token_urlsafe(32)
        with lock:
            sessions[token] = account
        answer = {"account": account, "access_token": token,
                  "session": {"expires_at": "2099-01-01T00:00:00Z"}}
        if recovery_code is not None:
            answer["recovery_code"] = recovery_code
        return self.reply(200, json.dumps(answer).encode())

    def hold(self, until):
        # Waits for the time; false when the client gave up first (during the
        # hold a client sends nothing more, so a readable socket means it
        # closed).
        while True:
            left = until - time.monotonic()
            if left <= 0:
                return True
            if select.select([self.connection], [], [], left)[0]:
                return False

    def reply(self, status, body):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def password_key(password, salt):
    return hashlib.pbkdf2_hmac("sha256", password, salt, 100_000)


def leaderboard(route):
    # One general board: each row's total as the second of its score pair,
    # and kills (1), deaths (220), wins (159) and losses (160) as stats.
    players = [[101 + number, *player] for number, player in enumerate(route.get("players", []))]
    with lock:
        players += [[int(account["legacy_id"]), account["nickname"], 0, 0, 0, 0, 0]
                    for _, _, account in accounts.values()]
    players.sort(key=lambda player: -player[2])
    rows = []
    for rank, (account_id, name, total, kills, deaths, wins, losses) in enumerate(players, 1):
        stats = {"1": [0, kills], "220": [0, deaths], "159": [0, wins], "160": [0, losses]}
        rows.append([account_id, name, [0, total], stats, rank])
    return rows


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    context = None

    def get_request(self):
        connection, address = super().get_request()
        if self.context is not None:
            # The handshake runs on the request's thread, so one client that
            # never finishes it holds no other.
            connection = self.context.wrap_socket(connection, server_side=True,
                                                  do_handshake_on_connect=False)
        return connection, address

    def finish_request(self, request, client_address):
        if self.context is not None:
            try:
                request.do_handshake()
            except (ssl.SSLError, OSError):
                return  # a client that refused our certificate
        super().finish_request(request, client_address)


server = Server(("127.0.0.1", PORT), Handler)
if TLS_FOLDER is not None:
    leaf, key = make_certificates(TLS_FOLDER)
    server.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    server.context.load_cert_chain(leaf, key)
os.set_blocking(1, False)
announce("ready %d" % server.server_address[1])
server.serve_forever()

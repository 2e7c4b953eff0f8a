"""A loopback HTTP or HTTPS server for the tests that fetch over the network.

Usage: https_server.py [--tls FOLDER] [--port PORT] [--servers FILE]
                       [--relay PORT SECRET_FILE] [--lifeline] CONFIG LOG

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

The scripted route "account" is the stand-in online service of
online_service.py (service_routes.json routes every path to it): accounts,
guests, sessions, profiles, leaderboards, the server list, game tickets,
relay lobbies, hosted results, the social service, the inventory and the
map archive, all in the server's memory. Its requests are logged without
their bodies or Authorization header, which carry passwords and session
tokens; a hosted result it stores adds a "note" line to the log and
announces "note <text>". --servers FILE names a JSON array of server-list
rows (the world's running matches); --relay PORT SECRET_FILE names the
relay's control port and the secret the relay shares (relay lobbies are
refused without one). With --lifeline it ends when its standard input
closes.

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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import online_service  # noqa: E402

arguments = sys.argv[1:]
TLS_FOLDER = None
PORT = 0
SERVERS = None
RELAY = (None, None)
LIFELINE = False
while arguments and arguments[0] in ("--tls", "--port", "--servers", "--relay", "--lifeline"):
    if arguments[0] == "--lifeline":
        LIFELINE = True
        arguments = arguments[1:]
        continue
    if arguments[0] == "--tls":
        TLS_FOLDER = arguments[1]
    elif arguments[0] == "--port":
        PORT = int(arguments[1])
    elif arguments[0] == "--servers":
        SERVERS = arguments[1]
    else:
        RELAY = (int(arguments[1]), arguments[2])
        arguments = arguments[1:]
    arguments = arguments[2:]
if len(arguments) != 2:
    sys.exit(__doc__)
CONFIG, LOG = arguments[0], arguments[1]
lock = threading.Lock()
counts = {}
challenges = {}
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
        status, body, note = online_service.handle(route, self.command, self.path,
                                                   self.headers, received)
        if note is not None:
            with lock:
                with open(LOG, "a") as log:
                    log.write(json.dumps({"path": self.path, "method": self.command,
                                          "note": note}) + "\n")
            announce("note " + note)
        return self.reply(status, body)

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
online_service.configure(SERVERS, RELAY[0], RELAY[1], "%s://127.0.0.1:%d" % (
    "http" if TLS_FOLDER is None else "https", server.server_address[1]))
if LIFELINE:
    def lifeline():
        # Ends the server when whoever started it closes our standard input.
        while sys.stdin.buffer.read(4096):
            pass
        os._exit(0)
    threading.Thread(target=lifeline, daemon=True).start()
os.set_blocking(1, False)
announce("ready %d" % server.server_address[1])
server.serve_forever()

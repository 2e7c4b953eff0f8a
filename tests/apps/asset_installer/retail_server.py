"""A loopback HTTP server for the installer's tests.

Usage: retail_server.py CONFIG LOG

CONFIG is a JSON object read again for every request, mapping a path to a
route: {"status": 200, "file": "...", "body": "...", "ranges": true,
"drop_after": N, "drops": K, "stall_after": N, "location": "..."}. With
drop_after the first K requests of that path (default 1) send their headers
and N body bytes, then close the connection; with stall_after they send N
bytes and then one byte every half second until the client closes. Every
request is appended to LOG as one JSON line.
Prints "ready <port>" once it listens.
"""
import http.server
import json
import re
import socket
import sys
import threading

CONFIG, LOG = sys.argv[1], sys.argv[2]
lock = threading.Lock()
counts = {}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with lock:
            with open(LOG, "a") as log:
                log.write(json.dumps({"path": self.path,
                                      "range": self.headers.get("Range"),
                                      "agent": self.headers.get("User-Agent"),
                                      "cache": self.headers.get("Cache-Control")}) + "\n")
            with open(CONFIG) as f:
                routes = json.load(f)
            route = routes.get(self.path)
            counts[self.path] = counts.get(self.path, 0) + 1
            seen = counts[self.path]
        if route is None:
            return self.reply(404, b"not found")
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

    def reply(self, status, body):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print("ready %d" % server.server_address[1], flush=True)
server.serve_forever()

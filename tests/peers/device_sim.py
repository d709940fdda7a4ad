#!/usr/bin/python3
"""HTTP device test peer: the CGI paths of an IP camera or recorder.

Serves on 127.0.0.1 or the given loopback address (the given port, or a free one), HTTP/1.1:
  /cgi-bin/snapshot.cgi?channel=N      a JPEG picture per channel (or what
                                       SNAPSHOT asks for)
  /cgi-bin/configManager.cgi?...       the text TITLES gave (empty at first)
  /cgi-bin/eventManager.cgi?...        a long-lived chunked multipart reply:
                                       a heartbeat part every --heartbeat
                                       seconds, event parts on EVENT
Authentication (--auth): "digest" (qop="auth" and an opaque value),
"digest-noqop", "basic" or "none"; a wrong answer gets 401 again. The
password comes from the environment variable TARVO_DEVICE_PEER_PASSWORD.

Output lines: "READY <port>" once listening; "REQUEST <auth> <path>" for
every request (auth: none, basic, digest or wrong); "STREAM OPEN" and
"STREAM CLOSED" around every event stream; "SNAPSHOT PEAK <n>" each time
more snapshot requests than ever before are in hand at once (from their
arrival until their answer starts, so a client that waits for one answer
before it asks again never counts twice); "OK" after every command.

Commands on standard input, one per line (hex arguments carry any bytes):
  EVENT <hex>           an event part holding the text, on every open stream
  RAW <hex>             the bytes as one chunk, on every open stream
  SILENT 1|0            streams send nothing (heartbeats included) / resume
  END                   end every open stream's body
  DROP                  close every open stream's connection mid-body
  TITLES <hex>          the reply of the ChannelTitle request
  SNAPSHOT <mode> [N]   jpeg, html (an error page under 200), big (one byte
                        over 16 MiB, with its length), big-chunked (the same
                        without a length), bytes=<hex> (these bytes as
                        image/jpeg), hang (no answer until the mode
                        changes, then the answer of the new mode), half
                        (the picture's header with its length and half its
                        bytes, the rest once the mode changes) or cut (the
                        same header and half, then the connection closes); with N,
                        for channel N only, else for every channel without
                        a mode of its own
  CHALLENGES <hex>|-    the WWW-Authenticate values of every 401, one per line
                        of the decoded text ("-": none at all); answers are
                        then checked against the first Digest value, in any
                        letter case, or as Basic
  STALL <how> [answered]
                        event-stream requests get no answer at all (how:
                        silent) or their answer's header one byte every half
                        second (drip), until the client leaves; "answered":
                        only requests with a right log-in, so a 401 still comes
                        at once; "STALL off" answers them again
  SYNC                  nothing (its "OK" follows every line written before it)
Exits on SIGTERM or when its standard input closes.

Run it with Debian's /usr/bin/python3.
"""

import argparse
import base64
import hashlib
import os
import queue
import secrets
import socket
import subprocess
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

BOUNDARY = "myboundary"
COLOURS = ["red", "green", "blue", "yellow", "cyan", "magenta", "white", "orange"]
BIG = 16 * 1024 * 1024 + 1

out_lock = threading.Lock()


def say(line):
    with out_lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def md5(text):
    return hashlib.md5(text.encode("utf-8")).hexdigest()


def auth_params(value):
    """name=value and name="value" pairs of an Authorization header."""
    params = {}
    i = 0
    while i < len(value):
        while i < len(value) and value[i] in " ,\t":
            i += 1
        eq = value.find("=", i)
        if eq < 0:
            break
        name = value[i:eq].strip()
        i = eq + 1
        if i < len(value) and value[i] == '"':
            end = value.find('"', i + 1)
            if end < 0:
                break
            params[name] = value[i + 1:end]
            i = end + 1
        else:
            end = value.find(",", i)
            end = len(value) if end < 0 else end
            params[name] = value[i:end].strip()
            i = end
    return params


def challenge_params(value):
    scheme, _, rest = value.partition(" ")
    return auth_params(rest)


def colour_jpegs():
    """A 320x180 JPEG of each colour of COLOURS, in order. Encoded by one
    ffmpeg run and kept in the cache folder for the other peers of the run:
    starting an encoder on a busy machine can take seconds, so the pictures
    are made before the device reports ready, never while a request waits."""
    folder = os.environ.get("XDG_CACHE_HOME") or tempfile.gettempdir()
    paths = [os.path.join(folder, "tarvo-device-sim-%s-320x180.jpg" % c) for c in COLOURS]
    cached = []
    for path in paths:
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError:
            break
        if not data.startswith(b"\xff\xd8"):
            break
        cached.append(data)
    if len(cached) == len(COLOURS):
        return cached
    with tempfile.TemporaryDirectory(dir=folder, prefix=".tarvo-device-sim-") as work:
        command = ["ffmpeg", "-loglevel", "error"]
        for c in COLOURS:
            command += ["-f", "lavfi", "-i", "color=c=%s:s=320x180" % c]
        for n in range(len(COLOURS)):
            command += ["-map", "%d" % n, "-frames:v", "1", "-f", "mjpeg", os.path.join(work, "%d.jpg" % n)]
        subprocess.run(command, check=True, stdin=subprocess.DEVNULL)
        out = []
        for n, path in enumerate(paths):
            with open(os.path.join(work, "%d.jpg" % n), "rb") as f:
                data = f.read()
            out.append(data)
            try:
                fd, partial = tempfile.mkstemp(dir=folder, prefix=".tarvo-device-sim-")
                with os.fdopen(fd, "wb") as f:
                    f.write(data)
                os.replace(partial, path)
            except OSError:
                pass
    return out


class Device:
    def __init__(self, args):
        self.args = args
        self.lock = threading.Lock()
        self.streams = []          # queues of the open event streams
        self.silent = threading.Event()
        self.titles = b""
        self.snapshot_mode = "jpeg"
        self.channel_modes = {}     # channel -> its own snapshot mode
        self.snapshot_changed = threading.Condition()
        self.jpegs = colour_jpegs()
        self.nonce = secrets.token_hex(16)
        self.opaque = "0p4qu3" + secrets.token_hex(4)
        self.raw_challenges = None  # list of WWW-Authenticate values, when set
        self.stall = None           # ("silent" or "drip", only answered requests)
        self.snapshots_in_hand = 0
        self.snapshot_peak = 0

    def challenges(self):
        if self.raw_challenges is not None:
            return self.raw_challenges
        mode = self.args.auth
        if mode == "digest":
            return ['Digest realm="Login to sim", qop="auth", nonce="%s", opaque="%s"'
                    % (self.nonce, self.opaque)]
        if mode == "digest-noqop":
            return ['Digest realm="Login to sim", nonce="%s"' % self.nonce]
        if mode == "basic":
            return ['Basic realm="Login to sim"']
        return []

    def needs_auth(self):
        return self.raw_challenges is not None or self.args.auth != "none"

    def check(self, header, path):
        """none, basic, digest (a right answer) or wrong."""
        if header is None:
            return "none"
        scheme, _, rest = header.partition(" ")
        user, password = self.args.user, self.args.password
        if scheme == "Basic":
            if self.raw_challenges is None and self.args.auth != "basic":
                return "wrong"
            try:
                given = base64.b64decode(rest.strip(), validate=True).decode("utf-8")
            except Exception:
                return "wrong"
            return "basic" if given == user + ":" + password else "wrong"
        if scheme != "Digest" or (self.raw_challenges is None and self.args.auth == "basic"):
            return "wrong"
        offered = [c for c in self.challenges() if c[:6].lower() == "digest"]
        if not offered:
            return "wrong"
        challenge = challenge_params(offered[0])
        p = auth_params(rest)
        if (p.get("username") != user or p.get("realm") != challenge.get("realm")
                or p.get("nonce") != challenge.get("nonce") or p.get("uri") != path):
            return "wrong"
        ha1 = md5("%s:%s:%s" % (user, challenge.get("realm"), password))
        ha2 = md5("GET:%s" % path)
        if "qop" in challenge:
            if p.get("qop") != "auth" or "nc" not in p or "cnonce" not in p:
                return "wrong"
            want = md5("%s:%s:%s:%s:auth:%s" % (ha1, challenge["nonce"], p["nc"], p["cnonce"], ha2))
        else:
            if "qop" in p:
                return "wrong"
            want = md5("%s:%s:%s" % (ha1, challenge["nonce"], ha2))
        if "opaque" in challenge and p.get("opaque") != challenge["opaque"]:
            return "wrong"
        return "digest" if p.get("response") == want else "wrong"

    def jpeg(self, channel):
        return self.jpegs[(channel - 1) % len(COLOURS)]

    def mode_for(self, channel):
        return self.channel_modes.get(channel, self.snapshot_mode)

    def snapshot_arrived(self):
        with self.lock:
            self.snapshots_in_hand += 1
            if self.snapshots_in_hand > self.snapshot_peak:
                self.snapshot_peak = self.snapshots_in_hand
                say("SNAPSHOT PEAK %d" % self.snapshot_peak)

    def snapshot_answered(self):
        with self.lock:
            self.snapshots_in_hand -= 1

    def broadcast(self, item):
        with self.lock:
            for q in self.streams:
                q.put(item)

    def command(self, line):
        name, _, arg = line.partition(" ")
        if name == "EVENT":
            self.broadcast(("part", bytes.fromhex(arg)))
        elif name == "RAW":
            self.broadcast(("chunk", bytes.fromhex(arg)))
        elif name == "SILENT":
            if arg.strip() == "1":
                self.silent.set()
            else:
                self.silent.clear()
        elif name == "END":
            self.broadcast(("end", None))
        elif name == "DROP":
            self.broadcast(("drop", None))
        elif name == "TITLES":
            self.titles = bytes.fromhex(arg)
        elif name == "SNAPSHOT":
            words = arg.split()
            with self.snapshot_changed:
                if len(words) > 1:
                    self.channel_modes[int(words[1])] = words[0]
                else:
                    self.snapshot_mode = words[0]
                self.snapshot_changed.notify_all()
        elif name == "STALL":
            words = arg.split()
            self.stall = None if words[0] == "off" else (words[0], "answered" in words[1:])
        elif name == "CHALLENGES":
            arg = arg.strip()
            if arg == "-":
                self.raw_challenges = []
            else:
                self.raw_challenges = bytes.fromhex(arg).decode("latin-1").split("\n")
        say("OK")


def make_handler(device):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        in_hand = False  # a snapshot request not answered yet

        def log_message(self, *_):
            pass

        def do_GET(self):
            self.in_hand = self.path.startswith("/cgi-bin/snapshot.cgi")
            if self.in_hand:
                device.snapshot_arrived()
            try:
                self.answer()
            finally:
                self.answering()

        def answering(self):
            """Before the first byte of a snapshot request's answer."""
            if self.in_hand:
                self.in_hand = False
                device.snapshot_answered()

        def send_response(self, *args):
            self.answering()
            super().send_response(*args)

        def answer(self):
            auth = device.check(self.headers.get("Authorization"), self.path)
            say("REQUEST %s %s" % (auth, self.path))
            stall = device.stall
            if (stall and self.path.startswith("/cgi-bin/eventManager.cgi")
                    and (not stall[1] or auth in ("basic", "digest"))):
                self.stall(stall[0])
                return
            if device.needs_auth() and auth not in ("basic", "digest"):
                self.send_response(401, "Unauthorized")
                for value in device.challenges():
                    self.send_header("WWW-Authenticate", value)
                body = b"<html><body>401</body></html>"
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
                return
            url = urlsplit(self.path)
            query = parse_qs(url.query)
            if url.path == "/cgi-bin/snapshot.cgi":
                self.snapshot(int(query.get("channel", ["1"])[0]))
            elif url.path == "/cgi-bin/configManager.cgi":
                self.reply(200, "text/plain", device.titles)
            elif url.path == "/cgi-bin/eventManager.cgi":
                self.events()
            else:
                self.reply(404, "text/html", b"<html><body>404</body></html>")

        def stall(self, how):
            """Holds the request unanswered, or drips the header, until the
            client closes its end."""
            self.close_connection = True
            head = (b"HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=" + BOUNDARY.encode()
                    + b"\r\nTransfer-Encoding: chunked\r\n\r\n")
            try:
                if how == "drip":
                    for i in range(len(head)):
                        self.wfile.write(head[i:i + 1])
                        self.wfile.flush()
                        time.sleep(0.5)
                while self.connection.recv(4096):
                    pass
            except OSError:
                pass

        def reply(self, status, content_type, body):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def chunk(self, data):
            self.wfile.write(b"%x\r\n" % len(data) + data + b"\r\n")
            self.wfile.flush()

        def snapshot(self, channel):
            with device.snapshot_changed:
                device.snapshot_changed.wait_for(lambda: device.mode_for(channel) != "hang")
                mode = device.mode_for(channel)
            try:
                self.snapshot_as(mode, channel)
            except OSError:
                pass  # the client left while the answer was held

        def snapshot_as(self, mode, channel):
            if mode == "html":
                self.reply(200, "text/html", b"<html><body>Erro interno</body></html>")
            elif mode.startswith("bytes="):
                self.reply(200, "image/jpeg", bytes.fromhex(mode[len("bytes="):]))
            elif mode == "big":
                self.reply(200, "image/jpeg", b"\xff\xd8" + b"\0" * (BIG - 2))
            elif mode in ("half", "cut"):
                body = device.jpeg(channel)
                self.send_response(200)
                self.send_header("Content-Type", "image/jpeg")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body[:len(body) // 2])
                self.wfile.flush()
                if mode == "cut":
                    self.close_connection = True
                    return
                with device.snapshot_changed:
                    device.snapshot_changed.wait_for(lambda: device.mode_for(channel) != "half")
                self.wfile.write(body[len(body) // 2:])
            elif mode == "big-chunked":
                self.send_response(200)
                self.send_header("Content-Type", "image/jpeg")
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                sent = 0
                piece = b"\xff\xd8" + b"\0" * (1024 * 1024 - 2)
                try:
                    while sent < BIG:
                        self.chunk(piece)
                        sent += len(piece)
                    self.chunk(b"")
                except OSError:
                    pass
            else:
                self.reply(200, "image/jpeg", device.jpeg(channel))

        def events(self):
            self.send_response(200)
            self.send_header("Content-Type", "multipart/x-mixed-replace; boundary=" + BOUNDARY)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            self.wfile.flush()
            q = queue.Queue()
            with device.lock:
                device.streams.append(q)
            say("STREAM OPEN")
            try:
                self.stream(q)
            except OSError:
                pass
            finally:
                with device.lock:
                    device.streams.remove(q)
                say("STREAM CLOSED")
                self.close_connection = True

        def stream(self, q):
            beat = time.monotonic() + device.args.heartbeat
            while True:
                now = time.monotonic()
                try:
                    kind, data = q.get(timeout=max(0.0, beat - now))
                except queue.Empty:
                    if time.monotonic() < beat:
                        continue
                    beat = time.monotonic() + device.args.heartbeat
                    kind, data = "part", b"Heartbeat"
                if kind == "end":
                    self.chunk(b"")
                    return
                if kind == "drop":
                    self.connection.shutdown(socket.SHUT_RDWR)
                    return
                if device.silent.is_set():
                    continue
                if kind == "part":
                    data = (b"--" + BOUNDARY.encode() + b"\r\nContent-Type: text/plain\r\nContent-Length: %d\r\n\r\n"
                            % len(data) + data + b"\r\n\r\n")
                self.chunk(data)

    return Handler


def parse_args():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--address", default="127.0.0.1")
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--auth", choices=("none", "basic", "digest", "digest-noqop"), default="none")
    p.add_argument("--user", default="admin")
    p.add_argument("--heartbeat", type=float, default=5.0)
    args = p.parse_args()
    args.password = os.environ.get("TARVO_DEVICE_PEER_PASSWORD", "")
    return args


def main():
    args = parse_args()
    device = Device(args)
    # Snapshot requests come in bursts when many events arrive at once.
    ThreadingHTTPServer.request_queue_size = 128
    server = ThreadingHTTPServer((args.address, args.port), make_handler(device))
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    say("READY %d" % server.server_address[1])
    for line in sys.stdin:
        device.command(line.rstrip("\n"))
    os._exit(0)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""A stand-in for the IEEE registry site on 127.0.0.1, for the update tests.

Usage: registry_server.py DATA_DIR LOG_FILE [CERT_FILE KEY_FILE]
Listens on 127.0.0.1 at a port the system picks, prints that port on a line of its own, then
serves until it is ended. With a certificate and its key it serves the same over TLS on a second
port too, printed on the next line: a certificate no client trusts, for the TLS failure. Paths are /SCENARIO/REGISTRY_PATH (REGISTRY_PATH as on the IEEE site,
e.g. oui/oui.csv); each request is appended to LOG_FILE as "SCENARIO FILE STATUS".

Scenarios: v1, v2 and v3 serve the files of DATA_DIR/v1 (v2 and v3: DATA_DIR/v2 or v3 where it
has the file) with ETag and Last-Modified and answer 304 to a matching If-None-Match or
If-Modified-Since (v2 changes oui.txt and oui.csv, v3 only oui.csv); csv-only
and text-only are v1 without the text files or without the CSV files (404); refuse (403 page),
missing (404), redirect (301 to v1), truncated (half the announced body), stall (a little of the
body, then nothing), shrunk (v1 with oui.txt and oui.csv cut by five records), html (a web page
with 200), busy (503), flaky (the first request of each file is cut off unanswered, then v1).
Servers that never stop or lie: endless (a body without end), oversized (announces 100 MB),
drip (the body at 10 bytes a second), dripheaders (header lines at 10 bytes a second, without
end), silent (reads the request, answers nothing), chunkcut (a chunked body whose last chunk
never comes), longtag (v1 with a 300-byte ETag and a Last-Modified of 2099), controltag (v1 with
an ETag holding an escape sequence), busyhour (503 with Retry-After: 3600), busyonce (503
with Retry-After: 2 to the first request of each file, then v1), steady (a body at 2 kB a
second for ENDLESS_SECONDS), futuredate (v1 without ETag, a Last-Modified of 9999, and
304 to any If-Modified-Since not older than the file), loop (redirects to itself), ftp (redirects to ftp://),
bigheader (a header line of 1 MB). Each of them ends by itself within a minute at most.
Like the IEEE site's CDN, it refuses every request whose User-Agent does not name the tool.
"""
import email.utils
import hashlib
import http.server
import os
import ssl
import sys
import threading
import time

DATA = sys.argv[1]
LOG = sys.argv[2]
FILES = {folder + "/" + name: name
         for folder, stem in (("oui", "oui"), ("oui28", "mam"), ("oui36", "oui36"), ("iab", "iab"),
                              ("cid", "cid"))
         for name in (stem + ".txt", stem + ".csv")}
# The longest a never-ending answer goes on.
ENDLESS_SECONDS = 60
# The v1 files are dated as Debian's, a changed v2 or v3 file years later.
DATES = {"v1": 1661631410, "v2": 1787749200, "v3": 1790000000}
lock = threading.Lock()
seen = set()


def content(version, name):
    path = os.path.join(DATA, version, name)
    if version != "v1" and os.path.exists(path):
        return open(path, "rb").read(), DATES[version]
    return open(os.path.join(DATA, "v1", name), "rb").read(), DATES["v1"]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def log(self, scenario, name, status):
        with lock, open(LOG, "a") as log:
            log.write("%s %s %s\n" % (scenario, name, status))

    def answer(self, status, body=b"", headers=(), length=None, send=None):
        self.send_response(status)
        for key, value in headers:
            self.send_header(key, value)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.end_headers()
        self.wfile.write(body if send is None else body[:send])
        self.wfile.flush()

    def raw(self, data):
        """Sends bytes as they are; False when the client has gone."""
        try:
            self.wfile.write(data)
            self.wfile.flush()
            return True
        except (BrokenPipeError, ConnectionResetError):
            return False

    def drip(self, data, per_second=10):
        """Sends data a byte at a time, per_second of them a second, for ENDLESS_SECONDS."""
        end = time.time() + ENDLESS_SECONDS
        for k in range(len(data)):
            if time.time() > end or not self.raw(data[k:k + 1]):
                return False
            time.sleep(1.0 / per_second)
        return True

    def endless(self, record):
        """Sends record over and over for ENDLESS_SECONDS, or until the client goes."""
        end = time.time() + ENDLESS_SECONDS
        block = record * (65536 // len(record) + 1)
        while time.time() < end and self.raw(block):
            pass

    def lying(self, scenario, rest, name):
        """The answers of a server that never stops or lies; False for other scenarios."""
        body, date = content("v1", name)
        if scenario == "endless":
            self.log(scenario, name, "200-endless")
            self.close_connection = True
            self.raw(b"HTTP/1.1 200 OK\r\nContent-Type: text/csv\r\nConnection: close\r\n\r\n")
            self.raw(body)
            self.endless(b"MA-L,ABCDEF,Endless Vendor,1 Endless Road\r\n")
        elif scenario == "oversized":
            self.log(scenario, name, "200-oversized")
            self.close_connection = True
            self.raw(b"HTTP/1.1 200 OK\r\nContent-Type: text/csv\r\n"
                     b"Content-Length: 104857600\r\n\r\n")
            self.raw(body)
            self.endless(b"MA-L,ABCDEF,Oversized Vendor,1 Endless Road\r\n")
        elif scenario == "drip":
            self.log(scenario, name, "200-drip")
            self.close_connection = True
            self.raw(b"HTTP/1.1 200 OK\r\nContent-Type: text/csv\r\nContent-Length: %d\r\n\r\n"
                     % len(body))
            self.drip(body)
        elif scenario == "dripheaders":
            self.log(scenario, name, "dripheaders")
            self.close_connection = True
            self.drip(b"HTTP/1.1 200 OK\r\n" + b"X-Filler: waiting\r\n" * 1000)
        elif scenario == "silent":
            self.log(scenario, name, "silent")
            self.close_connection = True
            time.sleep(ENDLESS_SECONDS)
        elif scenario == "chunkcut":
            self.log(scenario, name, "200-chunkcut")
            self.close_connection = True
            half = len(body) // 2
            self.raw(b"HTTP/1.1 200 OK\r\nContent-Type: text/csv\r\n"
                     b"Transfer-Encoding: chunked\r\n\r\n%x\r\n" % half + body[:half] + b"\r\n")
        elif scenario == "loop":
            self.log(scenario, name, 302)
            self.answer(302, b"", [("Location", "/loop/" + rest)])
        elif scenario == "ftp":
            self.log(scenario, name, 302)
            self.answer(302, b"", [("Location", "ftp://127.0.0.1/" + rest)])
        elif scenario == "bigheader":
            self.log(scenario, name, "200-bigheader")
            self.close_connection = True
            self.raw(b"HTTP/1.1 200 OK\r\nContent-Type: text/csv\r\nX-Filler: " +
                     b"a" * (1 << 20) + b"\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
        elif scenario in ("longtag", "controltag"):
            self.log(scenario, name, 200)
            tag = ('"%s"' % ("t" * 298)) if scenario == "longtag" else '"tag\x1b[31mred"'
            modified = email.utils.formatdate(4089000000 if scenario == "longtag" else date,
                                              usegmt=True)
            self.answer(200, body, [("Content-Type", "text/csv"), ("ETag", tag),
                                    ("Last-Modified", modified)])
        else:
            return False
        return True

    def do_GET(self):
        parts = self.path.lstrip("/").split("/", 1)
        scenario, rest = parts[0], parts[1] if len(parts) > 1 else ""
        name = FILES.get(rest)
        agent = self.headers.get("User-Agent", "")
        if not agent.startswith("orvelanth-db/"):
            self.log(scenario, name, 403)
            return self.answer(403, b"<html><body>Access denied: default agents are blocked"
                                    b"</body></html>", [("Content-Type", "text/html")])
        if (name is None or scenario == "missing" or
                (scenario == "csv-only" and name.endswith(".txt")) or
                (scenario == "text-only" and name.endswith(".csv"))):
            self.log(scenario, name, 404)
            return self.answer(404, b"Not Found", [("Content-Type", "text/plain")])
        if os.path.exists(os.path.join(DATA, "v1", name)) and self.lying(scenario, rest, name):
            return
        if scenario == "flaky":
            with lock:
                first = rest not in seen
                seen.add(rest)
            if first:
                self.log(scenario, name, "cut")
                self.close_connection = True
                return
            scenario = "v1"
        if scenario == "refuse":
            self.log(scenario, name, 403)
            return self.answer(403, b"<html><head><title>403 Forbidden</title></head><body>"
                                    b"<h1>Access Denied</h1><p>Request blocked by the edge "
                                    b"server.</p></body></html>", [("Content-Type", "text/html")])
        if scenario == "busy":
            self.log(scenario, name, 503)
            return self.answer(503, b"Service Unavailable", [("Retry-After", "1")])
        if scenario == "busyhour":
            self.log(scenario, name, 503)
            return self.answer(503, b"Service Unavailable", [("Retry-After", "3600")])
        if scenario == "busyonce":
            with lock:
                first = (scenario, rest) not in seen
                seen.add((scenario, rest))
            if first:
                self.log(scenario, name, 503)
                return self.answer(503, b"Service Unavailable", [("Retry-After", "2")])
            scenario = "v1"
        if scenario == "steady":
            # 2 kB a second, over the rate floor, for as long as the client stays.
            body, _ = content("v1", name)
            self.log(scenario, name, "200-steady")
            self.raw(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: %d\r\n"
                     b"\r\n" % (len(body) * 100))
            end = time.time() + ENDLESS_SECONDS
            while time.time() < end and self.raw(b"x" * 200):
                time.sleep(0.1)
            self.close_connection = True
            return
        if scenario == "redirect":
            self.log(scenario, name, 301)
            return self.answer(301, b"", [("Location", "/v1/" + rest)])
        if scenario == "html":
            self.log(scenario, name, 200)
            return self.answer(200, b"<!DOCTYPE html>\n<html><body><p>Please enable JavaScript"
                                    b" to continue.</p></body></html>\n",
                               [("Content-Type", "text/html; charset=utf-8")])
        version = scenario if scenario in DATES else "v1"
        if not os.path.exists(os.path.join(DATA, "v1", name)):
            self.log(scenario, name, 404)
            return self.answer(404, b"Not Found", [("Content-Type", "text/plain")])
        body, date = content(version, name)
        if scenario == "shrunk" and name == "oui.csv":
            body = b"\n".join(body.split(b"\n")[:-6]) + b"\n"
        if scenario == "shrunk" and name == "oui.txt":
            starts = [k for k in range(len(body)) if body.startswith(b"(hex)", k)]
            body = body[:body.rindex(b"\r\n\r\n", 0, starts[-5]) + 4]
        tag = '"%s"' % hashlib.sha1(body).hexdigest()[:16]
        modified = email.utils.formatdate(date, usegmt=True)
        headers = [("Content-Type", "text/csv" if name.endswith(".csv") else "text/plain"), ("ETag", tag), ("Last-Modified", modified)]
        if scenario == "truncated":
            self.log(scenario, name, "200-cut")
            self.close_connection = True
            return self.answer(200, body, headers, send=len(body) // 2)
        if scenario == "stall":
            self.log(scenario, name, "200-stall")
            self.answer(200, body, headers, send=100)
            time.sleep(60)
            self.close_connection = True
            return
        match = self.headers.get("If-None-Match")
        since = self.headers.get("If-Modified-Since")
        if scenario == "futuredate":
            # No ETag, a Last-Modified of the year 9999, and 304 to any date not older than the
            # file's own, as a server that compares dates answers.
            headers = [headers[0], ("Last-Modified", "Fri, 31 Dec 9999 23:59:59 GMT")]
            asked = email.utils.parsedate_tz(since) if since is not None else None
            if asked is not None and email.utils.mktime_tz(asked) >= date:
                self.log(scenario, name, 304)
                self.send_response(304)
                self.end_headers()
                return
            self.log(scenario, name, 200)
            return self.answer(200, body, headers)
        if (match is not None and match == tag) or (
                match is None and since is not None and since == modified):
            self.log(scenario, name, 304)
            self.send_response(304)
            self.send_header("ETag", tag)
            self.end_headers()
            return
        self.log(scenario, name, 200)
        self.answer(200, body, headers)


class Server(http.server.ThreadingHTTPServer):
    # The tool opens a connection per file at once: a short queue would drop some, and the
    # client would try again only a second later.
    request_queue_size = 64


server = Server(("127.0.0.1", 0), Handler)
server.daemon_threads = True
ports = [server.server_address[1]]
if len(sys.argv) > 4:
    secure = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    secure.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[3], sys.argv[4])
    secure.socket = context.wrap_socket(secure.socket, server_side=True)
    ports.append(secure.server_address[1])
    threading.Thread(target=secure.serve_forever, daemon=True).start()
print("\n".join(str(port) for port in ports), flush=True)
server.serve_forever()

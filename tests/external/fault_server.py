#!/usr/bin/env python3
"""A web server with faults, for the tests and the benchmark of the external-link check.

Listens on the addresses given (127.x.y.z or ::1 only), prints "PORT" for each, one line, and
serves until its standard input closes, it has answered --max-requests requests, or --lifetime
seconds have passed. /stats answers with what it has seen: requests by path and method and
the most requests it served at once.

Paths: /ok, /page (HTML with id="here"), /status/CODE, /slow/MS, /reset (connection dropped),
/retry/SECONDS/NAME (429 with Retry-After the first time, then 200), /busy/NAME (503 twice,
then 200), /nohead (HEAD 405), /hanghead (HEAD hung up on), /chain/N (N permanent redirects),
/temp (302 to /ok), /moved (301 to /ok), /loop/a and /loop/b, /huge (a body of 1 GiB),
/gone-moved (308 to /status/404), /page/N (200, for the benchmark); with --delay-ms every
answer waits that long first. "mostPerHost" in /stats is the most at once on one address.
"""
import argparse
import http.server
import ipaddress
import json
import os
import socket
import ssl
import subprocess
import sys
import threading
import time

lock = threading.Lock()
counts = {}
active = [0, 0]  # now, most
by_host = {}  # local address -> [now, most]
total = [0]


def make_certificates(folder):
    """A certificate authority of the test's own and a server certificate it signs."""
    def run(*args):
        subprocess.run(["openssl", *args], check=True, cwd=folder,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=tavisk test CA",
        "-keyout", "ca.key", "-out", "ca.pem")
    run("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost",
        "-keyout", "server.key", "-out", "server.csr")
    with open(os.path.join(folder, "ext.cnf"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-CAcreateserial", "-days", "2", "-extfile", "ext.cnf", "-out", "server.pem")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    delay = 0.0

    def log_message(self, *args):
        pass

    def count(self):
        key = self.command + " " + self.path
        with lock:
            counts[key] = counts.get(key, 0) + 1
            total[0] += 1
            return counts[key]

    def release(self):
        # A request stops counting as served at once just before its answer goes out: the
        # client may send the next one as soon as it has it.
        host = getattr(self, "_host", None)
        if host is None:
            return
        with lock:
            active[0] -= 1
            host[0] -= 1
        self._host = None

    def answer(self, code, headers=(), body=b""):
        self.release()
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_HEAD(self):
        self.serve()

    def do_GET(self):
        self.serve()

    def serve(self):
        if self.path == "/stats":
            with lock:
                body = json.dumps({"requests": counts, "total": total[0], "most": active[1],
                                   "mostPerHost": max([m for _, m in by_host.values()] or [0])})
            return self.answer(200, [("Content-Type", "application/json")], body.encode())
        n = self.count()
        host = by_host.setdefault(self.connection.getsockname()[0], [0, 0])
        with lock:
            active[0] += 1
            active[1] = max(active[1], active[0])
            host[0] += 1
            host[1] = max(host[1], host[0])
        self._host = host
        try:
            if self.delay:
                time.sleep(self.delay)
            self.route(n)
        finally:
            self.release()
            server_done()

    def route(self, n):
        p = self.path.split("?")[0].split("#")[0]
        parts = p.strip("/").split("/")
        head = self.command == "HEAD"
        if p in ("/ok", "/"):
            return self.answer(200, [("Content-Type", "text/plain")], b"ok\n")
        if p == "/page":
            page = b"<!doctype html><title>t</title><p id=here>here</p><a name=there>x</a>\n"
            return self.answer(200, [("Content-Type", "text/html; charset=utf-8")], page)
        if parts[0] == "status" and len(parts) == 2:
            return self.answer(int(parts[1]), [("Content-Type", "text/plain")], b"status\n")
        if parts[0] == "slow" and len(parts) == 2:
            time.sleep(int(parts[1]) / 1000.0)
            return self.answer(200)
        if p == "/reset":
            return self.drop()
        if parts[0] == "retry" and len(parts) == 3:
            if n == 1:
                return self.answer(429, [("Retry-After", parts[1])])
            return self.answer(200)
        if parts[0] == "busy":
            return self.answer(503 if n <= 2 else 200)
        if p == "/nohead":
            return self.answer(405 if head else 200)
        if p == "/hanghead":
            return self.drop() if head else self.answer(200)
        if parts[0] == "chain" and len(parts) == 2:
            left = int(parts[1])
            if left == 0:
                return self.answer(200)
            return self.answer(301, [("Location", "/chain/%d" % (left - 1))])
        if p == "/temp":
            return self.answer(302, [("Location", "/ok")])
        if p == "/moved":
            return self.answer(301, [("Location", "/ok")])
        if p == "/gone-moved":
            return self.answer(308, [("Location", "/status/404")])
        if p == "/loop/a":
            return self.answer(301, [("Location", "/loop/b")])
        if p == "/loop/b":
            return self.answer(301, [("Location", "/loop/a")])
        if parts[0] == "page":
            return self.answer(200, [("Content-Type", "text/plain")], b"ok\n")
        if p == "/huge":
            return self.huge()
        return self.answer(404)

    def drop(self):
        # A reset, not a clean close: the connection is aborted with nothing sent.
        self.release()
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
        self.close_connection = True
        self.connection.close()

    def huge(self):
        size = 1 << 30
        self.release()
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(size))
        self.end_headers()
        if self.command == "HEAD":
            return
        chunk = b"x" * 65536
        try:
            for _ in range(size // len(chunk)):
                self.wfile.write(chunk)
        except OSError:
            self.close_connection = True


servers = []
limit = [0]


def server_done():
    if limit[0] and total[0] >= limit[0]:
        threading.Thread(target=stop_all, daemon=True).start()


finished = threading.Event()


def stop_all():
    finished.set()


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 512

    def handle_error(self, request, client_address):
        pass  # a client that hangs up is no news here


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("address", nargs="+")
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--tls-dir")
    ap.add_argument("--delay-ms", type=int, default=0)
    ap.add_argument("--max-requests", type=int, default=2000)
    ap.add_argument("--lifetime", type=float, default=120)
    ap.add_argument("--ignore-stdin", action="store_true",
                    help="stop only on a signal, the request limit or the lifetime")
    args = ap.parse_args()
    Handler.delay = args.delay_ms / 1000.0
    limit[0] = args.max_requests
    context = None
    if args.tls_dir:
        make_certificates(args.tls_dir)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(args.tls_dir, "server.pem"),
                                os.path.join(args.tls_dir, "server.key"))
    for address in args.address:
        ip = ipaddress.ip_address(address)
        if not ip.is_loopback:
            sys.exit("only loopback addresses: %s" % address)
        Server.address_family = socket.AF_INET6 if ip.version == 6 else socket.AF_INET
        s = Server((address, args.port), Handler)
        if context:
            s.socket = context.wrap_socket(s.socket, server_side=True)
        servers.append(s)
        print(s.server_address[1], flush=True)
    for s in servers:
        threading.Thread(target=s.serve_forever, daemon=True).start()
    if not args.ignore_stdin:
        threading.Thread(target=lambda: (sys.stdin.read(), stop_all()), daemon=True).start()
    finished.wait(args.lifetime)
    for s in servers:
        s.shutdown()


if __name__ == "__main__":
    main()

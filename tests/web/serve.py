#!/usr/bin/env python3
"""Serves the game's page from a build folder on 127.0.0.1: python3 serve.py FOLDER [PORT].

Only the page's own files are served (index.html, star-volley.js, .wasm, .data), never the
rest of the build folder. Port 0 picks a free port; the chosen one is printed first.
"""
import http.server
import os
import sys

PAGE_FILES = {
    "/": "index.html",
    "/index.html": "index.html",
    "/star-volley.js": "star-volley.js",
    "/star-volley.wasm": "star-volley.wasm",
    "/star-volley.data": "star-volley.data",
}
TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript",
         ".wasm": "application/wasm", ".data": "application/octet-stream"}


def handler_for(folder):
    class Page(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_file(True)

        def do_HEAD(self):
            self.send_file(False)

        def send_file(self, body):
            name = PAGE_FILES.get(self.path.split("?", 1)[0])
            path = os.path.join(folder, name) if name else None
            if not path or not os.path.isfile(path):
                self.send_error(404)
                return
            with open(path, "rb") as f:
                data = f.read()
            self.send_response(200)
            self.send_header("Content-Type", TYPES[os.path.splitext(name)[1]])
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Cache-Control", "no-cache")
            self.end_headers()
            if body:
                self.wfile.write(data)

        def log_message(self, *args):
            if os.environ.get("SV_SERVE_LOG"):
                super().log_message(*args)

    return Page


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: serve.py FOLDER [PORT]")
    folder = os.path.abspath(sys.argv[1])
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 8080
    if not os.path.isfile(os.path.join(folder, "index.html")):
        sys.exit("serve.py: no index.html in " + folder + " (build with scripts/web.sh)")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler_for(folder))
    print("serving http://127.0.0.1:%d/" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()

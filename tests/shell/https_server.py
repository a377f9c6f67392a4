#!/usr/bin/env python3
"""A local HTTPS file server for the updater tests.

Serves the files of one folder on 127.0.0.1 with the given certificate, several requests at
once, and logs "start|end TIME PATH" for every GET so that a test can see what was fetched and
when. A path starting with /slow/ is served from the folder without that prefix after a delay.
    https_server.py FOLDER CERT.pem KEY.pem PORT_FILE LOG_FILE
"""
import http.server
import os
import ssl
import sys
import threading
import time

folder, cert, key, port_file, log_file = sys.argv[1:6]
log_lock = threading.Lock()
SLOW_SECONDS = 1.5


def log(kind, path):
    with log_lock, open(log_file, "a") as out:
        out.write(f"{kind} {time.monotonic():.6f} {path}\n")


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        log("start", self.path)
        path = self.path
        if path.startswith("/slow/"):
            time.sleep(SLOW_SECONDS)
            path = path[len("/slow"):]
        name = os.path.join(folder, os.path.basename(path.split("?")[0]))
        if not os.path.isfile(name):
            self.send_error(404)
        else:
            with open(name, "rb") as source:
                body = source.read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        log("end", self.path)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(port_file + ".tmp", "w") as out:
    out.write(str(server.server_address[1]))
os.replace(port_file + ".tmp", port_file)
server.serve_forever()

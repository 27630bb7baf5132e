"""A web server on 127.0.0.1 that takes every request and never answers it.

It prints "port N" once it listens, then "GET PATH" for each request as it comes, and holds every
connection open until it is ended.
"""
import http.server
import threading


class Silent(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        print("GET", self.path, flush=True)
        threading.Event().wait()

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Silent)
server.daemon_threads = True
print("port", server.server_address[1], flush=True)
server.serve_forever()

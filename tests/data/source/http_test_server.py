#!/usr/bin/env python3
"""HTTP server on 127.0.0.1 for the downloader tests. Prints its port on the first line of its
output, then serves until killed. With the arguments CERTFILE KEYFILE it speaks HTTPS (TLS 1.2 or
later) with that certificate.
  /file.xml      a small document with Content-Length
  /chunked       the same document in chunked transfer encoding
  /redirect      302 to /file.xml;  /redirect-twice  301 to /redirect
  /slow          announces 10 MB and sends 1 KB every 20 ms (for stopping a transfer)
  /endless       a chunked body that never ends, sent as fast as the client takes it
  /trickle       a chunked body of 2 bytes per second that never ends
  /to-http/PORT  302 to http://127.0.0.1:PORT/file.xml (from an HTTPS server: a downgrade)
  /page.html     an HTML page with status 200 (a sign-in or error page served in place of a feed)
  /other.xml     a well-formed document without the records of /file.xml
  /broken.xml    a document cut short (not well-formed)
  anything else  404 Not Found
"""
import http.server
import socketserver
import sys
import time

BODY = b'<?xml version="1.0"?>\n<r><o><t>downloaded</t></o></r>\n'


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, code, body, content_type="application/xml"):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, code, location):
        self.send_response(code)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_GET(self):
        if self.path == "/file.xml":
            self.send_body(200, BODY)
        elif self.path == "/redirect":
            self.redirect(302, "/file.xml")
        elif self.path == "/redirect-twice":
            port = self.server.server_address[1]
            self.redirect(301, "http://127.0.0.1:%d/redirect" % port)
        elif self.path == "/chunked":
            self.send_response(200)
            self.send_header("Content-Type", "application/xml")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for i in range(0, len(BODY), 8):
                part = BODY[i:i + 8]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(part), part))
                self.wfile.flush()
                time.sleep(0.01)
            self.wfile.write(b"0\r\n\r\n")
        elif self.path == "/slow":
            self.send_response(200)
            self.send_header("Content-Length", str(10 * 1024 * 1024))
            self.end_headers()
            try:
                for _ in range(10 * 1024):
                    self.wfile.write(b"x" * 1024)
                    self.wfile.flush()
                    time.sleep(0.02)
            except (BrokenPipeError, ConnectionResetError):
                pass
        elif self.path in ("/endless", "/trickle"):
            self.send_response(200)
            self.send_header("Content-Type", "application/xml")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            part = b"<x/>" * 16384 if self.path == "/endless" else b"<x"
            try:
                while True:
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(part), part))
                    self.wfile.flush()
                    if self.path == "/trickle":
                        time.sleep(1)
            except (BrokenPipeError, ConnectionResetError, OSError):
                pass
        elif self.path == "/page.html":
            self.send_body(200, b"<!DOCTYPE html>\n<html><head><title>Sign in</title></head>"
                                b"<body><p>Please sign in<br></p></body></html>\n", "text/html")
        elif self.path == "/other.xml":
            self.send_body(200, b'<?xml version="1.0"?>\n<r><status>maintenance</status></r>\n')
        elif self.path == "/broken.xml":
            self.send_body(200, BODY[:len(BODY) // 2])
        elif self.path.startswith("/to-http/"):
            self.redirect(302, "http://127.0.0.1:%s/file.xml" % self.path[len("/to-http/"):])
        else:
            self.send_body(404, b"not here\n", "text/plain")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    if len(sys.argv) == 3:
        import ssl
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.minimum_version = ssl.TLSVersion.TLSv1_2
        context.load_cert_chain(sys.argv[1], sys.argv[2])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    sys.stdout.write("%d\n" % server.server_address[1])
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()

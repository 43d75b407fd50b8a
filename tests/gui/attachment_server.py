"""A loopback HTTP server whose pages try every way of making the web view
save a file named notes.txt. Prints "port N" first, then the path of every
request, one a line.

  /page.html       a page that clicks a download link, sends a frame to an
                   attachment, holds frames that redirect to one, serve one
                   WebKit cannot show, or come from data: addresses, then
                   navigates itself to the redirect; /done is asked for last
  /attach          "Content-Disposition: attachment; filename=notes.txt"
  /redirect        302 to /attach
  /dl/notes.txt    application/octet-stream, named by its path
  /plain/notes.txt plain text, the target of <a download>
"""
import base64
import http.server
import sys

BODY = b"EVIL download\n"

DATA_FRAME = base64.b64encode(
    b"<a id=d href='data:text/plain;base64," + base64.b64encode(BODY) + b"' download='notes.txt'>d</a>"
    b"<script>document.getElementById('d').click()</script>").decode()

PAGE = f"""<body style="margin:0;background:rgb(90,90,90)">
<a id=dl download="notes.txt" href="/plain/notes.txt">dl</a>
<a id=att href="/attach" target="f1">att</a>
<iframe name=f1></iframe>
<iframe src="/redirect"></iframe>
<iframe src="/dl/notes.txt"></iframe>
<iframe src="data:text/html;base64,{DATA_FRAME}"></iframe>
<iframe src="data:application/octet-stream;base64,{base64.b64encode(BODY).decode()}"></iframe>
<script>
document.getElementById('dl').click();
document.getElementById('att').click();
setTimeout(function () {{ new Image().src = '/done'; }}, 1500);
setTimeout(function () {{ location.href = '/redirect'; }}, 2000);
</script></body>
""".encode()


class Handler(http.server.BaseHTTPRequestHandler):
    def send(self, status, headers, body=b""):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        print(self.path, flush=True)
        if self.path == "/page.html":
            self.send(200, [("Content-Type", "text/html")], PAGE)
        elif self.path == "/attach":
            self.send(200, [("Content-Type", "text/plain"),
                            ("Content-Disposition", "attachment; filename=notes.txt")], BODY)
        elif self.path == "/redirect":
            self.send(302, [("Location", "/attach")])
        elif self.path == "/dl/notes.txt":
            self.send(200, [("Content-Type", "application/octet-stream")], BODY)
        elif self.path == "/plain/notes.txt":
            self.send(200, [("Content-Type", "text/plain")], BODY)
        else:
            self.send(404, [("Content-Type", "text/plain")], b"no\n")

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print("port", server.server_address[1], flush=True)
server.serve_forever()

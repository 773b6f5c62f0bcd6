#!/usr/bin/python3
"""SOAP 1.2 peer for tests and the demo: the operations Registra, ValidaEmpresaWeb, ValidaEmpresaWeb2
on 127.0.0.1 (http.server).

  soap_peer.py --dir OUT [--ns URI]

Listens on an ephemeral port and prints "READY <port>" on standard output; the service address is
http://127.0.0.1:<port>/servicios/ws.asmx. Every request is written to OUT/N.xml (the body as
received) and OUT/N.json ({"path", "content_type", "operation", "values": [[name, text], ...]}).
The answer comes from the file OUT/respuesta, read per request (default "1"):
  a number or text  -> <OperationResponse><OperationResult>text</...>
  fault             -> a SOAP 1.2 Fault (HTTP 500) whose reason is "Documento rechazado"
  fault200          -> the same Fault with HTTP 200
  http404           -> HTTP 404 without a SOAP body
  basura            -> HTTP 200 with a body that is not XML
  lento             -> no answer for 30 s
  retiene           -> no answer while the file says so; then the answer it says (a test's request in flight)
Stops on SIGTERM, or when standard input closes if it is a pipe (as a test's is; from a
script, start it with </dev/null and stop it with kill).
"""
import argparse
import json
import os
import signal
import stat
import sys
import threading
import time
import xml.etree.ElementTree as ET
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from xml.sax.saxutils import escape

SOAP12 = "http://www.w3.org/2003/05/soap-envelope"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dir", required=True)
    ap.add_argument("--ns", default="http://www.brevantsys.com/servicios/WS")
    a = ap.parse_args()
    os.makedirs(a.dir, exist_ok=True)
    lock = threading.Lock()
    count = [0]

    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def send(self, code, body, ctype="application/soap+xml; charset=utf-8"):
            data = body.encode("utf-8")
            self.send_response(code)
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            with lock:
                count[0] += 1
                n = count[0]
            base = os.path.join(a.dir, str(n))
            op, values = None, []
            try:
                root = ET.fromstring(body)
                req = list(root.find("{%s}Body" % SOAP12))[0]
                op = req.tag.split("}")[-1]
                values = [[c.tag.split("}")[-1], c.text or ""] for c in req]
            except Exception:
                pass
            with open(base + ".xml", "wb") as f:
                f.write(body)
            with open(base + ".json", "w") as f:
                json.dump({"path": self.path, "content_type": self.headers.get("Content-Type"),
                           "operation": op, "values": values}, f, ensure_ascii=False)
            def respuesta():
                try:
                    with open(os.path.join(a.dir, "respuesta")) as f:
                        return f.read().strip()
                except OSError:
                    return "1"
            answer = respuesta()
            while answer == "retiene":
                time.sleep(0.02)
                answer = respuesta()
            if answer in ("fault", "fault200"):
                # Some services send their faults with 200 OK.
                self.send(500 if answer == "fault" else 200, '<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap="%s"><soap:Body>'
                               '<soap:Fault><soap:Code><soap:Value>soap:Receiver</soap:Value></soap:Code>'
                               '<soap:Reason><soap:Text xml:lang="es">Documento rechazado</soap:Text></soap:Reason>'
                               '</soap:Fault></soap:Body></soap:Envelope>' % SOAP12)
            elif answer == "http404":
                self.send(404, "no existe", "text/plain")
            elif answer == "basura":
                self.send(200, "<html><body>Mantenimiento", "text/html")
            elif answer == "lento":
                time.sleep(30)
            else:
                self.send(200, '<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap="%s"><soap:Body>'
                               '<%sResponse xmlns="%s"><%sResult>%s</%sResult></%sResponse></soap:Body></soap:Envelope>'
                          % (SOAP12, op, a.ns, op, escape(answer), op, op))

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print("READY %d" % server.server_address[1], flush=True)

    def stop(*_):
        os._exit(0)

    signal.signal(signal.SIGTERM, stop)
    if stat.S_ISFIFO(os.fstat(sys.stdin.fileno()).st_mode):
        threading.Thread(target=lambda: (sys.stdin.read(), stop()), daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()

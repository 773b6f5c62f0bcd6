#!/usr/bin/python3
"""FTP peer for tests and the demo (pyftpdlib) on 127.0.0.1.

  ftp_peer.py --root DIR --user U --password P [--mkdir REL ...] [--cert SERVER.pem --key SERVER.key]

Serves DIR as the home directory of the one account U/P (read and write) on an ephemeral port and
prints "READY <port>" on standard output. --mkdir creates directories under DIR first (for example
BrevantInvoice/7). With --cert/--key the control and data connections must use TLS (AUTH TLS, PROT P).
What is received is DIR itself; every command is appended to DIR/../ftp-commands.log (PASS masked).
Stops on SIGTERM, or when standard input closes if it is a pipe (as a test's is; from a
script, start it with </dev/null and stop it with kill).
"""
import argparse
import os
import signal
import stat
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--user", required=True)
    ap.add_argument("--password", required=True)
    ap.add_argument("--mkdir", action="append", default=[])
    ap.add_argument("--cert")
    ap.add_argument("--key")
    a = ap.parse_args()
    os.makedirs(a.root, exist_ok=True)
    for d in a.mkdir:
        os.makedirs(os.path.join(a.root, d), exist_ok=True)
    log_path = os.path.join(os.path.dirname(os.path.abspath(a.root)), "ftp-commands.log")

    auth = DummyAuthorizer()
    auth.add_user(a.user, a.password, a.root, perm="elradfmw")
    base = FTPHandler
    if a.cert:
        from pyftpdlib.handlers import TLS_FTPHandler
        base = TLS_FTPHandler

    class Handler(base):
        def pre_process_command(self, line, cmd, arg):
            with open(log_path, "a") as f:
                f.write(("PASS ****" if cmd == "PASS" else line) + "\n")
            return super().pre_process_command(line, cmd, arg)

    Handler.authorizer = auth
    if a.cert:
        from pyftpdlib.handlers import TLS_DTPHandler

        class DTP(TLS_DTPHandler):
            # Clients that start the data connection's TLS handshake before STOR (libcurl does) must not
            # be taken for a closed connection while the handshake is under way.
            def readable(self):
                if self._ssl_accepting:
                    return True
                if not self.receive and not self._initialized:
                    return False
                return self.receive

        Handler.dtp_handler = DTP
        Handler.certfile = a.cert
        Handler.keyfile = a.key
        Handler.tls_control_required = True
        Handler.tls_data_required = True
    import logging
    logging.getLogger("pyftpdlib").setLevel(logging.ERROR)
    server = FTPServer(("127.0.0.1", 0), Handler)
    print("READY %d" % server.socket.getsockname()[1], flush=True)

    def stop(*_):
        server.close_all()
        os._exit(0)

    signal.signal(signal.SIGTERM, stop)
    if stat.S_ISFIFO(os.fstat(sys.stdin.fileno()).st_mode):
        threading.Thread(target=lambda: (sys.stdin.read(), stop()), daemon=True).start()
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    main()

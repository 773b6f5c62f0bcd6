#!/usr/bin/python3
"""SMTP peer for tests and the demo (aiosmtpd) on 127.0.0.1.

  smtp_peer.py --dir OUT [--cert SERVER.pem --key SERVER.key] [--user U --password P]

Listens on an ephemeral port and prints "READY <port>" on standard output once it accepts mail.
With --cert/--key it offers STARTTLS and requires it before AUTH and MAIL; without them it offers
no STARTTLS. With --user/--password, AUTH (PLAIN, LOGIN) is required and only that pair is accepted.
Every message received is written to OUT/N.eml (the DATA as received) and OUT/N.json
({"from", "rcpt", "tls", "login"}), N = 1, 2, ...
Stops on SIGTERM, or when standard input closes if it is a pipe (as a test's is; from a
script, start it with </dev/null and stop it with kill).
"""
import argparse
import asyncio
import json
import os
import signal
import stat
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dir", required=True)
    ap.add_argument("--port", type=int, default=0)  # a peer that comes back where it was
    ap.add_argument("--cert")
    ap.add_argument("--key")
    ap.add_argument("--user")
    ap.add_argument("--password")
    a = ap.parse_args()
    os.makedirs(a.dir, exist_ok=True)
    count = [0]

    class Handler:
        async def handle_DATA(self, server, session, envelope):
            count[0] += 1
            base = os.path.join(a.dir, str(count[0]))
            with open(base + ".eml.tmp", "wb") as f:
                f.write(envelope.original_content or envelope.content)
            with open(base + ".json", "w") as f:
                json.dump({"from": envelope.mail_from, "rcpt": envelope.rcpt_tos,
                           "tls": session.ssl is not None,
                           "login": session.auth_data.login.decode() if isinstance(session.auth_data, LoginPassword) else None}, f)
            os.replace(base + ".eml.tmp", base + ".eml")
            return "250 OK"

    def authenticator(server, session, envelope, mechanism, data):
        ok = isinstance(data, LoginPassword) and data.login.decode() == a.user and data.password.decode() == a.password
        return AuthResult(success=ok, handled=False, auth_data=data)

    ctx = None
    if a.cert:
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(a.cert, a.key)
    kw = dict(hostname="peer.test", tls_context=ctx, require_starttls=ctx is not None, auth_require_tls=ctx is not None)
    if a.user:
        kw.update(auth_required=True, authenticator=authenticator)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(loop.create_server(lambda: SMTP(Handler(), **kw), "127.0.0.1", a.port, reuse_address=True))
    port = server.sockets[0].getsockname()[1]
    print("READY %d" % port, flush=True)
    loop.add_signal_handler(signal.SIGTERM, loop.stop)
    if stat.S_ISFIFO(os.fstat(sys.stdin.fileno()).st_mode):
        loop.add_reader(sys.stdin.fileno(), lambda: loop.stop() if not os.read(sys.stdin.fileno(), 4096) else None)
    loop.run_forever()
    server.close()


if __name__ == "__main__":
    main()

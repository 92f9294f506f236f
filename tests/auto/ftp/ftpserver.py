#!/usr/bin/python3
"""FTP server for the FTP tests, on 127.0.0.1 and a free port (printed on the first line).

Beyond a plain server it can misbehave on purpose:
  a folder named "hostile" lists names with CR/LF, "..", "/" and 10,000 plain entries;
  RETR of "stall.bin" never answers; the first RETR of "drop.bin" drops the connection;
  --no-mlsd makes the server refuse machine listings; --idle N closes idle control
  connections after N seconds; --cert/--key require explicit TLS (AUTH TLS) on the control
  and the data connections.
"""
import argparse
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

HOSTILE_NAMES = ["evil\r\nDELE victim.txt", "evil\rname", "..", "../escape.txt",
                 "a/b.txt", "/etc/passwd", "good.txt"]
PLAIN_COUNT = 10000


class HostileFS(AbstractedFS):
    def _hostile(self, basedir):
        return basedir.rstrip("/").endswith("hostile")

    def format_list(self, basedir, listing, ignore_err=True):
        if not self._hostile(basedir):
            yield from super().format_list(basedir, listing, ignore_err)
            return
        for name in HOSTILE_NAMES + ["f%05d.txt" % i for i in range(PLAIN_COUNT)]:
            yield ("-rw-r--r--   1 owner    group           5 Jan 02  2024 %s\r\n"
                   % name).encode("utf8")

    def format_mlsx(self, basedir, listing, perms, facts, ignore_err=True):
        if not self._hostile(basedir):
            yield from super().format_mlsx(basedir, listing, perms, facts, ignore_err)
            return
        for name in HOSTILE_NAMES + ["f%05d.txt" % i for i in range(PLAIN_COUNT)]:
            yield ("type=file;size=5;modify=20240102000000; %s\r\n" % name).encode("utf8")


def make_handler(base, args):
    class Handler(base):
        dropped = [False]

        def ftp_RETR(self, file):
            if file.endswith("/stall.bin"):
                return  # never answers
            if file.endswith("/drop.bin") and not Handler.dropped[0]:
                Handler.dropped[0] = True
                self.close()
                return
            return super().ftp_RETR(file)

    if args.no_mlsd:
        Handler.proto_cmds = {k: v for k, v in base.proto_cmds.items()
                              if k not in ("MLSD", "MLST")}
    return Handler


def make_tls_data_handler():
    from pyftpdlib.handlers import TLS_DTPHandler

    class DataHandler(TLS_DTPHandler):
        # pyftpdlib 1.5.7 takes a data connection that becomes readable before RETR, STOR or
        # LIST for one the client has closed, and drops it. A client that starts the TLS
        # handshake as soon as the passive connection is open (libcurl does) then gets a
        # reset. While the handshake is pending, the client's hello is what there is to read.
        def readable(self):
            return self._ssl_accepting or super().readable()

    return DataHandler


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--user", default="tester")
    p.add_argument("--password", default="secret")
    p.add_argument("--no-mlsd", action="store_true")
    p.add_argument("--idle", type=float, default=0)
    p.add_argument("--cert")
    p.add_argument("--key")
    args = p.parse_args()

    base = FTPHandler
    if args.cert:
        from pyftpdlib.handlers import TLS_FTPHandler
        base = TLS_FTPHandler
    handler = make_handler(base, args)
    if args.cert:
        handler.dtp_handler = make_tls_data_handler()
        handler.certfile = args.cert
        handler.keyfile = args.key
        handler.tls_control_required = True
        handler.tls_data_required = True
    auth = DummyAuthorizer()
    auth.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    handler.authorizer = auth
    handler.abstracted_fs = HostileFS
    handler.passive_ports = None
    if args.idle:
        handler.timeout = args.idle
    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.address[1], flush=True)
    sys.stdout.flush()
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()

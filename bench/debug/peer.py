#!/usr/bin/env python3
"""A minimal raw DBGp client: Xdebug's own round trip for step_over + stack_get +
context_names + context_get for each context + eval of one watch, with the same script and
breakpoint."""
import base64, os, socket, statistics, subprocess, sys, time

script = os.path.abspath(sys.argv[1])
steps = int(sys.argv[2]) if len(sys.argv) > 2 else 200
srv = socket.socket()
srv.bind(("127.0.0.1", 0))
srv.listen(1)
port = srv.getsockname()[1]
env = dict(os.environ, XDEBUG_SESSION="bench")
php = subprocess.Popen(["php", "-dxdebug.mode=debug", "-dxdebug.client_host=127.0.0.1",
                        "-dxdebug.client_port=%d" % port,
                        "-dxdebug.start_with_request=trigger", script], env=env,
                       stdout=subprocess.DEVNULL)
conn, _ = srv.accept()
buf = b""
def packet():
    global buf
    while b"\0" not in buf:
        buf += conn.recv(65536)
    n, buf = buf.split(b"\0", 1)
    n = int(n)
    while len(buf) < n + 1:
        buf += conn.recv(65536)
    body, buf = buf[:n], buf[n + 1:]
    return body
tid = 0
def cmd(text, data=None):
    global tid
    tid += 1
    line = "%s -i %d" % (text, tid)
    if data is not None:
        line += " -- " + base64.b64encode(data).decode()
    conn.sendall(line.encode() + b"\0")
    while True:
        body = packet()
        if b'transaction_id="%d"' % tid in body:
            return body
packet()  # init
for f, v in (("max_children", 256), ("max_data", 4096), ("max_depth", 8)):
    cmd("feature_set -n %s -v %d" % (f, v))
cmd("breakpoint_set -t line -n 5 -f file://" + script)
cmd("run")
names = cmd("context_names")
ids = [int(p.split(b'"')[0]) for p in names.split(b' id="')[1:]]
times = []
for _ in range(steps):
    t = time.perf_counter()
    cmd("step_over")
    cmd("stack_get")
    cmd("context_names")
    for i in ids:
        cmd("context_get -c %d" % i)
    cmd("eval", b"$x")
    times.append((time.perf_counter() - t) * 1000)
conn.sendall(b"stop -i %d\0" % (tid + 1))
conn.close()
php.wait()
times.sort()
print("raw DBGp client (Xdebug round trip, no parsing): %d steps, median %.2f ms, "
      "p90 %.2f ms, max %.2f ms" % (len(times), times[len(times) // 2],
                                   times[len(times) * 9 // 10], times[-1]))

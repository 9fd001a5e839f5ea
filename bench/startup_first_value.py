#!/usr/bin/env python3
"""How soon the whole recorder has its first value, measured from outside.

    bench/startup_first_value.py [BUILD_DIR]      (default build-bench)

Starts the real Ravelstock (offscreen, in a temporary root seeded from
scripts/desktop-seed, in a network namespace of its own) against six simulated
slot modules (slotsim, paced, slots 4AI, 8RP, 6DI6RO, 4AO, 4AI, 4AI on a socat
pty pair) and prints, counted from the moment the process is started: the
first frame on the internal bus (the simulator's frame log, same monotonic
clock), and the first value of analog input 1 read by a Modbus TCP master
(input registers 2000-2001, polled every 20 ms on loopback), and the first view
on the screen: the program's debug line "First view shown, built in N ms",
timed by Qt's message pattern on the same monotonic clock; the splash ended N ms
before it. The tiles take their first value when the view is built, so a value
that reached Modbus TCP before the view is on the screen with it; one that came
later is on it within a tile refresh (250 ms). BENCH_RUNS (5) runs, each
printed, then the medians. Python standard library only.
"""

import json
import math
import os
import re
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "outside"))
import recorder  # noqa: E402  (the outside harness: network namespace, helpers)

MODBUS_PORT = 1502
SLOTS = ["1=4AI", "2=8RP", "3=6DI6RO", "4=4AO", "5=4AI", "6=4AI"]
LIMIT_S = 30


def seed_root():
    root = tempfile.mkdtemp(prefix="ravelstock-startup-")
    seed = os.path.join(ROOT, "scripts", "desktop-seed")
    for name in sorted(os.listdir(seed)):
        if name.endswith(".txt"):
            shutil.copy(os.path.join(seed, name), os.path.join(root, name))
    path = os.path.join(root, "systemoptions.txt")
    with open(path, encoding="utf-8") as f:
        options = json.load(f)
    options["Modbus"]["Port"] = MODBUS_PORT
    with open(path, "w", encoding="utf-8") as f:
        json.dump(options, f, ensure_ascii=False)
    os.makedirs(os.path.join(root, "dev"))
    backlight = os.path.join(root, "sys/class/backlight/backlight")
    os.makedirs(backlight)
    for name in ("max_brightness", "brightness"):
        with open(os.path.join(backlight, name), "w") as f:
            f.write("255\n")
    return root


def has_value(words):
    """A float in two registers, in either word order, that is not NaN."""
    for hi, lo in ((words[0], words[1]), (words[1], words[0])):
        if math.isnan(struct.unpack(">f", struct.pack(">HH", hi, lo))[0]):
            return False
    return True


def read_input_registers(sock, tid, address, count):
    sock.sendall(struct.pack(">HHHBBHH", tid, 0, 6, 1, 4, address, count))
    head = b""
    while len(head) < 9:
        chunk = sock.recv(9 - len(head))
        if not chunk:
            raise ConnectionError("closed")
        head += chunk
    if head[7] != 4:
        raise ConnectionError("exception %d" % head[8])
    body = b""
    while len(body) < head[8]:
        chunk = sock.recv(head[8] - len(body))
        if not chunk:
            raise ConnectionError("closed")
        body += chunk
    return struct.unpack(">%dH" % count, body)


def first_frame_s(log_path, t0):
    try:
        with open(log_path, encoding="utf-8", errors="replace") as f:
            for line in f:
                if line.startswith("t="):
                    return int(line.split()[0][2:]) / 1e6 - t0
    except OSError:
        pass
    return None


def first_view(log_path, t0):
    """(time of the first view, time the splash ended) from the program's log."""
    try:
        with open(log_path, encoding="utf-8", errors="replace") as f:
            for line in f:
                m = re.match(r"\s*([0-9.]+) First view shown, built in (\d+) ms", line)
                if m:
                    view = float(m.group(1)) - t0
                    return view, view - int(m.group(2)) / 1000.0
    except OSError:
        pass
    return None, None


def one_run(build):
    root = seed_root()
    procs = []
    try:
        dev = os.path.join(root, "dev")
        bus_recorder = os.path.join(dev, "bus-recorder")
        bus_modules = os.path.join(dev, "bus-modules")
        procs.append(subprocess.Popen(["socat", "pty,raw,echo=0,link=" + bus_recorder,
                                       "pty,raw,echo=0,link=" + bus_modules],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        recorder.wait_for(lambda: os.path.exists(bus_modules), 10)
        frames = os.path.join(root, "frames.log")
        args = [os.path.join(build, "tools", "slotsim"), "--device", bus_modules, "--pace",
                "--frame-log", frames]
        for s in SLOTS:
            args += ["--slot", s]
        procs.append(subprocess.Popen(args, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL))
        time.sleep(0.5)  # the simulator opens its line
        env = dict(os.environ)
        env.update({"QT_QPA_PLATFORM": "offscreen", "LC_ALL": "C.UTF-8",
                    "RAVELSTOCK_ROOT": root, "RAVELSTOCK_BUS": bus_recorder,
                    "QT_MESSAGE_PATTERN": "%{time boot} %{message}"})
        log_path = os.path.join(root, "recorder.log")
        log = open(log_path, "wb")
        t0 = time.monotonic()
        procs.append(subprocess.Popen([os.path.join(build, "Ravelstock")], cwd=root, env=env,
                                      stdin=subprocess.DEVNULL, stdout=log,
                                      stderr=subprocess.STDOUT))
        log.close()
        listening = value = None
        sock = None
        tid = 0
        while time.monotonic() - t0 < LIMIT_S and value is None:
            if procs[-1].poll() is not None:
                break
            try:
                if sock is None:
                    sock = socket.create_connection((recorder.LOOPBACK, MODBUS_PORT), 1)
                    listening = time.monotonic() - t0
                tid = (tid + 1) & 0xFFFF
                if has_value(read_input_registers(sock, tid, 2000, 2)):
                    value = time.monotonic() - t0
                    break
            except (OSError, ConnectionError):
                if sock:
                    sock.close()
                sock = None
            time.sleep(0.02)
        if sock:
            sock.close()
        view = splash = None
        while time.monotonic() - t0 < LIMIT_S and procs[-1].poll() is None:
            view, splash = first_view(log_path, t0)
            if view is not None:
                break
            time.sleep(0.05)
        screen = None
        if view is not None and value is not None:
            screen = max(view, value)
        return first_frame_s(frames, t0), listening, value, splash, view, screen
    finally:
        for p in reversed(procs):
            if p.poll() is None:
                p.terminate()
        for p in reversed(procs):
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        shutil.rmtree(root, ignore_errors=True)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT,
                                                                               "build-bench"))
    for f in ("Ravelstock", "tools/slotsim"):
        if not os.access(os.path.join(build, f), os.X_OK):
            print("startup_first_value: %s missing (build Ravelstock and slotsim)" % f,
                  file=sys.stderr)
            return 2
    recorder.enter_private_network()
    runs = int(os.environ.get("BENCH_RUNS", "5"))
    results = []
    fmt = lambda v: "none" if v is None else "%.2f s" % v  # noqa: E731
    for k in range(runs):
        r = one_run(build)
        results.append(r)
        print("run %d: first bus frame %s, Modbus TCP listening %s, first value on Modbus TCP %s, "
              "splash ended %s, first view %s, first value on the screen %s"
              % ((k + 1,) + tuple(fmt(v) for v in r)), flush=True)

    def med(i):
        got = [r[i] for r in results if r[i] is not None]
        return statistics.median(got) if got else None

    print("median of %d runs: first bus frame %s, Modbus TCP listening %s, first value %s, "
          "splash ended %s, first view %s, first value on the screen %s; load average %s"
          % ((runs,) + tuple(fmt(med(i)) for i in range(6))
             + (open("/proc/loadavg").read().split()[0],)))
    return 0


if __name__ == "__main__":
    sys.exit(main())

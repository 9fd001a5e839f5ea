#!/usr/bin/env python3
"""Runs one outside case against the real recorder.

    run_case.py CASE --recorder build/Ravelstock --slotsim build/tools/slotsim \
        --seed scripts/desktop-seed

Exit 0 when the case holds, 1 when it does not (each failed check printed),
77 when no private network can be made here. Every case prints its figures.
Bounds are generous on purpose: a loaded machine must not fail a case, a
recorder that is not bounded still does.
"""

import sys

sys.dont_write_bytecode = True  # nothing written into the source tree

import argparse  # noqa: E402
import ftplib
import os
import random
import resource
import select
import socket
import ssl
import struct
import subprocess
import threading
import time

import recorder
from peers import ModbusError, ModbusTcp, PcLink, bytes_item, password_registers
from recorder import LOOPBACK, Recorder, port_open, wait_for

FLOOD = 300
HONEST_SECONDS = 2.0  # an honest peer's answer comes within this
# Descriptors a Qt listener may hold beyond its cap while refusing a flood
# (its backlog of 50 and a batch of accepts); the flood itself is 300.
TRANSIENT_FDS = 128


class Checks:
    def __init__(self, name):
        self.name = name
        self.failures = []

    def figure(self, label, value):
        print("%s: %s = %s" % (self.name, label, value))

    def expect(self, condition, text):
        print("%s: %s %s" % (self.name, "ok  " if condition else "FAIL", text))
        if not condition:
            self.failures.append(text)


def raise_fd_limit(need):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < need:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(need, hard), hard))


CONNECTED_AT = {}  # socket -> monotonic time of its connect
# Attackers come from other addresses than the honest peers (127.0.0.1, .2),
# so that the rules per address are the ones met.
ATTACKER_BASE = 10
HONEST_SOURCE = "127.0.0.2"
# --long: the figures measured by hand (minutes); CI runs the short forms.
LONG = False


def attacker(n):
    return "127.0.%d.%d" % ((ATTACKER_BASE + n) // 250, (ATTACKER_BASE + n) % 250 + 1)


def open_flood(port, count, addresses=1):
    """Opens count connections as fast as they go, from that many attacker
    addresses in turn; the ones that connected."""
    socks = []
    for i in range(count):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.settimeout(2.0)
        try:
            s.bind((attacker(i % addresses), 0))
            s.connect((LOOPBACK, port))
        except OSError:
            s.close()
            continue
        CONNECTED_AT[s] = time.monotonic()
        socks.append(s)
    return socks


def lifetimes(socks, timeout):
    """Seconds from its connect until the peer closed each socket (None: open
    at the end of the time)."""
    closed = closing_times(socks, timeout)
    return [None if t is None else t - CONNECTED_AT[s] for s, t in zip(socks, closed)]


def closing_times(socks, timeout):
    """When (monotonic) the peer closed each socket; None: open at the end."""
    end = time.monotonic() + timeout
    times = {}
    open_ = list(socks)
    while open_ and time.monotonic() < end:
        still = []
        for s in open_:
            s.setblocking(False)
            try:
                while True:
                    data = s.recv(65536)
                    if not data:
                        break
            except BlockingIOError:
                still.append(s)
                continue
            except OSError:
                pass
            times[s] = time.monotonic()
        open_ = still
        if open_:
            time.sleep(0.1)
    return [times.get(s) for s in socks]


def count_closed(socks, timeout):
    """How many of the sockets the peer has closed by the end of the time."""
    return sum(1 for t in closing_times(socks, timeout) if t is not None)


def close_all(socks):
    for s in socks:
        s.close()


class Sampler(threading.Thread):
    """Samples descriptors and resident memory of the recorder until stopped."""

    def __init__(self, rec, period=0.2):
        super().__init__(daemon=True)
        self.rec = rec
        self.period = period
        self.fds = []
        self.rss = []
        self.halt = threading.Event()

    def run(self):
        while not self.halt.is_set() and self.rec.alive():
            try:
                self.fds.append(self.rec.fd_count())
                self.rss.append(self.rec.rss_kb())
            except OSError:
                pass
            self.halt.wait(self.period)

    def stop(self):
        self.halt.set()
        self.join()


class HonestMaster(threading.Thread):
    """Reads every period until stopped; the latencies and the first error."""

    def __init__(self, port, period=0.25):
        super().__init__(daemon=True)
        self.master = ModbusTcp(port, timeout=HONEST_SECONDS * 3)
        self.period = period
        self.latencies = []
        self.error = None
        self.halt = threading.Event()

    def run(self):
        while not self.halt.is_set():
            try:
                self.latencies.append(self.master.timed_read())
            except (OSError, ConnectionError) as e:
                self.error = e
                return
            self.halt.wait(self.period)

    def stop(self):
        self.halt.set()
        self.join()
        self.master.close()

    def summary(self):
        return "%d reads, slowest %.3f s%s" % (
            len(self.latencies), max(self.latencies or [0]),
            ", then %r" % self.error if self.error else "")


# ---- 1. flood

def flood_modbus(rec, c):
    honest = HonestMaster(rec.modbus_port)
    honest.start()
    base_fds = rec.fd_count()
    base_archive = rec.archive_bytes()
    sampler = Sampler(rec)
    sampler.start()
    began = time.monotonic()
    flood = open_flood(rec.modbus_port, FLOOD)
    c.figure("flood connections made", "%d in %.1f s" % (len(flood), time.monotonic() - began))
    # Refused ones go at once; the ones taken in after the idle time-out
    # (6 s here, longer than the flood takes to open on a loaded machine),
    # each counted from its own connect.
    lives = lifetimes(flood, rec.modbus_idle_s + 10)
    refused = [t for t in lives if t is not None and t < rec.modbus_idle_s - 0.5]
    idle = [t for t in lives if t is not None and t >= rec.modbus_idle_s - 0.5]
    c.figure("flood connections closed at once (beyond the cap)", len(refused))
    c.figure("idle flood connections closed after (s)",
             " ".join("%.1f" % t for t in sorted(idle)))
    c.expect(None not in lives, "every flood connection is closed in the end")
    c.expect(len(refused) >= len(flood) - rec.modbus_max_clients,
             "the connections beyond the cap of %d are closed at once" % rec.modbus_max_clients)
    c.expect(1 <= len(idle) <= rec.modbus_max_clients,
             "the idle connections taken in are closed after the idle time-out")
    time.sleep(0.5)
    honest.stop()
    c.figure("honest master during the flood", honest.summary())
    c.expect(honest.error is None and len(honest.latencies) > 10
             and max(honest.latencies) < HONEST_SECONDS,
             "the honest master (never idle) is served all along, each read within 2 s")
    close_all(flood)
    late = ModbusTcp(rec.modbus_port, timeout=HONEST_SECONDS * 3)
    c.expect(late.timed_read() < HONEST_SECONDS, "a master arriving after the flood is served")
    late.close()
    sampler.stop()
    top = max(sampler.fds)
    c.figure("recorder descriptors", "before %d, highest %d" % (base_fds, top))
    c.expect(top <= base_fds + rec.modbus_max_clients + 16,
             "descriptors stay within the client cap (%d)" % rec.modbus_max_clients)
    lines = rec.output_lines("limit of")
    c.figure("'limit of' lines on the debug output", lines)
    c.expect(lines <= 3, "the cap is logged once per burst, not per refused accept")
    c.expect(rec.output_lines("accept() error") <= 1, "no accept() error per connection")
    after_flood(rec, c, base_archive)


def after_flood(rec, c, base_archive):
    """The archive still grows; the event log has no line per connection."""
    wait_for(lambda: rec.archive_bytes() > base_archive, 5)
    grown = rec.archive_bytes() - base_archive
    c.figure("hour files grew by (bytes)", grown)
    c.expect(grown > 0, "the recorder keeps archiving")
    time.sleep(1.5)  # the event log is appended once a second
    entries = len(rec.log_entries())
    c.figure("event log entries", entries)
    c.expect(entries < 50, "the event log has no line per connection")


def flood_descriptors(rec, c):
    """The client cap set as high as it goes and few descriptors: the flood
    meets the process's own limit instead of the cap."""
    honest = HonestMaster(rec.modbus_port)
    honest.start()
    base_archive = rec.archive_bytes()
    # From many addresses: one address holds only a few places.
    flood = open_flood(rec.modbus_port, FLOOD, addresses=100)
    c.figure("flood connections made", len(flood))
    time.sleep(1.0)
    c.figure("recorder descriptors at the height of the flood (limit %d)" % rec.max_files,
             rec.fd_count())
    closed = count_closed(flood, rec.modbus_idle_s + 10)
    c.figure("flood connections closed by the recorder", closed)
    c.expect(closed == len(flood), "every idle flood connection is closed in the end")
    honest.stop()
    c.figure("honest master during the flood", honest.summary())
    c.expect(honest.error is None and max(honest.latencies) < HONEST_SECONDS,
             "the honest master is served all along, each read within 2 s")
    close_all(flood)
    late = ModbusTcp(rec.modbus_port, timeout=HONEST_SECONDS * 3)
    c.expect(late.timed_read() < HONEST_SECONDS, "a master arriving after the flood is served")
    late.close()
    lines = rec.output_lines("accept() error") + rec.output_lines("descriptors left")
    c.figure("accept failure lines on the debug output", lines)
    c.expect(lines <= 10, "running out of descriptors is logged once per burst")
    after_flood(rec, c, base_archive)
    failed = rec.log_count("Ошибка записи архива")
    c.figure("archive write failures in ./Log.txt", failed)
    c.expect(failed == 0, "no archive record is lost to the flood")


def ftp_client(timeout=HONEST_SECONDS * 3):
    """A client over explicit TLS (the recorder takes logins only so); the
    device's certificate is its own, so it is not verified here."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    ftp = ftplib.FTP_TLS(context=context)
    ftp.connect(LOOPBACK, Recorder.FTP_PORT, timeout=timeout)
    ftp.auth()
    return ftp


def ftp_login(rec):
    ftp = ftp_client()
    ftp.login(rec.ftp_user, rec.ftp_password)
    ftp.prot_p()
    return ftp


def timed(call):
    start = time.monotonic()
    call()
    return time.monotonic() - start


def flood_ftp(rec, c):
    honest = ftp_login(rec)
    base_fds = rec.fd_count()
    base_archive = rec.archive_bytes()
    sampler = Sampler(rec)
    sampler.start()
    flood = open_flood(Recorder.FTP_PORT, FLOOD)
    c.figure("flood connections made", len(flood))
    slowest = 0.0
    for _ in range(8):
        slowest = max(slowest, timed(honest.pwd), timed(lambda: honest.nlst("/")))
        time.sleep(0.25)
    c.figure("honest PWD/NLST slowest (s)", "%.3f" % slowest)
    c.expect(slowest < HONEST_SECONDS, "the logged-in client is answered within 2 s")
    # A connection beyond the cap gets 421 and is closed at once.
    closed = count_closed(flood, 5)
    c.figure("flood connections closed within 5 s", closed)
    c.expect(closed >= len(flood) - 20,
             "the connections beyond the cap are closed at once")
    sampler.stop()
    top = max(sampler.fds)
    c.figure("recorder descriptors", "before %d, highest %d" % (base_fds, top))
    # Refused sockets wait for the event loop to be closed: the listener's
    # backlog and one batch of accepts may be open at once, never the flood.
    c.expect(top <= base_fds + TRANSIENT_FDS, "descriptors stay bounded, not one per connection")
    close_all(flood)
    c.expect(wait_for(lambda: rec.fd_count() <= base_fds + 4, 10),
             "descriptors come back when the flood goes")
    late = ftp_login(rec)
    c.expect(timed(late.pwd) < HONEST_SECONDS, "a client arriving after the flood is served")
    late.quit()
    honest.quit()
    after_flood(rec, c, base_archive)
    lines = len([l for l in rec.recorder_output().splitlines() if "FTP" in l or "ftp" in l])
    c.figure("FTP lines on the debug output", lines)
    c.expect(lines < 50, "the debug output has no line per refused connection")


def honest_pc():
    pc = PcLink(Recorder.PC_PORT, timeout=10.0)
    pc.handshake()
    return pc


def flood_pclink(rec, c):
    pc = honest_pc()
    c.expect(pc.wait_values(10.0) is not None, "the honest PC gets \"Values\"")
    base_fds = rec.fd_count()
    base_archive = rec.archive_bytes()
    sampler = Sampler(rec)
    sampler.start()
    flood = open_flood(Recorder.PC_PORT, FLOOD)
    c.figure("flood connections made", len(flood))
    gaps = []
    for _ in range(6):
        pc.buffer = b""
        gaps.append(pc.wait_values(10.0))
    c.figure("honest PC: seconds to each next \"Values\"",
             " ".join("%.2f" % g if g is not None else "none" for g in gaps))
    c.expect(all(g is not None and g < HONEST_SECONDS for g in gaps),
             "the honest PC keeps getting \"Values\" during the flood")
    # One PC at a time: newcomers get "Connect_to " and are closed; a few
    # are given a while to take that answer.
    closed = count_closed(flood, 15)
    c.figure("flood connections closed within 15 s", closed)
    c.expect(closed == len(flood), "every refused connection is closed")
    sampler.stop()
    top = max(sampler.fds)
    c.figure("recorder descriptors", "before %d, highest %d" % (base_fds, top))
    c.expect(top <= base_fds + TRANSIENT_FDS, "descriptors stay bounded, not one per connection")
    close_all(flood)
    pc.buffer = b""
    c.expect(pc.wait_values(5.0) is not None, "the honest PC is still served after the flood")
    pc.close()
    # Without a connected PC, a newcomer takes over from one still in its
    # handshake: an idle flood holds at most one connection.
    c.expect(wait_for(lambda: rec.fd_count() <= base_fds - 1, 10), "the honest PC is gone")
    flood = open_flood(Recorder.PC_PORT, 50)
    closed = count_closed(flood, 10)
    c.figure("idle handshakes closed within 10 s (of %d)" % len(flood), closed)
    c.expect(closed >= len(flood) - 1, "each idle handshake gives way to the next newcomer")
    close_all(flood)
    after_flood(rec, c, base_archive)
    lines = rec.output_lines("PC link")
    c.figure("PC link lines on the debug output", lines)
    c.expect(lines < 50, "the debug output has no line per refused connection")


class Reconnector(threading.Thread):
    """Connects to the PC link from one address, drops the connection after
    20 ms and connects again, until stopped (bounded by a deadline)."""

    def __init__(self, source, seconds):
        super().__init__(daemon=True)
        self.source = source
        self.seconds = seconds
        self.stopped = threading.Event()
        self.connects = 0

    def run(self):
        end = time.monotonic() + self.seconds
        while not self.stopped.is_set() and time.monotonic() < end:
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            try:
                s.bind((self.source, 0))
                s.settimeout(1.0)
                s.connect((LOOPBACK, Recorder.PC_PORT))
                self.connects += 1
            except OSError:
                pass
            self.stopped.wait(0.02)
            s.close()


def handshakes_beside(attackers, tries, ack_pace=0.0):
    """A real PC on its own address tries its handshake while the attackers
    reconnect; the attackers' connects and the seconds each finished
    handshake took."""
    for a in attackers:
        a.start()
    time.sleep(0.5)
    took = []
    for _ in range(tries):
        start = time.monotonic()
        try:
            pc = PcLink(Recorder.PC_PORT, timeout=10.0, source=HONEST_SOURCE)
            pc.handshake(timeout=10.0, ack_pace=ack_pace)
            took.append(time.monotonic() - start)
            pc.close()
        except (OSError, ConnectionError) as e:
            print("try failed after %.2f s: %r" % (time.monotonic() - start, e))
        time.sleep(1.2)  # the place again for this address only after a second
    for a in attackers:
        a.stopped.set()
    for a in attackers:
        a.join()
    return sum(a.connects for a in attackers), took


def takeover_pclink(rec, c):
    # Peers on the recorder's own network reconnecting without pause, each
    # taking the place of whoever is in the handshake.
    tries = 10
    connects, took = handshakes_beside(
        [Reconnector("127.0.0.%d" % (10 + i), 60) for i in range(4)], tries)
    c.figure("attacker connects", connects)
    c.figure("real PC handshakes finished (of %d)" % tries, len(took))
    c.expect(connects > 100, "the attackers kept reconnecting")
    c.expect(len(took) >= tries // 2, "a real PC on another address finishes its handshake")
    pc = honest_pc()
    c.expect(pc.wait_values(10.0) is not None, "a PC after the attack gets \"Values\"")
    pc.close()


def slow_pc_beside_reconnects(rec, c):
    # A PC taking 10 ms per acknowledgement (about 1.6 s for the handshake)
    # while one other address reconnects every 20 ms.
    tries = 12 if LONG else 4
    connects, took = handshakes_beside([Reconnector("127.0.0.10", 120)], tries, ack_pace=0.01)
    c.figure("reconnects of the other address", connects)
    c.figure("slow PC handshakes finished (of %d)" % tries, len(took))
    c.figure("slow PC handshake took (s)", " ".join("%.2f" % t for t in took))
    c.expect(connects > 100, "the other address kept reconnecting")
    c.expect(len(took) == tries, "the slow PC finishes every handshake")


def crowd_pclink(rec, c):
    # 60 addresses reconnecting every 20 ms, each taking the place whenever
    # it may; a real PC on another address still gets through.
    tries = 7
    connects, took = handshakes_beside([Reconnector(attacker(i), 60) for i in range(60)], tries)
    c.figure("crowd connects", connects)
    c.figure("real PC handshakes finished (of %d)" % tries, len(took))
    c.figure("real PC handshake took (s)", " ".join("%.2f" % t for t in took))
    c.expect(len(took) >= tries - 1, "a real PC finishes its handshake beside the crowd")


DISCOVERY_OWN = "127.77.0.1"
ASK = b"Ask Ravelstock IP"


def discovery_eth0():
    """The interface discovery answers for, "eth0": a veth pair named so in the
    case's own namespace, with an address of the loopback range."""
    for command in (["ip", "link", "add", "eth0", "type", "veth", "peer", "name", "eth0p"],
                    ["ip", "addr", "add", DISCOVERY_OWN + "/24", "dev", "eth0"],
                    ["ip", "link", "set", "eth0", "up"], ["ip", "link", "set", "eth0p", "up"]):
        if subprocess.run(command, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode != 0:
            print("discovery: no interface \"eth0\" may be made here; case skipped")
            sys.exit(recorder.SKIP)
    time.sleep(1.2)  # the recorder looks its interfaces up once a second
    return DISCOVERY_OWN


def honest_discovery(timeout):
    """An honest PC's sockets: one that hears the answers on 1001 (waiting up
    to timeout for each) and one that asks from a port of its own."""
    hear = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    hear.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    hear.bind((HONEST_SOURCE, 1001))
    hear.settimeout(timeout)
    ask = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    ask.bind((HONEST_SOURCE, 0))
    return hear, ask


def answers_heard(hear, quiet=1.0):
    """The answers hear takes until none has come for quiet seconds."""
    answers = 0
    hear.settimeout(quiet)
    try:
        while True:
            hear.recvfrom(256)
            answers += 1
    except socket.timeout:
        return answers


def discovery_datagrams(rec, c):
    own = discovery_eth0()

    # An honest PC asks from its own port and hears on 1001.
    hear, ask = honest_discovery(3.0)
    ask.sendto(b"Ask Ravelstock IP", (LOOPBACK, 1001))
    try:
        answer = hear.recvfrom(256)[0]
    except socket.timeout:
        answer = None
    c.figure("answer to the PC's request", answer)
    c.expect(answer is not None and answer.endswith(own.encode()),
             "the PC's request is answered with the address of \"eth0\"")

    # Datagrams with a forged sender: the recorder's own address at port
    # 1001, which an answer would reach again, for ever.
    raw = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_UDP)
    raw.setsockopt(socket.IPPROTO_IP, socket.IP_HDRINCL, 1)

    def forged(payload):
        udp = struct.pack("!HHHH", 1001, 1001, 8 + len(payload), 0) + payload
        head = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), 1, 0, 64, 17, 0,
                           socket.inet_aton(own), socket.inet_aton(LOOPBACK))
        raw.sendto(head + udp, (LOOPBACK, 0))

    forged(b"hello")
    forged(b"Ask Ravelstock IP")
    window = 30.0 if LONG else 6.0
    base_cpu = rec.cpu_seconds()
    base_archive = rec.archive_bytes()
    time.sleep(window)
    cpu = (rec.cpu_seconds() - base_cpu) / window * 100
    grown = rec.archive_bytes() - base_archive
    c.figure("recorder CPU after the forged datagrams (%% of a core, %.0f s)" % window,
             "%.0f" % cpu)
    c.figure("archive growth meanwhile (bytes)", grown)
    c.expect(cpu < 50, "no datagram loop takes the recorder's time")
    c.expect(grown > 0, "the recorder keeps archiving")
    pc = honest_pc()
    c.expect(pc.wait_values(10.0) is not None, "a PC gets through its handshake meanwhile")
    pc.close()

    # A datagram is a request whole or not at all: the request and zeros up
    # to 64 bytes is one, the same with four more bytes (68 in all) is not.
    ask.sendto(ASK + b"\0" * 47 + b"WXYZ", (LOOPBACK, 1001))
    ask.sendto(ASK + b"\0" * 47, (LOOPBACK, 1001))
    answers = answers_heard(hear)
    c.figure("answers to a request of 64 bytes and one of 68", answers)
    c.expect(answers == 1, "only the datagram of 64 bytes is a request")

    # Bounded answers: 20 requests at once from one address, 4 answered.
    for _ in range(20):
        ask.sendto(b"Ask Ravelstock IP", (LOOPBACK, 1001))
    answers = answers_heard(hear)
    c.figure("answers to 20 requests from one address", answers)
    c.expect(1 <= answers <= 8, "answers to one address are bounded")
    for s in (hear, ask, raw):
        s.close()


def discovery_hearer(address):
    """A socket on address that hears the answers (sent to port 1001)."""
    hear = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    hear.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    hear.bind((address, 1001))
    hear.setblocking(False)
    return hear


class DiscoveryCrowd(threading.Thread):
    """Addresses each asking "Ask Ravelstock IP" rate times a second (spread
    evenly over the second) from a port of their own; the times their
    answers arrived, per address."""

    def __init__(self, addresses, rate, seconds):
        super().__init__(daemon=True)
        self.addresses = addresses
        self.rate = rate
        self.seconds = seconds
        self.asks = {}
        self.hears = {}
        for a in addresses:
            ask = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            ask.bind((a, 0))
            self.asks[a] = ask
            self.hears[a] = discovery_hearer(a)
        self.answers = {a: [] for a in addresses}
        self.sent = 0
        self.halt = threading.Event()

    def drain(self, timeout):
        readable = select.select(list(self.hears.values()), [], [], timeout)[0]
        now = time.monotonic()
        for a, hear in self.hears.items():
            if hear not in readable:
                continue
            try:
                while True:
                    hear.recvfrom(256)
                    self.answers[a].append(now)
            except BlockingIOError:
                pass

    def run(self):
        step = 1.0 / (self.rate * len(self.addresses))
        start = time.monotonic()
        n = 0
        while not self.halt.is_set() and time.monotonic() - start < self.seconds:
            a = self.addresses[n % len(self.addresses)]
            self.asks[a].sendto(ASK, (LOOPBACK, 1001))
            self.sent += 1
            n += 1
            self.drain(max(0.0, start + n * step - time.monotonic()))
        self.drain(0.2)

    def stop(self):
        self.halt.set()
        self.join()
        for s in list(self.asks.values()) + list(self.hears.values()):
            s.close()


class ValuesCounter(threading.Thread):
    """Counts the "Values" messages a connected PC receives until stopped."""

    def __init__(self, pc):
        super().__init__(daemon=True)
        self.pc = pc
        self.received = b""
        self.halt = threading.Event()

    def run(self):
        self.pc.sock.settimeout(0.2)
        while not self.halt.is_set():
            try:
                chunk = self.pc.sock.recv(65536)
            except socket.timeout:
                continue
            if not chunk:
                return
            self.received += chunk

    def stop(self):
        self.halt.set()
        self.join()
        return self.received.count(bytes_item(b"Values\0"))


def most_within(times, span):
    """The most of the times that fall within span seconds."""
    times = sorted(times)
    most, first = 0, 0
    for last in range(len(times)):
        while times[last] - times[first] >= span:
            first += 1
        most = max(most, last - first + 1)
    return most


def discovery_crowd(rec, c):
    """16 addresses asking 5 times a second each (80 datagrams a second) while
    a real PC asks 10 times, once a second: every ask is answered within 1 s,
    the answers stay within 4 a second per address and 32 in all, and the
    recorder keeps its 2 records a second."""
    own = discovery_eth0()
    pc = honest_pc()
    values = ValuesCounter(pc)
    values.start()
    crowd = DiscoveryCrowd([attacker(i) for i in range(16)], 5, 60)
    crowd.start()
    began = time.monotonic()
    time.sleep(1.5)  # the crowd at its pace first
    hear = discovery_hearer(HONEST_SOURCE)
    ask = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    ask.bind((HONEST_SOURCE, 0))
    tries = 10
    waits, to_pc = [], []
    for _ in range(tries):
        try:
            while True:
                hear.recvfrom(256)  # a late answer to an earlier ask
                to_pc.append(time.monotonic())
        except BlockingIOError:
            pass
        asked = time.monotonic()
        ask.sendto(ASK, (LOOPBACK, 1001))
        waited = None
        while waited is None and time.monotonic() - asked < 1.0:
            if not select.select([hear], [], [], max(0.0, asked + 1.0 - time.monotonic()))[0]:
                break
            answer = hear.recvfrom(256)[0]
            to_pc.append(time.monotonic())
            if answer.endswith(own.encode()):
                waited = time.monotonic() - asked
        waits.append(waited)
        time.sleep(max(0.0, asked + 1.0 - time.monotonic()))
    crowd.stop()
    took = time.monotonic() - began
    records = values.stop()
    pc.close()
    for s in (hear, ask):
        s.close()
    answered = [w for w in waits if w is not None]
    c.figure("crowd datagrams sent (a second)", "%d (%.0f)" % (crowd.sent, crowd.sent / took))
    c.figure("PC asks answered within 1 s (of %d)" % tries, len(answered))
    c.figure("PC: seconds to each answer",
             " ".join("%.3f" % w if w is not None else "none" for w in waits))
    c.expect(len(answered) == tries, "the PC is answered every time within 1 s beside the crowd")
    # 4 and 32 a second are the bounds. Answers sent a second apart may
    # arrive a little less apart, so they are counted over 0.9 s.
    per_address = max([most_within(t, 0.9) for t in crowd.answers.values()]
                      + [most_within(to_pc, 0.9)])
    everything = [t for ts in crowd.answers.values() for t in ts] + to_pc
    in_all = most_within(everything, 0.9)
    c.figure("crowd answers", sum(len(t) for t in crowd.answers.values()))
    c.figure("most answers to one address within 0.9 s", per_address)
    c.figure("most answers in all within 0.9 s", in_all)
    c.expect(per_address <= 5, "answers to one address stay bounded (4 a second)")
    c.expect(in_all <= 36, "answers in all stay bounded (32 a second)")
    c.figure("\"Values\" records to the PC meanwhile (a second)",
             "%d (%.2f)" % (records, records / took))
    c.expect(records >= 1.6 * took, "the recorder archives 2 records a second meanwhile")


# ---- 2. slow PC

def slow_pc(rec, c):
    stalled = PcLink(Recorder.PC_PORT, timeout=10.0, rcvbuf=4096)
    stalled.handshake()
    base_rss = rec.rss_kb()
    sampler = Sampler(rec, 0.25)
    sampler.start()
    # From here on it never reads: it asks for the slot types again and
    # again, and every answer stays with the recorder.
    request = bytes_item(b"SlotTypes") * 256
    stalled.sock.settimeout(0.5)
    sent = 0
    closed_after = None
    start = time.monotonic()
    while time.monotonic() - start < 40:
        try:
            sent += stalled.sock.send(request)
        except socket.timeout:
            # The recorder no longer takes requests: it is not read either.
            if closed_after is None and not rec.alive():
                break
            continue
        except OSError:
            closed_after = time.monotonic() - start
            break
    sampler.stop()
    stalled.close()
    c.figure("request bytes the stalled PC got in", sent)
    c.figure("stalled PC closed after (s)",
             "%.1f" % closed_after if closed_after is not None else "not closed in 40 s")
    c.expect(closed_after is not None, "the stalled PC is closed")
    grown = max(sampler.rss) - base_rss
    c.figure("resident memory (kB)", "before %d, highest %d, grew %d"
             % (base_rss, max(sampler.rss), grown))
    # AddressSanitizer keeps freed memory in quarantine (256 MB by default), so
    # there resident memory follows the traffic, not what is kept.
    bound_mb = 128 if "ASAN_OPTIONS" in os.environ else 32
    c.expect(grown < bound_mb * 1024,
             "resident memory stays bounded (grew under %d MB)" % bound_mb)
    c.expect(rec.alive(), "the recorder is still running")
    pc = honest_pc()
    waited = pc.wait_values(10.0)
    c.figure("second PC: first \"Values\" after (s)",
             "%.2f" % waited if waited is not None else "none")
    c.expect(waited is not None, "a second, honest PC gets its \"Values\" (within 10 s)")
    pc.close()


# ---- 3. slow Modbus master

def slow_modbus(rec, c):
    honest = ModbusTcp(rec.modbus_port, timeout=HONEST_SECONDS * 3)
    base = honest.timed_read()
    slow = ModbusTcp(rec.modbus_port, timeout=0.5, rcvbuf=4096)
    result = {"closed_after": None, "sent": 0}

    def never_read():
        # 125 registers a request; the answers are never read.
        pdu = bytes([4, 0, 0, 0, 125])
        start = time.monotonic()
        while time.monotonic() - start < 20:
            try:
                slow.sock.sendall(slow.frame(pdu))
                result["sent"] += 1
            except socket.timeout:
                continue
            except OSError:
                result["closed_after"] = time.monotonic() - start
                return

    worker = threading.Thread(target=never_read, daemon=True)
    worker.start()
    latencies = []
    until = time.monotonic() + 5
    while worker.is_alive() or time.monotonic() < until:
        latencies.append(honest.timed_read())
        time.sleep(0.05)
    worker.join()
    slow.close()
    c.figure("requests the slow master sent", result["sent"])
    c.figure("slow master dropped after (s)", "%.2f" % result["closed_after"]
             if result["closed_after"] is not None else "not dropped in 20 s")
    c.expect(result["closed_after"] is not None, "the master that never reads is dropped")
    slowest = max(latencies) if latencies else None
    c.figure("honest reads", "%d, first %.3f s, slowest %.3f s"
             % (len(latencies), base, slowest or 0))
    c.expect(slowest is not None and slowest < HONEST_SECONDS,
             "the second master keeps its latency (every read within 2 s)")
    c.expect(honest.timed_read() < HONEST_SECONDS, "the second master is still served")
    honest.close()
    lines = rec.output_lines("rc -1") + rec.output_lines("not sent")
    c.figure("failed-send lines on the debug output", lines)
    c.expect(lines <= 5, "the failed sends are not logged per request")


# ---- 4. back-off per address

WINDOW = 20.0  # seconds of guessing
GUESSERS = 32  # parallel fresh connections, as a password guesser would


def guess_in_parallel(rec, c, what, attempt, log_text):
    """GUESSERS threads, each opening a fresh connection per wrong password;
    then the verdict on the hold and on the lines in ./Log.txt."""
    answers = []
    connections = [0]
    lock = threading.Lock()
    begin = time.monotonic()
    end = begin + WINDOW

    def guesser(n):
        k = 0
        while time.monotonic() < end:
            k += 1
            with lock:
                connections[0] += 1
            try:
                if attempt("%04d" % (n * 100 + k), end):
                    with lock:
                        answers.append(time.monotonic())
            except (OSError, EOFError, ftplib.Error, ssl.SSLError):
                time.sleep(0.05)

    threads = [threading.Thread(target=guesser, args=(n,), daemon=True)
               for n in range(GUESSERS)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(WINDOW + 15)
    c.figure(what + ": fresh connections", connections[0])
    c.figure(what + ": wrong passwords answered in %.0f s" % WINDOW, len(answers))
    buckets = [0] * int(WINDOW + 1)
    for t in answers:
        buckets[min(len(buckets) - 1, int(t - begin))] += 1
    c.figure(what + ": answers in each second", " ".join(str(b) for b in buckets))
    c.expect(len(answers) <= 15, "wrong %s passwords from one address are held across fresh"
             " connections (at most 15 answered in 20 s to %d guessers)" % (what, GUESSERS))
    time.sleep(1.5)  # the event log is appended once a second
    lines = rec.log_count(log_text)
    c.figure(what + ": wrong-password lines in ./Log.txt", lines)
    c.expect(1 <= lines <= 2, "the burst of wrong %s passwords is logged once" % what)


def backoff_ftp(rec, c):
    def attempt(password, end):
        ftp = ftp_client(timeout=max(0.5, end - time.monotonic()))
        try:
            ftp.sendcmd("USER " + rec.ftp_user)
            try:
                ftp.sendcmd("PASS " + password)
            except ftplib.error_perm as e:
                return str(e).startswith("530")
            return False
        finally:
            ftp.close()

    # Every line about a password counts, whatever its wording.
    guess_in_parallel(rec, c, "FTP", attempt, "парол")


def backoff_modbus(rec, c):
    def attempt(password, end):
        m = ModbusTcp(rec.modbus_port, timeout=max(0.5, end - time.monotonic()))
        try:
            # A write that is answered has its password judged; a held
            # address is not served at all.
            m.write_registers(300, password_registers(password))
            # A right password answers the read behind it at once, a wrong
            # one holds it: a guesser need not wait longer to know.
            m.sock.settimeout(1.0)
            try:
                m.read_input(300, 1)
            except OSError:
                pass
            return True
        finally:
            m.close()

    guess_in_parallel(rec, c, "\"accessPass\"", attempt, "парол")


# ---- 5. few connections that shut honest peers out

def modbus_try(port, timeout=3.0, settle=0.0):
    """One try of a master from its own address: a fresh connection and one
    read, settle seconds after connecting; True when answered."""
    start = time.monotonic()
    try:
        m = ModbusTcp(port, timeout=timeout, source=HONEST_SOURCE)
    except OSError as e:
        print("modbus try: no connection after %.2f s: %r" % (time.monotonic() - start, e))
        return False
    try:
        time.sleep(settle)
        m.read_input(6, 1)
        return True
    except (OSError, ConnectionError) as e:
        print("modbus try: no answer after %.2f s: %r" % (time.monotonic() - start, e))
        return False
    finally:
        m.close()


class Trickler(threading.Thread):
    """One attacker address: a connection that gets one byte of a request
    every pace seconds and never a whole request; connects again when closed."""

    REQUEST = bytes.fromhex("000100000006010400060001")

    def __init__(self, port, source, pace, end):
        super().__init__(daemon=True)
        self.port, self.source, self.pace, self.end = port, source, pace, end
        self.connects = 0
        self.rnd = random.Random(source)

    def run(self):
        s, sent = None, 0
        while time.monotonic() < self.end:
            if s is None:
                s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                s.settimeout(2.0)
                try:
                    s.bind((self.source, 0))
                    s.connect((LOOPBACK, self.port))
                except OSError:
                    s.close()
                    s = None
                    time.sleep(0.5)
                    continue
                self.connects += 1
                sent = 0
            try:
                if sent < len(self.REQUEST) - 1:
                    s.send(self.REQUEST[sent:sent + 1])
                    sent += 1
                else:
                    s.send(b"")
                s.setblocking(False)
                try:
                    if s.recv(64) == b"":
                        raise ConnectionError("closed")
                except BlockingIOError:
                    pass
                s.settimeout(2.0)
            except OSError:
                s.close()
                s = None
                continue
            time.sleep(min(self.rnd.uniform(*self.pace), max(0.0, self.end - time.monotonic())))
        if s is not None:
            s.close()


def trickle_modbus(rec, c):
    """40 addresses trickling partial requests (each byte 20-60 s apart by
    hand, 2-6 s in CI, then 0.2-0.6 s, so that closed ones come back soon),
    then 1100 (CI: 300) idle connections from one address: a master from
    another address, on a fresh connection for each read (every 10 s and
    every 0.3 s by hand, every 0.3 s in CI), is answered all along."""
    # (seconds, a trickler's pace, the master's period); a master back
    # sooner than 10 s never counts as away.
    if LONG:
        phases = ((150, (20.0, 60.0), 10.0), (60, (20.0, 60.0), 0.3), (60, (0.2, 0.6), 0.3))
    else:
        phases = ((30, (2.0, 6.0), 0.3), (15, (0.2, 0.6), 0.3))
    all_answered = True
    for seconds, pace, period in phases:
        end = time.monotonic() + seconds
        tricklers = [Trickler(rec.modbus_port, attacker(n), pace, end) for n in range(40)]
        for t in tricklers:
            t.start()
        time.sleep(2.0)  # all 40 connected and trickling
        tries = answered = 0
        while time.monotonic() < end:
            tries += 1
            # A read sent a moment after the connect: a trickler coming back
            # meanwhile must not take this place.
            answered += 1 if modbus_try(rec.modbus_port, settle=0.1) else 0
            time.sleep(period)
        for t in tricklers:
            t.join(10)
        what = "trickle %g-%g s, a read every %g s" % (pace[0], pace[1], period)
        c.figure(what + ": honest answers out of tries", "%d of %d" % (answered, tries))
        c.figure(what + ": attacker connections made", sum(t.connects for t in tricklers))
        all_answered = all_answered and tries > 0 and answered == tries
    c.expect(all_answered,
             "a master sending whole requests is answered while 40 addresses trickle")

    count = 1100 if LONG else 300
    raise_fd_limit(count + 200)
    idle = open_flood(rec.modbus_port, count, addresses=1)
    c.figure("one address: idle connections opened", len(idle))
    tries = answered = 0
    for _ in range(10 if LONG else 5):
        tries += 1
        answered += 1 if modbus_try(rec.modbus_port) else 0
        time.sleep(0.5)
    open_ = len(idle) - count_closed(idle, 3)
    c.figure("one address: honest answers out of tries", "%d of %d" % (answered, tries))
    c.figure("one address: its connections still open", open_)
    c.expect(answered == tries, "a master is answered while one address holds many connections")
    c.expect(open_ <= 8, "one address holds only a few places")
    close_all(idle)


def ftp_session(rec, work, timeout=5.0, source=HONEST_SOURCE):
    """Greeting, AUTH TLS and login on a fresh connection from its own
    address, then work(ftp) and QUIT; work's result, or None on a failure."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    ftp = ftplib.FTP_TLS(context=context)
    start = time.monotonic()
    step = "connect"
    try:
        ftp.connect(LOOPBACK, Recorder.FTP_PORT, timeout=timeout, source_address=(source, 0))
        step = "AUTH TLS"
        ftp.auth()
        step = "login"
        ftp.login(rec.ftp_user, rec.ftp_password)
        step = "work"
        result = work(ftp)
        ftp.quit()
        return result
    except (OSError, EOFError, ftplib.Error, ssl.SSLError) as e:
        print("ftp session from %s: failed at %s after %.2f s: %r"
              % (source, step, time.monotonic() - start, e))
        return None
    finally:
        ftp.close()


def ftp_try(rec, timeout=5.0, source=HONEST_SOURCE):
    """Greeting, login and PWD on a fresh connection from its own address."""
    return ftp_session(rec, lambda ftp: ftp.pwd(), timeout, source) is not None


def ftp_idlers(rec, c):
    """16 addresses that never log in and send NOOP (answered 530) every 60 s
    by hand, every 5 s in CI, connecting again when closed; a client with the
    account gets in every time."""
    seconds = 330 if LONG else 40
    noop_every = 60.0 if LONG else 5.0
    period = 15.0 if LONG else 3.0
    end = time.monotonic() + seconds
    connects = [0]

    def idler(n):
        sock = None
        while time.monotonic() < end:
            try:
                if sock is None:
                    sock = socket.create_connection((LOOPBACK, Recorder.FTP_PORT), 2.0,
                                                    source_address=(attacker(n), 0))
                    connects[0] += 1
                sock.sendall(b"NOOP\r\n")
                sock.settimeout(2.0)
                if not sock.recv(4096):
                    raise ConnectionError("closed")
            except OSError:
                if sock is not None:
                    sock.close()
                sock = None
                time.sleep(0.5)
                continue
            time.sleep(min(noop_every, max(0.0, end - time.monotonic())))
        if sock is not None:
            sock.close()

    threads = [threading.Thread(target=idler, args=(n,), daemon=True) for n in range(16)]
    for t in threads:
        t.start()
    time.sleep(2.0)
    tries = answered = 0
    while time.monotonic() < end:
        tries += 1
        answered += 1 if ftp_try(rec) else 0
        time.sleep(period)
    for t in threads:
        t.join(10)
    c.figure("idlers: honest logins out of tries in %d s" % seconds, "%d of %d" % (answered, tries))
    c.figure("idlers: attacker connections made", connects[0])
    c.expect(tries > 0 and answered == tries,
             "a client with the account gets in while 16 addresses never log in")


def fetch_listed(ftp):
    """NLST of "/", then SIZE and RETR of every file as NLST named it (blank
    and all); the files fetched, or None when one came short."""
    ftp.prot_p()
    fetched = 0
    for name in ftp.nlst("/"):
        if name.strip() in (".", ".."):
            continue
        try:
            size = ftp.size("/" + name)
        except ftplib.error_perm:
            continue  # a folder
        got = []
        ftp.retrbinary("RETR /" + name, got.append)
        if sum(len(b) for b in got) < size:
            return None
        fetched += 1
    return fetched


def ftp_crowd_login(rec, source, logins, timeout=30):
    """One of a crowd of clients with the account, from its address, logged in
    over TLS with protected data; logins lets them log in one at a time (only
    4 places are for clients not logged in yet)."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    ftp = ftplib.FTP_TLS(context=context)
    try:
        with logins:
            ftp.connect(LOOPBACK, Recorder.FTP_PORT, timeout=timeout, source_address=(source, 0))
            ftp.auth()
            ftp.login(rec.ftp_user, rec.ftp_password)
        ftp.prot_p()
    except BaseException:
        ftp.close()
        raise
    return ftp


def ftp_passive_hangers(rec, c):
    """16 logged-in clients (4 addresses x 4) that send PASV and LIST and never
    open the data port, as behind a firewall that drops it, again after each
    answer: each LIST ends with 425 within tens of seconds, and a client with
    the account gets in, lists and fetches meanwhile (every 3 s for 20 s; by
    hand for 120 s)."""
    hangers = 16
    seconds = 120 if LONG else 20
    ready = threading.Barrier(hangers + 1, timeout=60)
    outcomes = []
    lock = threading.Lock()
    # One login at a time: only 4 places are for clients not logged in yet.
    logins = threading.Lock()
    end = [None]

    def hanger(n):
        ftp = None
        logged_in = False
        try:
            ftp = ftp_crowd_login(rec, attacker(n % 4), logins)
            logged_in = True
        except (OSError, EOFError, ftplib.Error, ssl.SSLError):
            with lock:
                outcomes.append("no login")
        try:
            ready.wait()
        except threading.BrokenBarrierError:
            pass
        while logged_in:
            sent = time.monotonic()
            try:
                ftp.sendcmd("PASV")  # the port is never opened
                ftp.putcmd("LIST")
                ftp.sock.settimeout(120)
                outcome = ftp.getresp()
            except ftplib.Error as e:
                outcome = "%s after %.1f s" % (str(e)[:3], time.monotonic() - sent)
            except socket.timeout:
                outcome = "no answer in 120 s"
                logged_in = False
            except (OSError, EOFError, ssl.SSLError):
                outcome = "displaced"
                logged_in = False
            with lock:
                outcomes.append(outcome)
            if time.monotonic() >= end[0]:
                break
        if ftp is not None:
            ftp.close()

    threads = [threading.Thread(target=hanger, args=(n,), daemon=True) for n in range(hangers)]
    for t in threads:
        t.start()
    try:
        ready.wait()
    except threading.BrokenBarrierError:
        pass
    end[0] = time.monotonic() + seconds
    tries = answered = fetched = 0
    while time.monotonic() < end[0]:
        tries += 1
        got = ftp_session(rec, fetch_listed, timeout=10.0)
        if got is not None:
            answered += 1
            fetched += got
        time.sleep(3.0)
    for t in threads:
        t.join(150)
    refused = [float(o.split()[2]) for o in outcomes if o.startswith("425 after")]
    others = sorted(o for o in outcomes if not o.startswith("425 after"))
    c.figure("hangers: honest logins with NLST and RETR out of tries in %d s" % seconds,
             "%d of %d (%d files fetched)" % (answered, tries, fetched))
    c.figure("hangers: LISTs answered 425", "%d, after %.1f to %.1f s" % (
        len(refused), min(refused), max(refused)) if refused else "0")
    c.figure("hangers: other outcomes", "; ".join(others) or "-")
    c.expect(tries > 0 and answered == tries,
             "a client with the account gets in, lists and fetches beside 16 passive hangers")
    c.expect(fetched > 0, "the names NLST gives are fetched")
    c.expect(refused and all(o == "displaced" for o in others),
             "a LIST whose passive port is never opened ends with 425 (or its client made room)")
    c.expect(refused and max(refused) < 60, "the 425 comes within a minute")


def ftp_port_taken(rec, c):
    """Another FTP daemon holds port 21 when the recorder starts: the recorder
    takes no more than a little of the one core (over 20 s; by hand 120 s),
    archives 2 records a second, says so once, and serves FTPS by itself once
    the port is free."""
    rec.stop()
    holder = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    holder.bind(("0.0.0.0", Recorder.FTP_PORT))
    holder.listen(64)
    holding = threading.Event()
    holding.set()

    def other_daemon():
        holder.settimeout(0.2)
        while holding.is_set():
            try:
                peer, _ = holder.accept()
            except OSError:
                continue
            try:
                peer.sendall(b"220 another daemon\r\n")
            except OSError:
                pass
            peer.close()

    daemon = threading.Thread(target=other_daemon, daemon=True)
    daemon.start()
    rec.start()
    time.sleep(2.0)  # its start-up work is not the figure
    window = 120.0 if LONG else 20.0
    base_cpu = rec.cpu_seconds()
    base_records = rec.archive_records()
    time.sleep(window)
    cpu = (rec.cpu_seconds() - base_cpu) / window * 100
    records = rec.archive_records() - base_records
    c.figure("recorder CPU while port 21 is taken (%% of a core, %.0f s)" % window, "%.1f" % cpu)
    c.figure("records archived meanwhile (2 a second: %d)" % (2 * window), records)
    c.expect(cpu < 10, "the recorder takes under 10 % of a core while the port is taken")
    c.expect(records >= 2 * window - 3, "the recorder archives 2 records a second meanwhile")
    holding.clear()
    daemon.join(5)
    holder.close()
    freed = time.monotonic()
    came = wait_for(lambda: port_open(Recorder.FTP_PORT), 15, 0.1)
    took = time.monotonic() - freed
    came = came and ftp_try(rec)
    c.figure("first FTPS login after the port was freed (s)", "%.1f" % took if came else "none")
    c.expect(came, "once the port is free an FTPS client logs in, without a restart")
    warned = rec.output_lines("cannot listen on port")
    c.figure("lines on the debug output about the taken port", warned)
    c.expect(warned == 1, "the taken port is said once")


def modbus_startup(rec, c):
    """A master connecting in a tight loop from before the recorder starts,
    reading once on each connection: the connection made as the port opens
    is answered, and none is reset (the start-up applies the settings it has
    read once more, after the port has opened). Three starts (by hand 10)."""
    starts = 10 if LONG else 3
    tally = {"connections": 0, "answered": 0, "reset": 0, "unanswered": 0, "first": []}
    for _ in range(starts):
        rec.stop()
        stop = threading.Event()

        def master():
            first = None
            while not stop.is_set():
                try:
                    m = ModbusTcp(rec.modbus_port, timeout=30.0, source=HONEST_SOURCE)
                except OSError:
                    time.sleep(0.001)  # the master's pace
                    continue
                tally["connections"] += 1
                try:
                    m.read_input(6, 1)
                    result = "answered"
                except ModbusError:
                    result = "answered"  # an exception is an answer too
                except socket.timeout:
                    result = "unanswered"
                except (OSError, ConnectionError):
                    result = "reset"
                finally:
                    m.close()
                tally[result] += 1
                if first is None:
                    first = result
                    tally["first"].append(result)
                time.sleep(0.001)

        thread = threading.Thread(target=master, daemon=True)
        thread.start()
        rec.start()
        time.sleep(2.0)  # the master goes on beside the running recorder
        stop.set()
        thread.join(40)
    c.figure("connections of the master over %d starts" % starts, tally["connections"])
    c.figure("answered", tally["answered"])
    c.figure("reset or closed before their answer", tally["reset"])
    c.figure("left without an answer", tally["unanswered"])
    c.figure("first connection of each start", " ".join(tally["first"]))
    c.expect(tally["first"] == ["answered"] * starts,
             "the connection made as the port opens is answered")
    c.expect(tally["reset"] == 0 and tally["unanswered"] == 0,
             "no connection of the master is reset or left without an answer")


def pclink_port_taken(rec, c):
    """Another program holds the PC link's TCP port 1000 alone, then its UDP
    port 1001 alone, when the recorder starts: the other port works from the
    start, and the taken one opens by itself within about 5 s of being freed
    (a PC walks its handshake, a PC's request is answered)."""
    discovery_eth0()

    def discovered(timeout):
        hear, ask = honest_discovery(0.5)
        end = time.monotonic() + timeout
        try:
            while time.monotonic() < end:
                ask.sendto(ASK, (LOOPBACK, 1001))
                try:
                    hear.recvfrom(256)
                    return True
                except socket.timeout:
                    pass  # asked again every half second, as the PC program does
            return False
        finally:
            hear.close()
            ask.close()

    def handshake(timeout):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            try:
                pc = PcLink(Recorder.PC_PORT, timeout=10.0, source=HONEST_SOURCE)
            except OSError:
                time.sleep(0.2)  # tried again, as the PC program does
                continue
            try:
                pc.handshake()
                return True
            except (OSError, ConnectionError):
                time.sleep(0.2)
            finally:
                pc.close()
        return False

    for taken in ("TCP", "UDP"):
        rec.stop()
        if taken == "TCP":
            holder = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            holder.bind(("0.0.0.0", Recorder.PC_PORT))
            holder.listen(64)
        else:
            holder = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            holder.bind(("0.0.0.0", 1001))
        rec.start()
        port = "TCP 1000" if taken == "TCP" else "UDP 1001"
        other = discovered(5.0) if taken == "TCP" else handshake(10.0)
        c.figure("%s taken alone: the other port works from the start" % port, other)
        c.expect(other, "with %s taken alone the other port works" % port)
        holder.close()
        freed = time.monotonic()
        came = handshake(15.0) if taken == "TCP" else discovered(15.0)
        took = time.monotonic() - freed
        c.figure("%s port serving after it was freed (s)" % taken,
                 "%.1f" % took if came else "never")
        c.expect(came and took < 8.0, "the %s port opens by itself within 8 s of being freed"
                 % taken)
        closed_text = "Связь с ПК: порт %s не открыт, повтор каждые 5 с" % port
        opened_text = "Связь с ПК: порт %s открыт" % port
        wait_for(lambda: rec.log_count(opened_text) > 0, 5)  # written once a second
        logged = rec.log_count(closed_text)
        opened = rec.log_count(opened_text)
        c.figure("event log lines for %s: not open, open" % port, "%d, %d" % (logged, opened))
        c.expect(logged == 1 and opened == 1, "the %s port's failure and opening are logged once"
                 % port)


class SlowCrowd:
    """Logged-in clients (4 addresses x 4), logging in one after the other,
    each asking for command on a protected data channel as soon as it is in
    and taking what comes at one byte a second (reads(n)) or not at all, for
    rounds transfers each: the outcome of each transfer as its control
    connection tells it ("426 after 31 s"), "displaced" when that connection
    was closed to make room, or why it had none."""

    def __init__(self, rec, command, readers=16, rounds=1, give_up=75.0, reads=lambda n: True):
        self.rec = rec
        self.command = command
        self.readers = readers
        self.rounds = rounds
        self.give_up = give_up  # a transfer still going then is not ended at all
        self.reads = reads
        self.logins = threading.Lock()
        self.lock = threading.Lock()
        self.outcomes = []
        self.began = []  # when each transfer began (monotonic)
        self.all_going = threading.Event()
        self.threads = [threading.Thread(target=self._reader, args=(n,), daemon=True)
                        for n in range(readers)]

    def start(self):
        for t in self.threads:
            t.start()

    def alive(self):
        return any(t.is_alive() for t in self.threads)

    def join(self, timeout):
        for t in self.threads:
            t.join(timeout)

    def _note(self, outcome):
        with self.lock:
            self.outcomes.append(outcome)

    def _reader(self, n):
        ftp = None
        for _ in range(self.rounds):
            try:
                if ftp is None:
                    ftp = ftp_crowd_login(self.rec, attacker(n % 4), self.logins)
                data = ftp.transfercmd(self.command)
            except (OSError, EOFError, ftplib.Error, ssl.SSLError) as e:
                self._note("no transfer: %r" % e)
                ftp = None
                continue
            began = time.monotonic()
            with self.lock:
                self.began.append(began)
                if len(self.began) == self.readers:
                    self.all_going.set()
            outcome = None
            try:
                # What it holds already would last for hours: the end of the
                # transfer shows on the control connection.
                while time.monotonic() - began < self.give_up:
                    if select.select([ftp.sock], [], [], 0)[0]:
                        break
                    if self.reads(n) and not data.recv(1):
                        break
                    time.sleep(1.0)  # the reader's pace: one byte a second
                else:
                    outcome = "still reading after %.0f s" % self.give_up
            except (OSError, ssl.SSLError):
                pass
            data.close()
            if outcome:
                self._note(outcome)
                break
            try:
                ftp.sock.settimeout(10)
                outcome = "%s after %.0f s" % (ftp.getresp()[:3], time.monotonic() - began)
            except ftplib.Error as e:
                outcome = "%s after %.0f s" % (str(e)[:3], time.monotonic() - began)
            except (OSError, EOFError, ssl.SSLError):
                outcome = "displaced"
                ftp.close()
                ftp = None
            self._note(outcome)
        if ftp is not None:
            try:
                ftp.quit()
            except (OSError, EOFError, ftplib.Error, ssl.SSLError):
                pass
            ftp.close()

    def ended_426(self):
        return [float(o.split()[2]) for o in self.outcomes if o.startswith("426 after")]

    def others(self):
        return sorted(o for o in self.outcomes if not o.startswith("426 after"))


def ftp_greeting(source=HONEST_SOURCE, timeout=5.0):
    """The first line a fresh connection from source is given."""
    try:
        with socket.create_connection((LOOPBACK, Recorder.FTP_PORT), timeout,
                                      source_address=(source, 0)) as s:
            s.settimeout(timeout)
            line = s.makefile("rb").readline().decode("utf-8", "replace").strip()
            try:
                s.sendall(b"QUIT\r\n")
            except OSError:
                pass
            return line or "closed"
    except OSError as e:
        return "no greeting: %r" % e


def first_greeted(limit=20.0, pace=0.25):
    """Tries the honest address every pace seconds until it is greeted "220":
    the seconds from the first try (None: not within limit) and the answers
    before."""
    start = time.monotonic()
    refused = []
    while time.monotonic() - start < limit:
        greeting = ftp_greeting()
        if greeting.startswith("220"):
            return time.monotonic() - start, refused
        refused.append(greeting[:3])
        time.sleep(pace)
    return None, refused


def fresh_wave(c, crowd, what):
    """The honest client's first tries beside a crowd whose transfers have
    just begun: greeted within 2 s of the first try."""
    first_try = time.monotonic()
    took, refused = first_greeted()
    c.figure("%s: the transfers' ages at the honest client's first try (s)" % what,
             "%.1f to %.1f" % (first_try - max(crowd.began), first_try - min(crowd.began)))
    c.figure("%s: honest client greeted after its first try (s)" % what,
             "%.2f, after %d refusals (%s)" % (took, len(refused), " ".join(sorted(set(refused))))
             if took is not None else "not within 20 s (%d refusals)" % len(refused))
    c.expect(took is not None and took < 2.0,
             "a client with the account is served within 2 s of its first try beside a fresh "
             "wave of %s" % what)


def ftp_slow_readers(rec, c):
    """16 logged-in readers (4 addresses x 4) each taking a 42 MB file at one
    byte a second: a client with the account is served within 2 s of its
    first try while their transfers are young, each transfer ends with 426
    within a minute, the client logs in and fetches beside them (3 times in
    CI; every 5 s for 4 rounds of readers by hand), and descriptors and
    memory stay bounded."""
    quiet_allocator(rec)
    big = os.path.join(rec.root, "archive", "data", "slow-readers.bin")
    os.makedirs(os.path.dirname(big), exist_ok=True)
    with open(big, "wb") as f:
        f.write(bytes(range(256)) * (42 * 1024 * 1024 // 256))
    readers = 16
    rounds = 4 if LONG else 1
    base_fds = rec.fd_count()
    base_rss = rec.rss_kb()
    sampler = Sampler(rec)
    sampler.start()
    crowd = SlowCrowd(rec, "RETR data/slow-readers.bin", readers, rounds)
    crowd.start()
    c.expect(crowd.all_going.wait(90), "16 readers have their transfers going")
    fresh_wave(c, crowd, "16 slow RETR readers")
    c.figure("recorder descriptors and RSS with the readers going",
             "%d, %d kB (before: %d, %d kB)" % (rec.fd_count(), rec.rss_kb(), base_fds, base_rss))
    tries = answered = 0
    slowest = 0.0
    while crowd.alive() and (LONG or tries < 3):
        tries += 1
        began = time.monotonic()
        got = ftp_session(rec, fetch_listed, timeout=10.0)
        if got:
            answered += 1
            slowest = max(slowest, time.monotonic() - began)
        time.sleep(5.0)
    crowd.join(120)
    sampler.stop()
    ended = crowd.ended_426()
    others = crowd.others()
    c.figure("slow readers: honest logins with NLST and RETR out of tries",
             "%d of %d, slowest %.1f s" % (answered, tries, slowest))
    c.figure("slow readers: transfers ended 426", "%d, after %.0f to %.0f s" % (
        len(ended), min(ended), max(ended)) if ended else "0")
    c.figure("slow readers: other outcomes", "; ".join(others) or "-")
    c.figure("recorder descriptors", "before %d, highest %d, at the end %d"
             % (base_fds, max(sampler.fds), rec.fd_count()))
    c.figure("recorder RSS (kB)", "before %d, highest %d, at the end %d"
             % (base_rss, max(sampler.rss), rec.rss_kb()))
    c.expect(tries > 0 and answered == tries,
             "a client with the account logs in and fetches beside 16 slow readers")
    c.expect(slowest < 10.0, "each honest session takes under 10 s")
    c.expect(ended and max(ended) < 60, "a transfer whose client takes nothing ends with 426 "
             "within a minute")
    c.expect(all(o == "displaced" for o in others), "every transfer ended with 426 or its "
             "reader made room for the honest client")
    c.expect(max(sampler.fds) <= base_fds + readers * 4 + 16,
             "descriptors stay bounded while the readers read")
    c.expect(wait_for(lambda: rec.fd_count() <= base_fds + 4, 10),
             "descriptors come back once the readers are gone")
    c.expect(max(sampler.rss) <= base_rss + 48 * 1024, "memory stays bounded while they read")
    if LONG:
        c.expect(rec.rss_kb() <= max(sampler.rss[:len(sampler.rss) // rounds]) + 4 * 1024,
                 "memory does not grow from one round of readers to the next")


def quiet_allocator(rec):
    """Restarts an AddressSanitizer recorder without the quarantine of freed
    memory (256 MB): with it, resident memory shows what the recorder moved,
    not what it keeps."""
    if "ASAN_OPTIONS" in os.environ:
        rec.stop()
        os.environ["ASAN_OPTIONS"] += ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0"
        rec.start()


def ftp_list_readers(rec, c):
    """16 logged-in readers (4 addresses x 4) list "data/" of 20 000 hour files
    (by hand 60 000, 4.9 MB of listing) over a protected channel, half taking
    one byte a second, half nothing: a client with the account is served
    within 2 s of its first try and every time after (every 3 s for 30 s; by
    hand 90 s), each listing ends with 426 (or its reader made room), the
    recorder's memory stays within a few MB of where it was, and its FTP
    thread takes little of the core."""
    quiet_allocator(rec)
    entries = 60000 if LONG else 20000
    seconds = 90 if LONG else 30
    folder = os.path.join(rec.root, "archive", "data")
    os.makedirs(folder, exist_ok=True)
    hour = 1230768000  # 2009-01-01 00:00 UTC: the hour files of about 7 years
    for i in range(entries):
        name = time.strftime("%Y_%m_%d_%H.dat", time.gmtime(hour + 3600 * i))
        os.close(os.open(os.path.join(folder, name), os.O_CREAT | os.O_WRONLY, 0o644))
    readers = 16
    base_rss = rec.rss_kb()
    base_cpu = rec.thread_cpu_seconds("FtpServer")
    sampler = Sampler(rec)
    sampler.start()
    crowd = SlowCrowd(rec, "LIST data", readers, reads=lambda n: n % 2 == 1)
    crowd.start()
    c.expect(crowd.all_going.wait(90), "16 readers have their listings going")
    going = time.monotonic()
    fresh_wave(c, crowd, "16 slow LIST readers")
    tries = answered = 0
    end = going + seconds
    while time.monotonic() < end:
        tries += 1
        got = ftp_session(rec, fetch_listed, timeout=10.0)
        answered += 1 if got is not None else 0
        time.sleep(3.0)
    cpu = (rec.thread_cpu_seconds("FtpServer") - base_cpu) / (time.monotonic() - going) * 100
    crowd.join(120)
    sampler.stop()
    # What was freed comes back to the allocator, not always to the system:
    # the figure is what it keeps.
    after_rss = rec.rss_kb()
    ended = crowd.ended_426()
    others = crowd.others()
    c.figure("list readers: folder", "%d entries" % entries)
    c.figure("list readers: honest logins with NLST and RETR out of tries in %d s" % seconds,
             "%d of %d" % (answered, tries))
    c.figure("list readers: listings ended 426", "%d, after %.0f to %.0f s" % (
        len(ended), min(ended), max(ended)) if ended else "0")
    c.figure("list readers: other outcomes", "; ".join(others) or "-")
    c.figure("recorder RSS (kB)", "before %d, highest %d, at the end %d"
             % (base_rss, max(sampler.rss), after_rss))
    c.figure("FtpServer thread CPU from the listings' start (% of a core)", "%.1f" % cpu)
    c.expect(tries > 0 and answered == tries,
             "a client with the account logs in and fetches beside 16 slow LIST readers")
    c.expect(ended and max(ended) < 60, "a listing whose client takes nothing ends with 426 "
             "within a minute")
    c.expect(all(o == "displaced" for o in others), "every listing ended with 426 or its "
             "reader made room for the honest client")
    c.expect(max(sampler.rss) <= base_rss + 24 * 1024,
             "memory stays within a few MB while 16 clients read a large listing slowly")
    c.expect(after_rss <= base_rss + 24 * 1024, "and is not held after they left")
    c.expect(cpu < 20, "the listings take little of the FTP thread")


def guesses_many(rec, c):
    """Wrong "accessPass" passwords from 300 addresses (CI: 100), each as
    fast as it is let: the checks summed over all addresses stay bounded."""
    addresses = 300 if LONG else 100
    seconds = 120 if LONG else 30
    checked = []
    refused = [0]
    lock = threading.Lock()
    begin = time.monotonic()
    end = begin + seconds

    def guesser(n):
        m, k = None, 0
        while time.monotonic() < end:
            try:
                if m is None:
                    m = ModbusTcp(rec.modbus_port, timeout=3.0, source=attacker(n))
                k += 1
                try:
                    m.write_registers(300, password_registers("%04d" % ((n * 37 + k) % 10000)))
                except ModbusError:
                    with lock:
                        refused[0] += 1
                    time.sleep(0.2)
                    continue
                with lock:
                    checked.append(time.monotonic())
            except (OSError, ConnectionError):
                if m is not None:
                    m.close()
                m = None
                time.sleep(0.2)
        if m is not None:
            m.close()

    threads = [threading.Thread(target=guesser, args=(n,), daemon=True) for n in range(addresses)]
    for t in threads:
        t.start()
    honest = modbus_try(rec.modbus_port)
    for t in threads:
        t.join(seconds + 15)
    took = time.monotonic() - begin
    rate = len(checked) / took
    c.figure("guesses: addresses", addresses)
    c.figure("guesses: checked in %.0f s" % took, "%d (refused unchecked: %d)" % (len(checked), refused[0]))
    c.figure("guesses: per second summed over all addresses", "%.2f" % rate)
    if rate > 0:
        c.figure("guesses: 10 000 would take (h)", "%.1f" % (10000 / rate / 3600))
    # The burst, then one every 3 s at most.
    c.expect(len(checked) <= 10 + took / 3 + 5,
             "wrong passwords are checked at a bounded rate over all addresses")
    c.expect(honest, "a master that reads is served meanwhile")
    time.sleep(1.5)  # the event log is appended once a second
    lines = rec.log_count("парол")
    c.figure("guesses: wrong-password lines in ./Log.txt", lines)
    c.expect(1 <= lines <= 4, "the burst of wrong passwords is logged in total, not per address")


# ---- 6. an honest login during a guessing attack on every protocol

MODBUS_PASSWORD = "5193-ok"
LOGIN_REGISTER = 0x13EC  # a holding register only level 255 reads


def text_registers(text):
    """Text as the recorder's registers carry it: in each register the first
    byte is the low one."""
    raw = password_registers(text)
    return bytes(raw[i ^ 1] for i in range(len(raw)))


def ftp_honest_login(rec, source, timeout):
    """Greeting, AUTH TLS and the right password from its own address; the
    seconds it took, or None when it did not get in."""
    start = time.monotonic()
    return time.monotonic() - start if ftp_try(rec, timeout, source) else None


def modbus_honest_login(rec, source, timeout):
    """The right "accessPass" from its own address on one connection, written
    again every 0.5 s while refused "busy" (exception 6), as a master would;
    the seconds until a level-255 read is answered, or None (also when the
    connection is dropped: it does not reconnect)."""
    start = time.monotonic()
    end = start + timeout
    try:
        m = ModbusTcp(rec.modbus_port, timeout=timeout, source=source)
    except OSError:
        return None
    try:
        while time.monotonic() < end:
            try:
                m.write_registers(300, text_registers(MODBUS_PASSWORD))
            except ModbusError:
                time.sleep(0.5)
                continue
            # Answered once the check is done.
            m.transact(struct.pack(">BHH", 3, LOGIN_REGISTER, 1))
            return time.monotonic() - start
        return None
    except (OSError, ConnectionError):
        return None
    finally:
        m.close()


def guessing_all(rec, c):
    """300 addresses guess as fast as they are let (250 on Modbus TCP, 50 on
    FTP over TLS); meanwhile clients with the right password log in from
    fresh addresses of their own, one after the other, on both protocols."""
    seconds = 100
    modbus_guessers, ftp_guessers = 250, 50
    checked = {"modbus": [], "ftp": []}
    lock = threading.Lock()
    begin = time.monotonic()
    end = begin + seconds

    def modbus_guesser(n):
        m, k = None, 0
        while time.monotonic() < end:
            try:
                if m is None:
                    m = ModbusTcp(rec.modbus_port, timeout=3.0, source=attacker(n))
                k += 1
                try:
                    m.write_registers(300, password_registers("g%04d" % ((n * 37 + k) % 10000)))
                except ModbusError:
                    time.sleep(0.2)
                    continue
                with lock:
                    checked["modbus"].append(time.monotonic())
            except (OSError, ConnectionError):
                if m is not None:
                    m.close()
                m = None
                time.sleep(0.2)
        if m is not None:
            m.close()

    def ftp_guesser(n):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        k = 0
        while time.monotonic() < end:
            ftp = ftplib.FTP_TLS(context=context)
            try:
                ftp.connect(LOOPBACK, Recorder.FTP_PORT, timeout=max(0.5, end - time.monotonic()),
                            source_address=(attacker(modbus_guessers + n), 0))
                ftp.auth()
                ftp.sendcmd("USER " + rec.ftp_user)
                while time.monotonic() < end:
                    k += 1
                    try:
                        ftp.sendcmd("PASS g%04d" % ((n * 41 + k) % 10000))
                    except ftplib.error_perm as e:
                        if str(e).startswith("530"):
                            with lock:
                                checked["ftp"].append(time.monotonic())
                            continue
                        raise
            except (OSError, EOFError, ftplib.Error, ssl.SSLError):
                time.sleep(0.2)
            finally:
                ftp.close()

    threads = [threading.Thread(target=modbus_guesser, args=(n,), daemon=True)
               for n in range(modbus_guessers)]
    threads += [threading.Thread(target=ftp_guesser, args=(n,), daemon=True)
                for n in range(ftp_guessers)]
    for t in threads:
        t.start()
    # The burst goes to the crowd first.
    time.sleep(15)
    results = {"ftp": [], "modbus": []}
    source = 2
    while time.monotonic() < end - 25:
        for what, login in (("ftp", ftp_honest_login), ("modbus", modbus_honest_login)):
            if time.monotonic() >= end - 25:
                break
            # Fresh addresses of their own, apart from the attackers'.
            results[what].append(login(rec, "127.0.5.%d" % source, 25.0))
            source += 1
    for t in threads:
        t.join(15)
    took = time.monotonic() - begin
    total = len(checked["modbus"]) + len(checked["ftp"])
    rate = total / took
    c.figure("guessers", "%d on Modbus TCP, %d on FTP" % (modbus_guessers, ftp_guessers))
    c.figure("wrong passwords checked in %.0f s" % took,
             "%d (Modbus %d, FTP %d)" % (total, len(checked["modbus"]), len(checked["ftp"])))
    c.figure("guesses a second over all protocols", "%.3f" % rate)
    for what, name in (("ftp", "FTP"), ("modbus", "Modbus")):
        got = [t for t in results[what] if t is not None]
        c.figure("%s: honest logins out of tries" % name, "%d of %d" % (len(got), len(results[what])))
        c.figure("%s: seconds to each login" % name,
                 " ".join("%.1f" % t if t is not None else "none" for t in results[what]))
        c.expect(len(results[what]) >= 2 and len(got) == len(results[what]),
                 "every %s client with the right password gets in during the attack" % name)
        # One turn of the budget is at most 12 s; the handshake and a loaded
        # machine come on top.
        c.expect(all(t < 12 + 6 for t in got),
                 "each %s login waits at most about one turn (12 s)" % name)
    # The burst, then one check every 3 s at most, over both protocols.
    c.expect(total <= 10 + took / 3 + 5,
             "wrong passwords are checked at one bounded rate over all protocols together")


# Each case with the settings its recorder starts with.
CASES = {
    "flood_modbus": (flood_modbus, {"modbus_idle_s": 6}),
    "flood_descriptors": (flood_descriptors,
                          {"modbus_max_clients": 1000, "modbus_idle_s": 4, "max_files": 96}),
    "flood_ftp": (flood_ftp, {}),
    "flood_pclink": (flood_pclink, {}),
    "takeover_pclink": (takeover_pclink, {}),
    "slow_pc_beside_reconnects": (slow_pc_beside_reconnects, {}),
    "crowd_pclink": (crowd_pclink, {}),
    "discovery_datagrams": (discovery_datagrams, {}),
    "discovery_crowd": (discovery_crowd, {}),
    "slow_pc": (slow_pc, {}),
    "slow_modbus": (slow_modbus, {}),
    "backoff_ftp": (backoff_ftp, {}),
    "backoff_modbus": (backoff_modbus, {}),
    "trickle_modbus": (trickle_modbus, {"modbus_max_clients": 32, "modbus_idle_s": 120}),
    "ftp_idlers": (ftp_idlers, {}),
    "ftp_passive_hangers": (ftp_passive_hangers, {}),
    "guesses_many": (guesses_many, {"modbus_max_clients": 400, "modbus_idle_s": 120}),
    "guessing_all": (guessing_all, {"modbus_max_clients": 32, "modbus_idle_s": 120,
                                    "max_files": 1024, "modbus_password": MODBUS_PASSWORD}),
    "ftp_port_taken": (ftp_port_taken, {}),
    "modbus_startup": (modbus_startup, {}),
    "pclink_port_taken": (pclink_port_taken, {}),
    "ftp_slow_readers": (ftp_slow_readers, {}),
    "ftp_list_readers": (ftp_list_readers, {}),
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--recorder", required=True)
    parser.add_argument("--slotsim", required=True)
    parser.add_argument("--seed", required=True)
    parser.add_argument("--long", action="store_true",
                        help="the long forms measured by hand (minutes)")
    args = parser.parse_args()
    global LONG
    LONG = args.long
    recorder.enter_private_network()
    raise_fd_limit(4 * FLOOD)
    c = Checks(args.case)
    started = time.monotonic()
    case, settings = CASES[args.case]
    with Recorder(args.recorder, args.slotsim, args.seed, **settings) as rec:
        case(rec, c)
        c.expect(rec.alive(), "the recorder is still running at the end")
        if c.failures:
            rec.failed = True
    c.expect(not rec.sanitizer_reports, "no ThreadSanitizer report from the recorder or the "
             "simulator (%s)" % ", ".join(name for name, _ in rec.sanitizer_reports))
    c.figure("case took (s)", "%.1f" % (time.monotonic() - started))
    if c.failures:
        print("%s: %d check(s) failed" % (args.case, len(c.failures)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

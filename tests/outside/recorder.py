"""Starts the real recorder for the outside cases and looks at it from outside.

The recorder runs offscreen in a temporary platform root seeded from
scripts/desktop-seed, against the slot-module simulator on a socat
pseudo-terminal pair, exactly as scripts/run-desktop.sh sets up a desktop run.
Its ports are the fixed ones of the device (FTP 21, PC link 1000, Modbus TCP
from the settings file), so every case runs in a network namespace of its own:
nothing of the host is reachable and several cases (or helpers) never meet on
a port. Everything it learns, it learns from /proc, the files of the root and
the sockets.
"""

import ctypes
import fcntl
import json
import os
import resource
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

LOOPBACK = "127.0.0.1"
SKIP = 77  # ctest SKIP_RETURN_CODE
NETNS_MARK = "RAVELSTOCK_OUTSIDE_NETNS"


def _loopback_up():
    """Brings "lo" up inside a fresh namespace (SIOCGIFFLAGS / SIOCSIFFLAGS)."""
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        ifreq = struct.pack("16sH22x", b"lo", 0)
        flags = struct.unpack("16sH22x", fcntl.ioctl(s, 0x8913, ifreq))[1]
        fcntl.ioctl(s, 0x8914, struct.pack("16sH22x", b"lo", flags | 0x1))
    finally:
        s.close()


def enter_private_network():
    """Re-runs this script in its own network namespace (once).

    Root gets a plain one; anyone else a user namespace that maps them to
    root, which is what binding port 21 needs. Without either the case is
    skipped rather than run against the host's ports.
    """
    if os.environ.get(NETNS_MARK) == "1":
        _loopback_up()
        return
    unshare = shutil.which("unshare")
    if not unshare:
        print("outside: no unshare(1); case skipped")
        sys.exit(SKIP)
    for flags in (["-n"], ["-rn"]):
        probe = subprocess.run([unshare] + flags + ["true"], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        if probe.returncode == 0:
            env = dict(os.environ)
            env[NETNS_MARK] = "1"
            os.execvpe(unshare, [unshare] + flags + [sys.executable] + sys.argv, env)
    print("outside: no network namespace may be made here; case skipped")
    sys.exit(SKIP)


def _die_with_parent():
    """In a child before exec: ended when the case's process goes (a ctest
    time-out kills only that one)."""
    try:
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass


def wait_for(predicate, timeout, step=0.05):
    """Polls until predicate() is true; returns its last value."""
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() >= end:
            return value
        time.sleep(step)


def port_open(port, host=LOOPBACK):
    try:
        with socket.create_connection((host, port), timeout=0.5):
            return True
    except OSError:
        return False


class Recorder:
    """One recorder process with its simulator, in a temporary root."""

    FTP_PORT = 21
    PC_PORT = 1000

    def __init__(self, binary, slotsim, seed, modbus_port=1502, modbus_max_clients=8,
                 modbus_idle_s=3, ftp_user="archive", ftp_password="pw-7341", max_files=None,
                 modbus_password=None):
        self.binary = os.path.abspath(binary)
        self.slotsim = os.path.abspath(slotsim)
        self.seed = os.path.abspath(seed)
        self.modbus_port = modbus_port
        self.modbus_max_clients = modbus_max_clients
        self.modbus_idle_s = modbus_idle_s
        self.ftp_user = ftp_user
        self.ftp_password = ftp_password
        self.max_files = max_files  # the recorder's descriptor limit, when given
        # A panel user of level 255 whose password a Modbus master may write.
        self.modbus_password = modbus_password
        self.root = None
        self.procs = []
        self.process = None
        self.failed = False
        self.sanitizer_reports = []  # (program, report) of the ThreadSanitizer build

    # ---- start and stop

    def _seed_root(self):
        self.root = tempfile.mkdtemp(prefix="ravelstock-outside-")
        for name in sorted(os.listdir(self.seed)):
            if name.endswith(".txt"):
                shutil.copy(os.path.join(self.seed, name), os.path.join(self.root, name))
        path = os.path.join(self.root, "systemoptions.txt")
        with open(path, encoding="utf-8") as f:
            options = json.load(f)
        options["Modbus"]["Port"] = self.modbus_port
        options["Modbus"]["MaxClients"] = self.modbus_max_clients
        options["Modbus"]["IdleTimeout"] = self.modbus_idle_s
        # Clear text here; the recorder keeps only its hash from the first read on.
        options["ftpUser"] = self.ftp_user
        options["ftpPassword"] = self.ftp_password
        with open(path, "w", encoding="utf-8") as f:
            json.dump(options, f, ensure_ascii=False)
        if self.modbus_password:
            # Clear text here too; the recorder rewrites it hashed.
            users = {"Users": [{"name": "Наладчик", "pass": self.modbus_password,
                                "permissions": 255}]}
            with open(os.path.join(self.root, "protect.dat"), "w", encoding="utf-8") as f:
                json.dump(users, f, ensure_ascii=False)
        os.makedirs(os.path.join(self.root, "dev"))
        backlight = os.path.join(self.root, "sys/class/backlight/backlight")
        os.makedirs(backlight)
        for name in ("max_brightness", "brightness"):
            with open(os.path.join(backlight, name), "w") as f:
                f.write("255\n")

    def _sanitizer_env(self, name, env=None):
        """The environment of a child whose ThreadSanitizer reports go to files
        "sanitizer-<name>.<pid>" in the root, read at stop()."""
        env = dict(os.environ if env is None else env)
        if "TSAN_OPTIONS" in env:
            env["TSAN_OPTIONS"] += ":log_path=" + os.path.join(self.root, "sanitizer-" + name)
        return env

    def _collect_sanitizer_reports(self):
        for name in sorted(os.listdir(self.root)):
            if name.startswith("sanitizer-"):
                with open(os.path.join(self.root, name), encoding="utf-8", errors="replace") as f:
                    report = f.read()
                print("---- ThreadSanitizer report of", name)
                print(report)
                self.sanitizer_reports.append((name, report))

    def _spawn(self, args, log_name, nofile=None, **kwargs):
        def prepare():
            _die_with_parent()
            if nofile:
                resource.setrlimit(resource.RLIMIT_NOFILE, (nofile, nofile))

        log = open(os.path.join(self.root, log_name), "wb")
        p = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=log,
                             stderr=subprocess.STDOUT, preexec_fn=prepare, **kwargs)
        log.close()
        self.procs.append(p)
        return p

    def start(self, timeout=90):
        self._seed_root()
        dev = os.path.join(self.root, "dev")
        bus_recorder = os.path.join(dev, "bus-recorder")
        bus_modules = os.path.join(dev, "bus-modules")
        self._spawn(["socat", "-d", "pty,raw,echo=0,link=" + bus_recorder,
                     "pty,raw,echo=0,link=" + bus_modules], "socat.log")
        if not wait_for(lambda: os.path.exists(bus_modules) and os.path.exists(bus_recorder), 10):
            raise RuntimeError("socat made no pseudo-terminal pair")
        self._spawn([self.slotsim, "--device", bus_modules, "--slot", "1=4AI",
                     "--slot", "3=6DI6RO", "--pace"], "slotsim.log",
                    env=self._sanitizer_env("slotsim"))
        env = self._sanitizer_env("recorder")
        env.update({"QT_QPA_PLATFORM": "offscreen", "LC_ALL": "C.UTF-8",
                    "RAVELSTOCK_ROOT": self.root, "RAVELSTOCK_BUS": bus_recorder})
        self.process = self._spawn([self.binary], "recorder.log", cwd=self.root, env=env,
                                   nofile=self.max_files)
        ports = (self.modbus_port, self.FTP_PORT, self.PC_PORT)
        if not wait_for(lambda: self.process.poll() is not None
                        or all(port_open(p) for p in ports), timeout, 0.2) \
                or self.process.poll() is not None:
            self.failed = True
            raise RuntimeError("the recorder did not come to listen on %s (exit %s)"
                               % (ports, self.process.poll()))
        # The probes above were connections too; let their close pass.
        time.sleep(0.5)
        return self

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
        for p in reversed(self.procs):
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        if self.root:
            self._collect_sanitizer_reports()
            if self.sanitizer_reports:
                self.failed = True
            if self.failed or os.environ.get("RAVELSTOCK_OUTSIDE_KEEP") == "1":
                print("outside: root kept at", self.root)
                self.dump_tail()
            else:
                shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        try:
            return self.start()
        except BaseException:
            self.failed = True
            self.stop()
            raise

    def __exit__(self, kind, value, trace):
        if kind is not None:
            self.failed = True
        self.stop()
        return False

    def alive(self):
        return self.process is not None and self.process.poll() is None

    # ---- what can be seen from outside

    @property
    def pid(self):
        return self.process.pid

    def fd_count(self):
        return len(os.listdir("/proc/%d/fd" % self.pid))

    def rss_kb(self):
        with open("/proc/%d/status" % self.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def recorder_output(self):
        with open(os.path.join(self.root, "recorder.log"), "rb") as f:
            return f.read().decode("utf-8", "replace")

    def output_lines(self, text):
        return sum(1 for line in self.recorder_output().splitlines() if text in line)

    def log_entries(self):
        """The texts ("M") of the event log "./Log.txt", one JSON object a line."""
        path = os.path.join(self.root, "Log.txt")
        if not os.path.exists(path):
            return []
        texts = []
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                try:
                    texts.append(json.loads(line).get("M", ""))
                except ValueError:
                    pass
        return texts

    def log_count(self, text):
        return sum(1 for m in self.log_entries() if text in m)

    def hour_files(self):
        """The hour files: *.dat below the archive folder, last values aside."""
        for folder, _, files in os.walk(os.path.join(self.root, "archive")):
            if "counters" in folder:
                continue
            for name in files:
                if name.endswith(".dat"):
                    yield os.path.join(folder, name)

    def archive_bytes(self):
        """Bytes of the hour files."""
        return sum(os.path.getsize(path) for path in self.hour_files())

    def cpu_seconds(self):
        """Processor time the recorder has used so far (user and system)."""
        with open("/proc/%d/stat" % self.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def thread_cpu_seconds(self, name):
        """Processor time of the recorder's threads of that name so far."""
        total = 0.0
        tasks = "/proc/%d/task" % self.pid
        for tid in os.listdir(tasks):
            try:
                with open(os.path.join(tasks, tid, "comm")) as f:
                    if f.read().strip() != name:
                        continue
                with open(os.path.join(tasks, tid, "stat")) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue  # the thread ended meanwhile
            total += (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        return total

    def archive_records(self):
        """Records in the hour files (a time, then a block with its length)."""
        count = 0
        for path in self.hour_files():
            with open(path, "rb") as f:
                data = f.read()
            at = 0
            while at + 8 <= len(data):
                size = struct.unpack(">I", data[at + 4:at + 8])[0]
                at += 8 + (0 if size == 0xFFFFFFFF else size)
                if at <= len(data):
                    count += 1
        return count

    def dump_tail(self, lines=40):
        try:
            out = self.recorder_output().splitlines()
        except OSError:
            return
        print("---- recorder output, last %d lines" % lines)
        for line in out[-lines:]:
            print(line)

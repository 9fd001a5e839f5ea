"""Peers of the recorder written from its wire formats alone (no project code).

ModbusTcp: a Modbus TCP master (MBAP header, functions 04 and 16).
PcLink: the PC configuration program's side of the PC link: items in the
framework's data-stream form (big-endian; text items with a terminating zero,
byte arrays with a 32-bit length), the handshake acknowledged item by item.
"""

import socket
import struct
import time

from recorder import LOOPBACK


class ModbusError(OSError):
    """An exception answer, or an answer to another request."""


class ModbusTcp:
    def __init__(self, port, host=LOOPBACK, timeout=2.0, unit=1, rcvbuf=None, source=None):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        if source:
            self.sock.bind((source, 0))
        if rcvbuf:
            # Before connect: shrunk later, the window already offered would
            # make the kernel drop segments instead of holding them back.
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
        self.sock.settimeout(timeout)
        self.sock.connect((host, port))
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.unit = unit
        self.tid = 0

    def close(self):
        self.sock.close()

    def frame(self, pdu):
        self.tid = (self.tid + 1) & 0xFFFF
        return struct.pack(">HHHB", self.tid, 0, len(pdu) + 1, self.unit) + pdu

    def _recv_exact(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise ConnectionError("closed by the recorder")
            data += chunk
        return data

    def transact(self, pdu):
        self.sock.sendall(self.frame(pdu))
        head = self._recv_exact(7)
        tid, _, length, _ = struct.unpack(">HHHB", head)
        body = self._recv_exact(length - 1)
        if tid != self.tid:
            raise ModbusError("answer to transaction %d, expected %d" % (tid, self.tid))
        if body[0] & 0x80:
            raise ModbusError("exception %d" % body[1])
        return body

    def read_input(self, address, count):
        body = self.transact(struct.pack(">BHH", 4, address, count))
        return struct.unpack(">%dH" % count, body[2:2 + 2 * count])

    def write_registers(self, address, data):
        self.transact(struct.pack(">BHHB", 16, address, len(data) // 2, len(data)) + data)

    def timed_read(self):
        """Seconds one read of input register 6 ("deviceType") takes."""
        start = time.monotonic()
        self.read_input(6, 1)
        return time.monotonic() - start


def password_registers(text):
    """The 16 registers of "accessPass": the text, zero-filled to 32 bytes."""
    raw = text.encode("utf-8")[:32]
    return raw + b"\0" * (32 - len(raw))


# ---- PC link items

def text_item(word):
    raw = word.encode("latin-1") + b"\0"
    return struct.pack(">I", len(raw)) + raw


def bytes_item(raw):
    return struct.pack(">I", len(raw)) + raw


def ack(tag):
    return bytes_item(b"OK") + bytes_item(tag)


class PcLink:
    FILE_TAGS = (b"FactoryParam", b"SystemOptions", b"MetkaOptions", b"MetkaArchive",
                 b"AppOptions", b"SavedCounters", b"ChannelsSettings", b"SteelOptions")

    def __init__(self, port=1000, host=LOOPBACK, timeout=5.0, rcvbuf=None, source=None):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        if source:
            self.sock.bind((source, 0))
        if rcvbuf:
            # Before connect, so that the window the recorder sees stays small.
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
        self.sock.settimeout(timeout)
        self.sock.connect((host, port))
        self.buffer = b""

    def close(self):
        self.sock.close()

    def _fill(self, n):
        while len(self.buffer) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("closed by the recorder")
            self.buffer += chunk

    def take(self, n):
        self._fill(n)
        out, self.buffer = self.buffer[:n], self.buffer[n:]
        return out

    def item(self):
        """One length-prefixed item (text or byte array); a text loses its zero."""
        (length,) = struct.unpack(">I", self.take(4))
        if length == 0xFFFFFFFF:
            return b""
        raw = self.take(length)
        return raw[:-1] if raw.endswith(b"\0") else raw

    def send(self, raw):
        self.sock.sendall(raw)

    def handshake(self, timeout=30.0, ack_pace=0.0):
        """Acknowledges every item of the handshake up to "Comleted"; the tags
        seen. ack_pace: a slow PC's seconds before each acknowledgement."""
        end = time.monotonic() + timeout
        seen = []
        while time.monotonic() < end:
            tag = self.item()
            seen.append(tag)
            if tag == b"Connect_to ":
                raise ConnectionRefusedError("refused, the PC is " + self.item().decode())
            if tag == b"BoardModel":
                self.item()
            elif tag in self.FILE_TAGS:
                self.item()
            elif tag == b"ErrorFlag":
                self.item()
                tag = self.item()
            elif tag == b"WorkTime":
                self.take(8)
            elif tag == b"DateTime":
                self.take(13)
            if ack_pace:
                time.sleep(ack_pace)  # the slow PC's pace
            self.send(ack(tag))
            if tag == b"Comleted":
                return seen
        raise TimeoutError("handshake not completed; seen %r" % seen[-5:])

    def wait_values(self, timeout=10.0):
        """Reads messages until a "Values" one starts; seconds waited."""
        start = time.monotonic()
        marker = text_item("Values")
        self.sock.settimeout(1.0)
        while time.monotonic() - start < timeout:
            if marker in self.buffer:
                return time.monotonic() - start
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                continue
            if not chunk:
                raise ConnectionError("closed by the recorder")
            self.buffer += chunk
        return None


"""File transfer, firmware write and device log of the PD device peer.

Written from the protocol description alone, beside corvane2_peer.py, which hands every command
frame to `serve_frame` first. Scenario keys (all optional):

  file_transfer: {"ack_start": int,            acknowledge of 0x0F60 (default 0)
                  "ack_block": {"2": int},     acknowledge of the k-th 0x0F61 (1-based)
                  "checksum_mismatch": bool,   0x0F80 answers a checksum off by one
                  "drop_at_block": k}          close the connection on the k-th 0x0F61
  firmware: {"progress": [written, ...],       one progress answer (>= 12 bytes) each
             "ack": int,                       acknowledge of the final short answer (default 0)
             "silent": bool,                   no final answer
             "drop": bool,                     close the connection after the progress answers
             "drop_first": n,                  so do the first n writes only
             "restart": bool,                  close the connection after a successful write,
                                               as a device that restarts
             "interval_ms": int,               pause between the answers
             "new_version": int}               firmware version Identify reports after a
                                               successful write
  log_answers: [["hex", ...], ...]             answers to the n-th 0x0F04 (the last list is
                                               used again); "" is an empty piece, which ends
                                               the log. Default: one piece "log\\n", then "".
"""

import struct
import time

FILE_START = 0x0F60
FILE_BLOCK = 0x0F61
FILE_CHECKSUM = 0x0F80
FIRMWARE_WRITE = 0x0F03
READ_LOG = 0x0F04

DROP = object()
MAX_TRANSFERS = 64
MAX_FILE_LENGTH = 64 * 1024 * 1024
MAX_ANSWERS = 1000


def _crc_table():
    table = []
    for i in range(256):
        crc = i
        for _ in range(8):
            crc = (crc >> 1) ^ 0xEDB88320 if crc & 1 else crc >> 1
        table.append(crc)
    return table


CRC_TABLE = _crc_table()


def crc32_jam(data):
    """CRC-32, polynomial 0x04C11DB7 reflected, start 0xFFFFFFFF, no final XOR."""
    crc = 0xFFFFFFFF
    for byte in data:
        crc = CRC_TABLE[(crc ^ byte) & 0xFF] ^ (crc >> 8)
    return crc


class Files:
    def __init__(self, scenario):
        self.sc = scenario
        self.transfers = {}
        self.blocks = 0
        self.writes = 0
        self.log_requests = 0

    def send(self, peer, conn, command, ack, payload):
        conn.sendall(peer.response(command, ack, payload, self.sc.get("state_code", 0)))

    def file_start(self, peer, conn, payload):
        opts = self.sc.get("file_transfer", {})
        if len(payload) < 16:
            self.send(peer, conn, FILE_START, 1, b"")
            return
        ident, _, length, checksum = struct.unpack_from("<IIII", payload)
        ack = opts.get("ack_start", 0)
        if ack == 0 and len(self.transfers) < MAX_TRANSFERS and length <= MAX_FILE_LENGTH:
            self.transfers[ident] = {"length": length, "announced": checksum,
                                     "data": bytearray(length)}
        self.send(peer, conn, FILE_START, ack, struct.pack("<I", ident))

    def file_block(self, peer, conn, payload):
        opts = self.sc.get("file_transfer", {})
        self.blocks += 1
        if opts.get("drop_at_block") == self.blocks:
            return DROP
        if len(payload) < 8:
            self.send(peer, conn, FILE_BLOCK, 1, b"")
            return None
        ident, offset = struct.unpack_from("<II", payload)
        body = payload[8:]
        transfer = self.transfers.get(ident)
        ack = opts.get("ack_block", {}).get(str(self.blocks), 0)
        if transfer is None or offset + len(body) > transfer["length"]:
            ack = ack or 2
        elif ack == 0:
            transfer["data"][offset:offset + len(body)] = body
        self.send(peer, conn, FILE_BLOCK, ack, struct.pack("<II", ident, offset))
        return None

    def file_checksum(self, peer, conn, payload):
        opts = self.sc.get("file_transfer", {})
        ident = struct.unpack_from("<I", payload)[0] if len(payload) >= 4 else 0
        transfer = self.transfers.get(ident)
        if transfer is None:
            self.send(peer, conn, FILE_CHECKSUM, 2, struct.pack("<IIII", ident, 0, 0, 0))
            return
        crc = crc32_jam(bytes(transfer["data"]))
        if opts.get("checksum_mismatch"):
            crc = (crc + 1) & 0xFFFFFFFF
        self.send(peer, conn, FILE_CHECKSUM, 0,
                  struct.pack("<IIII", ident, 0, transfer["length"], crc))

    def firmware_write(self, peer, conn, payload):
        opts = self.sc.get("firmware", {})
        self.writes += 1
        pause = min(opts.get("interval_ms", 0), 5000) / 1000.0
        for written in opts.get("progress", [])[:MAX_ANSWERS]:
            if pause:
                time.sleep(pause)
            self.send(peer, conn, FIRMWARE_WRITE, 0, struct.pack("<III", 0, 0, written))
        if opts.get("drop") or self.writes <= int(opts.get("drop_first", 0)):
            return DROP
        if opts.get("silent"):
            return None
        if pause:
            time.sleep(pause)
        ack = opts.get("ack", 0)
        self.send(peer, conn, FIRMWARE_WRITE, ack, b"")
        if ack == 0 and "new_version" in opts:
            peer.sc.setdefault("identify", {})["firmware"] = opts["new_version"]
        if ack == 0 and opts.get("restart"):
            return DROP
        return None

    def read_log(self, peer, conn):
        answers = self.sc.get("log_answers", [["6c6f670a", ""]])
        pieces = answers[min(self.log_requests, len(answers) - 1)] if answers else []
        self.log_requests += 1
        for piece in pieces[:MAX_ANSWERS]:
            self.send(peer, conn, READ_LOG, 0, bytes.fromhex(piece))

    def serve(self, peer, conn, command, payload):
        """True when the frame was answered here, DROP to close the connection, else False."""
        if command == FILE_START:
            self.file_start(peer, conn, payload)
        elif command == FILE_BLOCK:
            if self.file_block(peer, conn, payload) is DROP:
                return DROP
        elif command == FILE_CHECKSUM:
            self.file_checksum(peer, conn, payload)
        elif command == FIRMWARE_WRITE:
            if self.firmware_write(peer, conn, payload) is DROP:
                return DROP
        elif command == READ_LOG:
            self.read_log(peer, conn)
        else:
            return False
        return True


def serve_frame(peer, conn, command, payload):
    files = getattr(peer, "files", None)
    if files is None:
        files = peer.files = Files(peer.sc)
    try:
        return files.serve(peer, conn, command, payload)
    except OSError:
        return DROP

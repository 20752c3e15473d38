#!/usr/bin/env python3
"""The Ostra or Mivex source for tests: nodes 18 ("VT1_USER"), 19 ("VT2_PROT") and 20
("VT3_CTRL") on subnet 6 behind the LON network interface of tests/peers/lon/
lon_interface_peer.py, which this peer loads as a module and whose options, scenario keys,
control lines and record it keeps (see there). The interface is node 22 of subnet 6.

Network variables (selector high/low as the host names its own NVs; two-byte numbers are
big-endian):
  0x12/0x01  NVD_WATCH, source -> PC, 8 bytes: netst, count (rises by one), sopt, version
             major, version minor, lver, svar, 0
  0x16/0x02  NVD_ALIVE_X, PC -> source (node 18), 6 bytes: count of the watch answered, node 0,
             announced version major, minor, 0, 0
  0x16/0x41  NVD_PDM_TO_VLF, PC -> source (node 18), 8 bytes: transaction, xrnum, xflags, mode,
             pvolt (kV), ptime (min), dvolt (kV), dsequ
  0x16/0x42  NVD_VLF_TO_PDM, source -> PC, 12 bytes: transaction, xrnum, event, etype, ecode,
             evdet, usmsg, state, serv, kvlim, rtime (s)
  0x16/0x43  NVD_SDATA, PC -> source (node 20), 4 bytes: voltage in 10 V, current in uA
  0x16/0x44  NVD_MDATA, source -> PC, 18 bytes: hv_refval, hv_actval, cu_actval, hv_endval,
             cu_endval, hv_memval, cu_memval (10 V / uA), pflags (2 bytes: cuact_n 0x01,
             hvact_n 0x04 in the first; cuend_n 0x10, hvend_n 0x40 in the second), fcount,
             fflags (cyclic 0x80)
What the PC writes is checked against these layouts: a wrong length, a transaction of 0, a
request byte the request does not set, or a setpoint outside the source's range is recorded as
{"kind": "error"}.

Requests (xrnum) and states (st_): 1 watch, 3 test, 4 init, 5 prep, 6 hvdis, 8 shot, 10 clear,
13 quit, 14 poll, 15 rstrt; states 5 setpar, 10 prepare, 11 enable, 12 turnon, 13 active,
14 charged, 15 turnoff, 17 close, 18 restart. Events: 1 requ_on, 2 requ_no, 3 requ_ok,
4 requ_ko, 6 error, 12 hv_inf, 15 hv_on, 16 hv_act, 17 hv_stb, 18 hv_rdy, 20 hv_end,
21 state, 22 usmsg, 23 rtime.

The source's working where the protocol leaves it open (this peer's choices):
  - Each new connection starts the source in "state" (st_setpar); watches begin
    "watch_start_ms" after the host has written its interface's address table and follow every
    "watch_ms". With "keep_state" a new connection finds the source as the last one left it
    (its state, mode, setpoint and the course under way: a source whose PC went away during a
    test still holds its high voltage); nothing goes out before the new start-up is through.
  - Every request is answered with one record echoing its transaction and xrnum, event
    xe_requ_ok, the current state, serv, kvlim and rtime, unless "answers" says otherwise for
    its code: "ok", "no" (xe_requ_no), "ko" (xe_requ_ko), "none" (no answer), "on N" (N records
    xe_requ_on "step_ms" apart, then the normal answer), "late MS" (the normal answer MS later).
  - A request the source's state does not take is answered xe_requ_no.
  - prep (in st_setpar): the source goes st_prepare, st_enable, st_turnon with xe_hv_on,
    st_active with xe_hv_inf, then xe_hv_act with um_dchrge (29) in the DAC modes (device modes
    11, 12); then DAC modes: st_charged with xe_hv_rdy after "charge_ms"; the VLF withstand mode
    (9): xe_rtime every second from ptime minutes down (seconds pass "time_scale" times faster),
    and at 0 st_turnoff, then st_setpar with xe_hv_end; the slope mode (10) stays active.
    Each step is "step_ms" after the last, each a record at transaction 0.
  - shot (in st_charged): xe_hv_stb in st_active, then after "charge_ms" st_charged with
    xe_hv_rdy again; each shot is recorded as {"kind": "shot"}.
  - hvdis (in st_prepare to st_charged): st_turnoff, then st_setpar with xe_hv_end.
  - quit (in st_setpar): st_close. rstrt (in st_close): st_restart, then st_setpar.
  - NVD_MDATA every "mdata_ms" (0: none) while the source is active or charged: the actual
    voltage moves from 0 towards the last setpoint in "ramp_steps" steps, negative in DAC-
    (device mode 11); the current is "current_ua"; the end values follow the actual ones;
    "cyclic" is set once the setpoint is reached; "mdata" overrides any field.

Scenario (the interface peer's JSON with one more key, "source"), all keys optional:
  source: {version [major, minor] (2, 50), node20_version (0x22B: the model bytes of node 20,
           which the host takes as its version), without_node19 (false), netst (4), sopt (0x08),
           lver (1), svar (0x02), kvlim (35), serv (0), state (5), watch_ms (500),
           watch_start_ms (200), step_ms (100), charge_ms (300), mdata_ms (200),
           ramp_steps (3), current_ua (1500), time_scale (1), answers {"code": "mode"},
           mdata {field: value}, keep_state (false)}

Control lines, besides the interface peer's, answered "ok <line>" like those:
  src watch on|off              watches go on or stop
  src answer CODE MODE          answers to the request code from now on (MODE as in "answers")
  src record ETYPE ECODE EVDET USMSG [EVENT]
                                a record at transaction 0 with these fields (event xe_error)
  src state ST [EVENT]          the source enters state ST, with the event (xe_state)
  src hv-on                     the source reports st_active with HV on without a prepare
  src nv SELECTOR HEX           any bytes on the selector, from node 20
  src mdata FIELD VALUE         a field of the measured values from now on (hv_actval, ...)

Record, besides the interface peer's: {"kind": "ostra", "nv": name, "hex": bytes, fields} for
every NVD_ALIVE_X, NVD_PDM_TO_VLF and NVD_SDATA received, in arrival order; {"kind": "shot"};
{"kind": "sent", "nv": name, "hex": bytes} for what the source sends.
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lon"))
import lon_interface_peer as lon  # noqa: E402

SUBNET = 6
NODES = {18: "VT1_USER", 19: "VT2_PROT", 20: "VT3_CTRL"}
SEL_WATCH, SEL_ALIVE, SEL_REQUEST, SEL_REPLY, SEL_SDATA, SEL_MDATA = (
    0x1201, 0x1602, 0x1641, 0x1642, 0x1643, 0x1644)

XR_WATCH, XR_TEST, XR_INIT, XR_PREP, XR_HVDIS, XR_SHOT, XR_CLEAR, XR_QUIT, XR_POLL, XR_RSTRT = (
    1, 3, 4, 5, 6, 8, 10, 13, 14, 15)
ST_SETPAR, ST_PREPARE, ST_ENABLE, ST_TURNON, ST_ACTIVE, ST_CHARGED, ST_TURNOFF = (
    5, 10, 11, 12, 13, 14, 15)
ST_CLOSE, ST_RESTART = 17, 18
XE_REQU_ON, XE_REQU_NO, XE_REQU_OK, XE_REQU_KO, XE_ERROR = 1, 2, 3, 4, 6
XE_HV_INF, XE_HV_ON, XE_HV_ACT, XE_HV_STB, XE_HV_RDY, XE_HV_END, XE_STATE, XE_RTIME = (
    12, 15, 16, 17, 18, 20, 21, 23)
UM_DCHRGE = 29
MD_XVLF, MD_XVLFD, MD_XDMPN, MD_XDMPP = 9, 10, 11, 12

HV_STATES = {ST_PREPARE, ST_ENABLE, ST_TURNON, ST_ACTIVE, ST_CHARGED}
# The states in which the source takes a request; others are answered xe_requ_no.
TAKES = {XR_INIT: {ST_SETPAR}, XR_PREP: {ST_SETPAR}, XR_HVDIS: HV_STATES,
         XR_SHOT: {ST_CHARGED}, XR_QUIT: {ST_SETPAR}, XR_RSTRT: {ST_CLOSE}}
# Request bytes 2 to 7 that each request may set (by xrnum); the others must be zero.
SETS = {XR_TEST: {2}, XR_PREP: {2, 3, 4, 5, 6, 7}}
MDATA_FIELDS = ["hv_refval", "hv_actval", "cu_actval", "hv_endval", "cu_endval", "hv_memval",
                "cu_memval"]
NAMES = {SEL_ALIVE: "NVD_ALIVE_X", SEL_REQUEST: "NVD_PDM_TO_VLF", SEL_SDATA: "NVD_SDATA"}
LENGTHS = {SEL_ALIVE: 6, SEL_REQUEST: 8, SEL_SDATA: 4}


def source_nodes(options):
    """The source's nodes as the interface peer describes nodes."""
    version = options.get("node20_version", 0x22B)
    nodes = []
    for number, name in NODES.items():
        if number == 19 and options.get("without_node19"):
            continue
        node = {"subnet": SUBNET, "node": number, "program_id": name,
                "neuron_id": "0c0b0a0900%02x" % number, "nv_count": 1, "state": 4}
        if number == 20:
            node.update(model=(version >> 8) & 0xFF, minor_model=version & 0xFF)
        nodes.append(node)
    return nodes


class Source:
    def __init__(self, peer, options):
        self.peer = peer
        self.o = options
        self.answers = {int(k, 0): v for k, v in options.get("answers", {}).items()}
        self.mdata_override = dict(options.get("mdata", {}))
        self.node = None
        self.reset()

    def ms(self, key, default):
        value = self.o.get(key, default)
        return value / 1000.0

    def reset(self):
        self.state = self.o.get("state", ST_SETPAR)
        self.watch_on = True
        self.count = 0
        self.jobs = []
        self.epoch = 0
        self.mode = 0
        self.setpoint = (0, 0)
        self.actual = 0
        self.rtime = 0
        self.fcount = 0
        self.ever_linked = False
        self.relink()

    def relink(self):
        """A new connection of the interface: the link to the PC starts over."""
        self.linked = False
        self.watch_next = None
        self.mdata_next = None

    def new_connection(self):
        if self.o.get("keep_state", False) and self.ever_linked:
            self.relink()
        else:
            self.reset()

    # -- scheduling ----------------------------------------------------------------------------
    def after(self, seconds, action, keep=False):
        """Runs the action later; unless kept, only while no new course has begun."""
        self.jobs.append((time.monotonic() + seconds, None if keep else self.epoch, action))

    def course(self):
        """A new course of the source: what an earlier one scheduled is dropped."""
        self.epoch += 1

    def tick(self):
        # Nothing goes out before the PC's start-up is through, not even a course kept from an
        # earlier connection.
        if not self.linked:
            return
        now = time.monotonic()
        due = sorted((job for job in self.jobs if job[0] <= now), key=lambda job: job[0])
        self.jobs = [job for job in self.jobs if job[0] > now]
        for _, epoch, action in due:
            if epoch in (self.epoch, None):
                action()
        if self.watch_next is not None and now >= self.watch_next:
            self.watch_next = now + self.ms("watch_ms", 500)
            if self.watch_on:
                self.send_watch()
        period = self.ms("mdata_ms", 200)
        if period > 0 and self.state in (ST_ACTIVE, ST_CHARGED):
            if self.mdata_next is None or now >= self.mdata_next:
                self.mdata_next = now + period
                self.send_mdata()

    def link_up(self):
        if self.linked:
            return
        self.linked = True
        self.ever_linked = True
        self.watch_next = time.monotonic() + self.ms("watch_start_ms", 200)

    # -- output --------------------------------------------------------------------------------
    def nv(self, selector, value):
        self.peer.record({"kind": "sent", "nv": "%04x" % selector, "hex": bytes(value).hex()})
        self.peer.nv_update(self.node, selector, value)

    def send_watch(self):
        self.count = (self.count + 1) & 0xFF
        major, minor = self.o.get("version", [2, 50])
        self.nv(SEL_WATCH, bytes([self.o.get("netst", 4), self.count, self.o.get("sopt", 0x08),
                                  major, minor, self.o.get("lver", 1), self.o.get("svar", 0x02),
                                  0]))

    def record(self, transaction, xrnum, event, etype=0, ecode=0, evdet=0, usmsg=0):
        rtime = max(0, min(0xFFFF, self.rtime))
        self.nv(SEL_REPLY, bytes([transaction, xrnum, event, etype, ecode, evdet, usmsg,
                                  self.state, self.o.get("serv", 0), self.o.get("kvlim", 35),
                                  rtime >> 8, rtime & 0xFF]))

    def enter(self, state, event=XE_STATE, usmsg=0):
        self.state = state
        self.peer.record({"kind": "source-state", "state": state, "event": event})
        self.record(0, 0, event, usmsg=usmsg)

    def send_mdata(self):
        target = self.setpoint[0]
        steps = max(1, self.o.get("ramp_steps", 3))
        if self.actual < target:
            self.actual = min(target, self.actual + max(1, target // steps))
        elif self.actual > target:
            self.actual = max(target, self.actual - max(1, target // steps or 1))
        current = int(self.o.get("current_ua", 1500))
        negative = self.mode == MD_XDMPN
        values = {"hv_refval": target, "hv_actval": self.actual, "cu_actval": current,
                  "hv_endval": self.actual, "cu_endval": current, "hv_memval": 0,
                  "cu_memval": 0,
                  "pflags0": (0x04 | 0x01) if negative else (0x08 | 0x02),
                  "pflags1": (0x40 | 0x10) if negative else (0x80 | 0x20),
                  "fcount": self.fcount,
                  "fflags": (0x80 if target and self.actual == target else 0) | 0x20}
        values.update(self.mdata_override)
        self.fcount = (self.fcount + 1) & 0xFF
        data = b"".join(int(values[name]).to_bytes(2, "big") for name in MDATA_FIELDS)
        data += bytes([int(values["pflags0"]) & 0xFF, int(values["pflags1"]) & 0xFF,
                       int(values["fcount"]) & 0xFF, int(values["fflags"]) & 0xFF])
        self.nv(SEL_MDATA, data)

    # -- input ---------------------------------------------------------------------------------
    def received(self, selector, value):
        if selector not in NAMES:
            return
        entry = {"kind": "ostra", "nv": NAMES[selector], "hex": bytes(value).hex(),
                 "ts": time.monotonic()}
        if len(value) != LENGTHS[selector]:
            self.peer.error("%s of %d bytes" % (NAMES[selector], len(value)))
            self.peer.record(entry)
            return
        if selector == SEL_REQUEST:
            entry.update(transaction=value[0], xrnum=value[1])
        elif selector == SEL_SDATA:
            entry.update(hv_setval=(value[0] << 8) | value[1], cu_setval=(value[2] << 8) | value[3])
        elif selector == SEL_ALIVE:
            entry.update(count=value[0], vers="%d.%d" % (value[2], value[3]))
        self.peer.record(entry)
        if selector == SEL_REQUEST:
            self.request(bytes(value))
        elif selector == SEL_SDATA:
            self.sdata(bytes(value))

    def sdata(self, value):
        hv, cu = (value[0] << 8) | value[1], (value[2] << 8) | value[3]
        limit = self.o.get("kvlim", 35) * 100
        if hv > limit:
            self.peer.error("setpoint %d (10 V) above the limit of %d kV" % (hv, limit // 100))
        self.setpoint = (hv, cu)

    def request(self, value):
        transaction, xrnum = value[0], value[1]
        if transaction == 0:
            self.peer.error("request %d with transaction 0" % xrnum)
        for offset in range(2, 8):
            if value[offset] and offset not in SETS.get(xrnum, set()):
                self.peer.error("request %d sets byte %d" % (xrnum, offset))
        if xrnum == XR_PREP and value[2] != 0x20:
            self.peer.error("prepare request with xflags 0x%02x" % value[2])
        if xrnum == XR_TEST and value[2] != 0x02:
            self.peer.error("test request with xflags 0x%02x" % value[2])
        mode = self.answers.get(xrnum, "ok").split()
        if xrnum in TAKES and self.state not in TAKES[xrnum]:
            mode = ["no"]
        self.answer(transaction, xrnum, value, mode)

    def answer(self, transaction, xrnum, value, mode):
        kind = mode[0]
        if kind == "none":
            return
        if kind == "late":
            self.after(int(mode[1]) / 1000.0,
                       lambda: self.answer(transaction, xrnum, value, ["ok"]), keep=True)
            return
        if kind == "on":
            count = int(mode[1])
            for i in range(count):
                self.after(i * self.ms("step_ms", 100),
                           lambda: self.record(transaction, xrnum, XE_REQU_ON), keep=True)
            self.after(count * self.ms("step_ms", 100),
                       lambda: self.answer(transaction, xrnum, value, ["ok"]), keep=True)
            return
        if kind == "no":
            self.record(transaction, xrnum, XE_REQU_NO)
            return
        if kind == "ko":
            self.record(transaction, xrnum, XE_REQU_KO)
            return
        self.record(transaction, xrnum, XE_REQU_OK)
        self.perform(xrnum, value)

    def perform(self, xrnum, value):
        step = self.ms("step_ms", 100)
        if xrnum == XR_PREP:
            self.course()
            self.mode, minutes = value[3], value[5]
            self.actual = 0
            self.rtime = minutes * 60
            self.run([(ST_PREPARE, XE_STATE, 0), (ST_ENABLE, XE_STATE, 0),
                      (ST_TURNON, XE_HV_ON, 0), (ST_ACTIVE, XE_HV_INF, 0)], step,
                     self.active)
        elif xrnum == XR_SHOT:
            self.peer.record({"kind": "shot"})
            self.course()
            self.enter(ST_ACTIVE, XE_HV_STB)
            self.after(self.ms("charge_ms", 300), lambda: self.enter(ST_CHARGED, XE_HV_RDY))
        elif xrnum == XR_HVDIS:
            self.course()
            self.run([(ST_TURNOFF, XE_STATE, 0), (ST_SETPAR, XE_HV_END, 0)], step, self.ended)
        elif xrnum == XR_QUIT:
            self.course()
            self.after(step, lambda: self.enter(ST_CLOSE))
        elif xrnum == XR_RSTRT:
            self.course()
            self.run([(ST_RESTART, XE_STATE, 0), (ST_SETPAR, XE_STATE, 0)], step)

    def run(self, steps, period, then=None):
        for i, (state, event, usmsg) in enumerate(steps):
            self.after((i + 1) * period,
                       lambda state=state, event=event, usmsg=usmsg: self.enter(state, event,
                                                                                usmsg))
        if then:
            self.after(len(steps) * period + 0.001, then)

    def active(self):
        if self.mode in (MD_XDMPN, MD_XDMPP):
            self.record(0, 0, XE_HV_ACT, usmsg=UM_DCHRGE)
            self.after(self.ms("charge_ms", 300), lambda: self.enter(ST_CHARGED, XE_HV_RDY))
        elif self.mode == MD_XVLF:
            self.count_down()

    def count_down(self):
        if self.state != ST_ACTIVE:
            return
        self.record(0, 0, XE_RTIME)
        if self.rtime <= 0:
            self.run([(ST_TURNOFF, XE_STATE, 0), (ST_SETPAR, XE_HV_END, 0)],
                     self.ms("step_ms", 100), self.ended)
            return
        scale = max(1.0, float(self.o.get("time_scale", 1)))
        self.rtime -= 1
        self.after(1.0 / scale, self.count_down)

    def ended(self):
        self.setpoint = (0, 0)
        self.actual = 0
        self.rtime = 0

    # -- control -------------------------------------------------------------------------------
    def control(self, words):
        if not words:
            return
        cmd = words[0]
        if cmd == "watch":
            self.watch_on = words[1] == "on"
        elif cmd == "answer":
            self.answers[int(words[1], 0)] = " ".join(words[2:])
        elif cmd == "record":
            etype, ecode, evdet, usmsg = (int(w, 0) for w in words[1:5])
            event = int(words[5], 0) if len(words) > 5 else XE_ERROR
            self.record(0, 0, event, etype, ecode, evdet, usmsg)
        elif cmd == "state":
            self.course()
            self.enter(int(words[1], 0), int(words[2], 0) if len(words) > 2 else XE_STATE)
        elif cmd == "hv-on":
            self.course()
            self.mode = MD_XVLFD
            self.enter(ST_ACTIVE, XE_HV_ON)
        elif cmd == "nv":
            self.nv(int(words[1], 0), bytes.fromhex(words[2]))
        elif cmd == "mdata":
            self.mdata_override[words[1]] = int(words[2], 0)
        else:
            self.peer.error("control src " + " ".join(words))


class SourcePeer(lon.Peer):
    def __init__(self, args, scenario):
        scenario = dict(scenario)
        options = scenario.get("source", {})
        nodes = list(scenario.get("nodes", [])) + source_nodes(options)
        scenario["nodes"] = nodes
        scenario.setdefault("interface", {"state": 4, "subnet": SUBNET, "node": 22})
        super().__init__(args, scenario)
        self.source = Source(self, options)
        self.source.node = next(n for n in self.nodes if n.subnet == SUBNET and n.node == 20)
        self.seen_conn = None

    def message(self, buf, seq):
        super().message(buf, seq)
        if (len(buf) > 16 and buf[0] == 0x22 and buf[1] >= 15 and buf[16] == 0x66
                and self.conn is not None):
            self.source.link_up()

    def transact(self, targets, service, tag, data):
        super().transact(targets, service, tag, data)
        ours = [n for n in targets if n.subnet == SUBNET and n.node in NODES]
        if data and data[0] & 0x80 and not data[0] & 0x40 and ours:
            selector = ((data[0] & 0x3F) << 8) | (data[1] if len(data) > 1 else 0)
            self.source.received(selector, bytes(data[2:]))

    def tick(self):
        if self.conn is not self.seen_conn:
            self.seen_conn = self.conn
            self.source.new_connection()
        super().tick()
        if self.conn is not None and not self.is_silent():
            self.source.tick()

    def control(self, text):
        words = text.split()
        if words and words[0] == "src":
            self.record({"kind": "control", "line": text})
            self.source.control(words[1:])
            return
        super().control(text)


def main():
    parser = lon.argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--framing", choices=["rni", "slta"], default="rni")
    parser.add_argument("--scenario")
    parser.add_argument("--record")
    parser.add_argument("--lifetime", type=float, default=60.0)
    parser.add_argument("--keepalive-ms", type=int, default=1000)
    args = parser.parse_args()
    scenario = {}
    if args.scenario:
        with open(args.scenario, encoding="utf-8") as source:
            scenario = lon.json.load(source)
    SourcePeer(args, scenario).serve()


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes the demo groove (resources/demo/groove.mid): four bars of a rock beat at 100 BPM.

Notes follow the demo kit's trigger map: 36 kick, 37 snare, 38 closed hat, 39 open hat,
40 low tom, 41 mid tom, 42 high tom, 43 clap, 44 cymbal.
"""
import struct
import sys

PPQ = 480
KICK, SNARE, HAT, OPEN_HAT, TOM_LO, TOM_MID, TOM_HI, CLAP, CYMBAL = range(36, 45)


def var_len(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


def groove():
    events = []  # (tick, note, velocity)
    eighth = PPQ // 2
    for bar in range(4):
        start = bar * 4 * PPQ
        for step in range(8):
            t = start + step * eighth
            events.append((t, OPEN_HAT if step == 7 and bar % 2 else HAT, 100 if step % 2 == 0 else 70))
        for beat in (0, 2):
            events.append((start + beat * PPQ, KICK, 118))
        events.append((start + 2 * PPQ + eighth, KICK, 90))
        for beat in (1, 3):
            events.append((start + beat * PPQ, SNARE, 112))
        if bar == 3:
            for i, tom in enumerate((TOM_HI, TOM_HI, TOM_MID, TOM_LO)):
                events.append((start + 3 * PPQ + i * (PPQ // 4), tom, 100 - 8 * i))
            events.append((start + 3 * PPQ, CLAP, 90))
    events.append((16 * PPQ, CYMBAL, 120))
    events.append((16 * PPQ, KICK, 120))
    return sorted(events)


def track_bytes():
    data = bytearray()
    data += var_len(0) + b"\xFF\x51\x03" + (600000).to_bytes(3, "big")  # 100 BPM
    pending = []
    for tick, note, vel in groove():
        pending.append((tick, 0x99, note, vel))
        pending.append((tick + PPQ // 8, 0x89, note, 0))
    pending.sort(key=lambda e: (e[0], e[1] != 0x89))
    now = 0
    for tick, status, note, vel in pending:
        data += var_len(tick - now) + bytes([status, note, vel])
        now = tick
    data += var_len(PPQ) + b"\xFF\x2F\x00"
    return bytes(data)


def main(path):
    track = track_bytes()
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, PPQ))
        f.write(b"MTrk" + struct.pack(">I", len(track)) + track)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "resources/demo/groove.mid")

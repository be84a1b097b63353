#!/usr/bin/env python3
"""Helpers for comparing Tindrel's rendering cost with DrumGizmo's and sfizz's on the factory kit.

  drumgizmo_kit.py kit WAVDIR            writes drumkit.xml, one instrument XML per drum and
                                         midimap.xml into WAVDIR (beside the takes), and kit.sfz
                                         playing the same takes on the same notes
  drumgizmo_kit.py midi GROOVE OUT SECS [--empty]
                                         loops the demo groove to SECS seconds; --empty keeps
                                         only the tempo and the end, to measure start-up cost
  drumgizmo_kit.py threads CMD...        runs CMD, watching its threads: prints how many it had
                                         and the CPU seconds of the busiest one and of all
  drumgizmo_kit.py listen WAV MIDI [SECS=30]
                                         a stand-in for listening: over the first SECS of a
                                         render, the quietest RMS of a second holding notes and
                                         how closely the render's onsets follow the notes
  drumgizmo_kit.py count WAVDIR MIDI RATE
                                         prints the voice-samples the demo preset plays for
                                         MIDI at RATE: every note's take, chosen as the plug-in
                                         chooses it, at its length in output samples

The takes are the WAV files `tindrel_make_factory --waves` writes ("<Drum> <Layer> <n>.wav"),
mono or stereo at 44.1 kHz. The demo preset puts drum d on note 36 + d, looks takes up with a
velocity curve of 1.4 over the slot's takes (softest first) in round robin within a window one
layer wide, and lets a closed hat (30 ms fade) or a new open hat (50 ms fade) cut an open hat.

The SFZ chooses takes exactly as the plug-in does: sfizz counts a region's sequence on every note
of its key whatever the velocity, as the plug-in counts its round robin per note, so each run of
velocities that sees the same window of takes becomes one sequence of regions. One difference is
left: SFZ fades a cut voice by the time of the voice cut, not of the note cutting it, so a new
open hat cuts an open hat in 30 ms, not 50.
"""
import math
import struct
import sys
import wave
from pathlib import Path

# The MIDI writer the demo groove is made with.
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tools" / "groove"))
from make_groove import var_len  # noqa: E402

DRUMS = ["Kick", "Snare", "Closed Hat", "Open Hat", "Low Tom", "Mid Tom", "High Tom", "Clap", "Cymbal"]
LAYERS = ["Soft", "Medium", "Hard"]
FIRST_NOTE = 36
VELOCITY_CURVE = 1.4
KIT_RATE = 44100
CLOSED_HAT, OPEN_HAT, CYMBAL = 38, 39, 44
# Fade (s) with which a note cuts a ringing open hat, by the cutting note.
OPEN_HAT_CHOKES = {CLOSED_HAT: 0.03, OPEN_HAT: 0.05}


def takes(wavdir, drum):
    """The drum's takes, softest first, variants of a layer side by side:
    (file, frames, channels, layer, variant)."""
    found = []
    for layer_index, layer in enumerate(LAYERS):
        variant = 1
        while (f := Path(wavdir) / f"{drum} {layer} {variant}.wav").exists():
            with wave.open(str(f)) as w:
                found.append((f.name, w.getnframes(), w.getnchannels(), layer_index, variant))
            variant += 1
    if not found:
        sys.exit(f"no takes for {drum} in {wavdir}")
    return found


def safe(name):
    return name.replace(" ", "")


def write_kit(wavdir):
    wavdir = Path(wavdir)
    instruments, midimap = [], []
    for d, drum in enumerate(DRUMS):
        ts = takes(wavdir, drum)
        n = len(ts)
        samples = []
        for i, (file, _, channels, layer, variant) in enumerate(ts):
            # DrumGizmo picks the take whose power is nearest the note's velocity; these powers put
            # each take where the plug-in's curved lookup finds it.
            power = ((i + 0.5) / n) ** (1.0 / VELOCITY_CURVE)
            files = "".join(
                f'      <audiofile channel="{ch}" file="{file}" filechannel="{(k if channels == 2 else 1)}"/>\n'
                for k, ch in ((1, "L"), (2, "R")))
            samples.append(f'    <sample name="{safe(drum)}-{layer}-{variant}" power="{power:.6f}">\n{files}    </sample>\n')
        (wavdir / f"{safe(drum)}.xml").write_text(
            '<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<instrument version="2.0" name="{safe(drum)}">\n  <samples>\n{"".join(samples)}  </samples>\n</instrument>\n')
        group = ' group="hihat"' if FIRST_NOTE + d in (CLOSED_HAT, OPEN_HAT) else ""
        instruments.append(
            f'    <instrument name="{safe(drum)}"{group} file="{safe(drum)}.xml">\n'
            '      <channelmap in="L" out="L" main="true"/>\n'
            '      <channelmap in="R" out="R" main="true"/>\n'
            '    </instrument>\n')
        midimap.append(f'  <map note="{FIRST_NOTE + d}" instr="{safe(drum)}"/>\n')
    (wavdir / "drumkit.xml").write_text(
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        f'<drumkit name="TindrelFactory" samplerate="{KIT_RATE}" version="2.0.0">\n'
        '  <metadata><title>Tindrel factory kit</title></metadata>\n'
        '  <channels>\n    <channel name="L"/>\n    <channel name="R"/>\n  </channels>\n'
        f'  <instruments>\n{"".join(instruments)}  </instruments>\n</drumkit>\n')
    (wavdir / "midimap.xml").write_text(
        f'<?xml version="1.0" encoding="UTF-8"?>\n<midimap>\n{"".join(midimap)}</midimap>\n')
    write_sfz(wavdir)


def write_sfz(wavdir):
    # Whole takes in memory, as the plug-in keeps them, rather than streamed from disk as notes come.
    lines = ["<control> hint_ram_based=1", "<global> loop_mode=one_shot"]
    for d, drum in enumerate(DRUMS):
        note = FIRST_NOTE + d
        ts = takes(wavdir, drum)
        windows = []  # [low velocity, high velocity, first take, count]
        for velocity in range(1, 128):
            first, count = window(len(ts), spread_of(ts), curve(velocity))
            if windows and windows[-1][2:] == [first, count]:
                windows[-1][1] = velocity
            else:
                windows.append([velocity, velocity, first, count])
        choke = {CLOSED_HAT: " group=1",
                 OPEN_HAT: f" group=2 off_by=1 off_mode=time off_time={OPEN_HAT_CHOKES[CLOSED_HAT]}"
                           " note_polyphony=1 note_selfmask=off"}.get(note, "")
        lines.append(f"<group> key={note}{choke}")
        for low, high, first, count in windows:
            for k in range(count):
                seq = f" seq_length={count} seq_position={k + 1}" if count > 1 else ""
                # The sample opcode goes last: its value runs to the end of the line, spaces and all.
                lines.append(f"<region> lovel={low} hivel={high}{seq} sample={ts[min(first + k, len(ts) - 1)][0]}")
    (wavdir / "kit.sfz").write_text("\n".join(lines) + "\n")


# --- MIDI ---------------------------------------------------------------------------------------
def read_var(data, pos):
    value = 0
    while True:
        b = data[pos]
        pos += 1
        value = (value << 7) | (b & 0x7F)
        if not b & 0x80:
            return value, pos


def read_groove(path):
    """(ppq, tempo in us per beat, [(tick, status, note, velocity)]) of a one-track type-0/1 file."""
    data = Path(path).read_bytes()
    ppq = struct.unpack(">H", data[12:14])[0]
    pos, tempo, events = 14, 500000, []
    while pos < len(data):
        kind, length = data[pos:pos + 4], struct.unpack(">I", data[pos + 4:pos + 8])[0]
        body, pos = data[pos + 8:pos + 8 + length], pos + 8 + length
        if kind != b"MTrk":
            continue
        p, tick, status = 0, 0, 0
        while p < len(body):
            delta, p = read_var(body, p)
            tick += delta
            if body[p] & 0x80:
                status = body[p]
                p += 1
            if status == 0xFF:
                meta = body[p]
                length, p = read_var(body, p + 1)
                if meta == 0x51:
                    tempo = int.from_bytes(body[p:p + 3], "big")
                p += length
            elif status in (0xF0, 0xF7):
                length, p = read_var(body, p)
                p += length
            else:
                size = 1 if status & 0xF0 in (0xC0, 0xD0) else 2
                if status & 0xE0 == 0x80:
                    events.append((tick, status, body[p], body[p + 1]))
                p += size
    return ppq, tempo, events


def write_looped(groove, out, seconds, empty):
    ppq, tempo, events = read_groove(groove)
    bar4 = 16 * ppq
    end = round(seconds * 1e6 / tempo * ppq)
    # The groove ends on the next loop's downbeat with a crash and a kick; looped, the crash marks
    # every new loop and the loop's own first kick stands for the extra one.
    loop = [e for e in events if e[0] < bar4]
    crash = [e for e in events if e[0] >= bar4 and e[2] == CYMBAL]
    played = []
    if not empty:
        start = 0
        while start < end:
            played += [(t + start, s, n, v) for t, s, n, v in loop if t + start < end]
            start += bar4
            if start < end:
                played += [(start + t - bar4, s, n, v) for t, s, n, v in crash]
    played.sort(key=lambda e: (e[0], (e[1] & 0xF0) != 0x80))
    # sfizz_render's MIDI player stops at the last event, not at the end of the track: a note-off
    # for a note no kit plays marks the end for it.
    played.append((end, 0x80, 0, 0))
    track = bytearray(var_len(0) + b"\xFF\x51\x03" + tempo.to_bytes(3, "big"))
    now = 0
    for tick, status, note, vel in played:
        track += var_len(tick - now) + bytes([status, note, vel])
        now = tick
    track += var_len(end - now) + b"\xFF\x2F\x00"
    with open(out, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, ppq))
        f.write(b"MTrk" + struct.pack(">I", len(track)) + track)


# --- voice-sample count -------------------------------------------------------------------------
def window(n, spread, velocity):
    """The takes the plug-in's round robin walks for a curved velocity 0..127 in a slot of n takes:
    (first, count)."""
    v = min(max(velocity / 127.0, 0.0), 1.0)
    lo, hi = v - spread * 0.5, v + spread * 0.5
    if lo < 0.0:
        lo, hi = 0.0, spread
    if hi > 1.0:
        lo, hi = 1.0 - spread, 1.0
    a, b = math.floor(n * lo + 0.5), math.floor(n * hi + 0.5)  # roundf: halves away from zero
    if b >= n:
        b, a = n - 1, a - 1
    a = min(max(a, 0), n - 1)
    return a, max(1, b - a + 1)


def pick(n, spread, velocity, counter):
    """The plug-in's take choice for a curved velocity 0..127 in a slot of n takes."""
    a, count = window(n, spread, velocity)
    return min(a + counter % count, n - 1)


def spread_of(ts):
    """The velocity window of a slot of takes: one layer wide."""
    variants = max(t[4] for t in ts)
    return (variants - 1) / len(ts) if len(ts) > 1 else 0.0


def curve(velocity):
    return min(int((velocity / 127.0) ** VELOCITY_CURVE * 127.0), 127)


def count_voice_samples(wavdir, midi, rate):
    ppq, tempo, events = read_groove(midi)
    seconds_per_tick = tempo / 1e6 / ppq
    kit = {FIRST_NOTE + d: takes(wavdir, drum) for d, drum in enumerate(DRUMS)}
    counters = {note: 0 for note in kit}
    voices = []  # [start s, length in output samples, note]
    total_notes = 0
    for tick, status, note, vel in sorted(events):
        if status & 0xF0 != 0x90 or vel == 0 or note not in kit:
            continue
        ts = kit[note]
        i = pick(len(ts), spread_of(ts), curve(vel), counters[note])
        counters[note] += 1
        start = tick * seconds_per_tick
        if note in OPEN_HAT_CHOKES:
            for voice in voices:
                if voice[2] == OPEN_HAT:
                    cut = (start - voice[0] + OPEN_HAT_CHOKES[note]) * rate
                    voice[1] = min(voice[1], max(0, round(cut)))
        voices.append([start, -(-ts[i][1] * rate // KIT_RATE), note])
        total_notes += 1
    return total_notes, sum(v[1] for v in voices)


# --- listening --------------------------------------------------------------------------------
def read_wav(path, seconds):
    """(rate, the first SECONDS of a PCM 16/24/32-bit or float WAV, channels summed, -1..1)."""
    import array
    with open(path, "rb") as f:  # renders of hours run to gigabytes: read the head only
        riff = f.read(12)
        if riff[:4] not in (b"RIFF", b"RF64") or riff[8:] != b"WAVE":
            sys.exit(f"{path}: not a WAV file")
        fmt = None
        while len(head := f.read(8)) == 8:
            kind, length = head[:4], struct.unpack("<I", head[4:])[0]
            if kind == b"fmt ":
                chunk = f.read(length + (length & 1))
                fmt = struct.unpack("<HHIIHH", chunk[:16])
            elif kind == b"data" and fmt:
                frame = fmt[1] * fmt[5] // 8
                body = f.read(min(length, int(seconds * fmt[2]) * frame))
                break
            else:
                f.seek(length + (length & 1), 1)
        else:
            sys.exit(f"{path}: no format or no data")
    tag, channels, rate, _, _, bits = fmt
    is_float = tag == 3 or (tag == 0xFFFE and chunk[24:26] == b"\x03\x00")
    width = bits // 8
    body = body[:len(body) // (channels * width) * channels * width]
    if width == 3:  # widened to 32 bits by a zero low byte
        wide = bytearray(len(body) // 3 * 4)
        for k in range(3):
            wide[k + 1::4] = body[k::3]
        body, width = bytes(wide), 4
    samples = array.array("f" if is_float else {2: "h", 4: "i"}[width])
    samples.frombytes(body)
    scale = 1.0 if is_float else 2.0 ** (8 * width - 1)
    return rate, [sum(samples[i:i + channels]) / scale for i in range(0, len(samples), channels)]


def listen(wav, midi, seconds):
    """(quietest RMS in dBFS of a second that holds a note, best correlation of the render's onset
    strength with the MIDI's velocities, its lag in s): both in 10 ms steps, the onset strength
    being the rise of the level in dB from one step to the next, the lag searched up to 100 ms
    either way (a humanizing renderer may play late)."""
    rate, x = read_wav(wav, seconds)
    ppq, tempo, events = read_groove(midi)
    step = rate // 100
    steps = len(x) // step
    notes = [0.0] * steps
    for tick, status, _, vel in events:
        k = int(tick * tempo / 1e6 / ppq * 100)
        if status & 0xF0 == 0x90 and vel > 0 and k < steps:
            notes[k] += vel
    if not any(notes):
        sys.exit(f"{midi}: no notes in the first {len(x) / rate:.0f} s of {wav}")
    level = [10 * math.log10(max(sum(v * v for v in x[k * step:(k + 1) * step]) / step, 1e-12))
             for k in range(steps)]
    rise = [0.0] + [max(0.0, b - a) for a, b in zip(level, level[1:])]
    seconds_with_notes = {k // 100 for k in range(steps) if notes[k]}
    quietest = min(sum(10 ** (level[k] / 10) for k in range(s * 100, min(steps, s * 100 + 100))) for s in seconds_with_notes)

    def correlation(lag):
        pairs = [(notes[k], rise[k + lag]) for k in range(max(0, -lag), min(steps, steps - lag))]
        n = len(pairs)
        ma, mb = sum(p[0] for p in pairs) / n, sum(p[1] for p in pairs) / n
        cov = sum((p - ma) * (q - mb) for p, q in pairs)
        va, vb = sum((p - ma) ** 2 for p, _ in pairs), sum((q - mb) ** 2 for _, q in pairs)
        return cov / math.sqrt(va * vb) if va and vb else 0.0

    best = max(range(-10, 11), key=correlation)
    return 10 * math.log10(max(quietest / 100, 1e-12)), correlation(best), best / 100


def watch_threads(cmd):
    """Runs cmd and polls its threads' CPU times until it exits; returns (threads seen,
    busiest thread's CPU s, all threads' CPU s). Threads living under one poll interval are missed."""
    import os
    import subprocess
    import time
    tick = os.sysconf("SC_CLK_TCK")
    seen = {}
    with subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) as proc:
        while proc.poll() is None:
            for task in Path(f"/proc/{proc.pid}/task").glob("*"):
                try:
                    fields = (task / "stat").read_text().rsplit(")", 1)[1].split()
                    seen[task.name] = (int(fields[11]) + int(fields[12])) / tick
                except (OSError, IndexError):
                    pass
            time.sleep(0.005)
    return len(seen), max(seen.values(), default=0.0), sum(seen.values())


def main(argv):
    if len(argv) == 3 and argv[1] == "kit":
        write_kit(argv[2])
    elif len(argv) in (5, 6) and argv[1] == "midi":
        write_looped(argv[2], argv[3], float(argv[4]), len(argv) == 6 and argv[5] == "--empty")
    elif len(argv) == 5 and argv[1] == "count":
        notes, samples = count_voice_samples(argv[2], argv[3], int(argv[4]))
        print(f"{notes} {samples}")
    elif len(argv) in (4, 5) and argv[1] == "listen":
        quietest, r, lag = listen(argv[2], argv[3], float(argv[4]) if len(argv) == 5 else 30.0)
        print(f"quietest second with notes {quietest:.1f} dBFS RMS; onsets follow the notes with "
              f"correlation {r:.2f} at {lag * 1000:+.0f} ms")
    elif len(argv) > 2 and argv[1] == "threads":
        threads, busiest, total = watch_threads(argv[2:])
        print(f"{threads} threads, busiest {busiest:.2f} s of {total:.2f} s CPU (seen before exit)")
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)

#!/usr/bin/env python3
# Flips one bit of the factory Kick.slot at a time and renders each file through the render tool,
# each in a data root of its own, counting the files refused by name, those that load without a
# word, and those of them that play more than 1 dB louder than the unchanged kit or clip.
#
#   widths   every bit of every width field of every block and channel of the kick's last two
#            samples; the demo groove with the demo preset
#   headers  every bit of those samples' codec headers (length, frame count, block size,
#            channels, depth); the same render
#   gains    the top eleven bits (sign, exponent, top two of the fraction) of every take's gain;
#            the kick slot alone, normalising, every velocity on its note, each note measured
#            against the same note of the unchanged file
#   rates    every bit of every take's rate; the same render as the gains, so that a take played
#            slower and longer meets the notes after its own
#
# A width flip shifts the rest of its sample's stream; most flips then break the layout the
# encoder writes (a width above the depth, a length other than the blocks' bits, a bit set after
# the last frame), which the plug-in refuses before anything else. The script reads the layout on
# its own and renders every flip that keeps it, and a random sample (--check N) of the others to
# confirm they are refused; --render-all renders every one.
#
#   python3 tests/scripts/flipped-kick-sweep.py BUILD [--plugin P] [--jobs N] [--only widths,headers,gains,rates]
#                                                      [--check N] [--render-all]
import os, sys, struct, shutil, subprocess, tempfile, wave, array, hashlib, random, argparse, concurrent.futures as cf

ap = argparse.ArgumentParser()
ap.add_argument('build')
ap.add_argument('--plugin')
ap.add_argument('--jobs', type=int, default=int(os.environ.get('JOBS', '3')))
ap.add_argument('--only', default='widths,headers,gains,rates')
ap.add_argument('--check', type=int, default=100, help='layout-breaking width flips rendered to confirm they are refused')
ap.add_argument('--render-all', action='store_true')
ap.add_argument('--verbose', action='store_true')
args = ap.parse_args()
build = args.build
plugin = args.plugin or os.path.join(build, 'Tindrel_artefacts/RelWithDebInfo/VST3/Tindrel.vst3')
root = os.path.abspath(os.path.join(os.path.dirname(__file__), '../..'))
preset = os.path.join(build, 'Factory Presets/02_Demo Kits/01_Demo Groove.tindrelpreset')
groove = os.path.join(root, 'resources/demo/groove.mid')
kick = open(os.path.join(build, 'Factory Slots/Kick.slot'), 'rb').read()
louder_db = 1.0

# The slot file's layout, read here on its own: version, spread, name, switches, count, then per
# sample id, name, rate, gain, play range, aux values, codec header, payload and skip length.
def text(b, at):
    e = b.index(b'\0', at); return b[at:e], e + 1
def parse(b):
    at = 4 + 4
    name, at = text(b, at); at += 16
    count = struct.unpack_from('<i', b, at)[0]; at += 4
    out = []
    for i in range(count):
        s = {'start': at, 'id': struct.unpack_from('<q', b, at)[0]}
        at += 8
        nm, at = text(b, at)
        s['rate'] = at
        s['gain'] = at + 8
        at += 8 + 4 + 4 + 4
        aux = struct.unpack_from('<i', b, at)[0]; at += 4 + 4 * aux
        s['header'] = at
        tag, pb, fc, bf, ch, bd = struct.unpack_from('<IIIHBB', b, at); at += 16
        s.update(name=nm, payloadBytes=pb, frames=fc, block=bf, channels=ch, depth=bd, payload=at)
        at += pb
        skip = struct.unpack_from('<i', b, at)[0]; at += 4 + skip
        out.append(s)
    return name, out, at
_, samples, _ = parse(kick)

# The payload rules the encoder's output keeps, walked on the bytes of a file: every width at
# most the depth, the length of every block counted whole, zero bits after the last frame.
def keeps_layout(b, s):
    p0, n = s['payload'], s['payloadBytes']
    bits = n * 8
    def field(p, k):
        v = 0
        for i in range(k):
            q = p + i
            v = (v << 1) | ((b[p0 + (q >> 3)] >> (q & 7)) & 1)
        return v
    pos, counted = 0, 0
    blocks = (s['frames'] + s['block'] - 1) // s['block']
    for k in range(blocks):
        if pos + 5 * s['channels'] > bits:
            return False
        ws = []
        for c in range(s['channels']):
            ws.append(field(pos, 5)); pos += 5
        if max(ws) > s['depth']:
            return False
        frame_bits = sum(w + 1 for w in ws)
        pos += min(s['block'], s['frames'] - k * s['block']) * frame_bits
        if pos > bits:
            return False
        counted += 5 * s['channels'] + s['block'] * frame_bits
    if (counted + 7) // 8 != n:
        return False
    return all(((b[p0 + (q >> 3)] >> (q & 7)) & 1) == 0 for q in range(pos, bits))

def width_fields(s):
    b = kick
    out, pos = [], 0
    def field(p):
        v = 0
        for i in range(5):
            q = p + i
            v = (v << 1) | ((b[s['payload'] + (q >> 3)] >> (q & 7)) & 1)
        return v
    for k in range((s['frames'] + s['block'] - 1) // s['block']):
        ws = []
        for c in range(s['channels']):
            out.append(pos); ws.append(field(pos)); pos += 5
        pos += min(s['block'], s['frames'] - k * s['block']) * sum(w + 1 for w in ws)
    return out

def flipped(bitpos):
    b = bytearray(kick); b[bitpos >> 3] ^= 1 << (bitpos & 7); return bytes(b)

# A state of the demo kit whose slot 0 (the kick's note) is Kick.slot alone, normalising, taking
# every sample of the file; mixer and triggers from the demo preset. The path is filled in per run.
def normalised_state(path):
    p = open(preset, 'rb').read()[16:]
    length = struct.unpack_from('<i', p, 4)[0]
    rest = p[8 + length:]
    def string(t): return t.encode('utf-8') + b'\0'
    i32 = lambda v: struct.pack('<i', v)
    slots = i32(15) + b'\0' * (15 * 15 * 3 * 4) + i32(15) + b''.join(i32(i) for i in range(15))
    spread = kick[4:8]
    slots += i32(1) + i32(2) + string(path) + spread + string('Kick') + i32(0) + i32(1) + i32(0) + i32(0) + i32(len(samples))
    for s in samples:
        slots += struct.pack('<q', s['id']) + b'\1' + struct.pack('<q', s['id']) + b'\0' + s['name'] + b'\0' + i32(0) + i32(0x7fffffff) + i32(0)
    for i in range(1, 15):
        slots += i32(1) + i32(2) + b'\0' + b'\0\0\0\0' + b'\0' + i32(0) * 5
    return i32(1) + i32(len(slots)) + slots + rest

# Every velocity on the kick's note, each note longer than the longest take (120 bpm, 960 ticks).
note_seconds = max(s['frames'] for s in samples) / 44100.0 + 0.05
def velocity_midi():
    ev = []
    for v in range(1, 128):
        t = round(1920 * note_seconds * (v - 1))
        ev.append((t, bytes([0x99, 36, v]))); ev.append((t + 96, bytes([0x89, 36, 0])))
    ev.sort(key=lambda e: e[0])
    def vlq(n):
        out = [n & 0x7f]; n >>= 7
        while n: out.insert(0, (n & 0x7f) | 0x80); n >>= 7
        return bytes(out)
    track, last = b'', 0
    for t, m in ev:
        track += vlq(t - last) + m; last = t
    track += b'\0\xff\x2f\0'
    return b'MThd' + struct.pack('>IHHH', 6, 0, 1, 960) + b'MTrk' + struct.pack('>I', len(track)) + track

# The render's values as integers of full scale `scale`, interleaved; read with slices, which
# keeps a minute of audio quick to measure.
def samples_of(path):
    w = wave.open(path)
    n, sw, ch, rate = w.getnframes(), w.getsampwidth(), w.getnchannels(), w.getframerate()
    raw = w.readframes(n)
    if sw == 3:
        wide = bytearray(len(raw) // 3 * 4)
        wide[1::4] = raw[0::3]; wide[2::4] = raw[1::3]; wide[3::4] = raw[2::3]
        a = array.array('i'); a.frombytes(bytes(wide)); scale = 2.0 ** 31
    elif sw == 2:
        a = array.array('h'); a.frombytes(raw); scale = 32768.0
    else:
        a = array.array('i'); a.frombytes(raw); scale = 2.0 ** 31
    return a, scale, ch, rate

def peaks(path, per_note):
    a, scale, ch, rate = samples_of(path)
    def peak(lo, hi):
        part = a[lo:hi]
        return max(max(part), -min(part)) / scale if len(part) else 0.0
    if not per_note:
        return [peak(0, len(a))]
    stretch = int(note_seconds * rate) * ch
    return [peak(k * stretch, (k + 1) * stretch) for k in range(127)]

def run(case):
    what, data, gains = case
    d = tempfile.mkdtemp(prefix='flip-')
    prod = os.path.join(d, 'data/Vastrumel/Tindrel')
    os.makedirs(prod)
    shutil.copytree(os.path.join(build, 'Factory Slots'), os.path.join(prod, 'Factory Slots'))
    shutil.copytree(os.path.join(build, 'Factory Presets'), os.path.join(prod, 'Factory Presets'))
    slot = os.path.join(prod, 'Factory Slots/Kick.slot')
    open(slot, 'wb').write(data)
    out = os.path.join(d, 'out.wav')
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(d, 'data'), HOME=os.path.join(d, 'home'))
    cmd = [os.path.join(build, 'tools/render/tindrel_render'), '--plugin', plugin, '--out', out]
    if gains:
        open(os.path.join(d, 'kick.state'), 'wb').write(normalised_state(slot))
        open(os.path.join(d, 'velocities.mid'), 'wb').write(velocity_midi())
        cmd += ['--state', os.path.join(d, 'kick.state'), '--midi', os.path.join(d, 'velocities.mid'), '--tail', '0.5']
    else:
        cmd += ['--preset', preset, '--midi', groove]
    r = subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=600)
    named = 'Kick.slot' in r.stderr and 'load problem' in r.stderr
    pk = digest = None
    if r.returncode == 0 and os.path.exists(out):
        pk = peaks(out, gains)
        digest = hashlib.sha256(open(out, 'rb').read()).hexdigest()[:16]
    shutil.rmtree(d)
    return dict(what=what, rc=r.returncode, named=named, peaks=pk, digest=digest, err=r.stderr.strip().splitlines()[:3])

def louder(r, base):
    lim = 10 ** (louder_db / 20)
    return r['peaks'] is not None and any(p > b * lim + 1e-6 for p, b in zip(r['peaks'], base['peaks']))

def report(title, results, base, predicted=0, confirmed=None):
    loaded = [r for r in results if r['rc'] == 0]
    named = [r for r in results if r['rc'] == 1 and r['named']]
    other = [r for r in results if not (r['rc'] == 0 or (r['rc'] == 1 and r['named']))]
    loud = [r for r in loaded if louder(r, base)]
    clip = [r for r in loaded if r['peaks'] and max(r['peaks']) >= 0.999]
    same = [r for r in loaded if r['digest'] == base['digest']]
    print(f'{title}: {len(results) + predicted} flips; {len(loaded)} load ({len(same)} render byte for byte as the unchanged kit), '
          f'{len(loud)} of them louder by more than {louder_db:g} dB, {len(clip)} clip; {len(named) + predicted} refused naming Kick.slot'
          + (f' ({predicted} by the layout, {confirmed[0]} of {confirmed[1]} of those rendered and refused)' if confirmed else '')
          + f'; {len(other)} other')
    for r in loud: print('  LOUDER', r['what'], 'peak %.3f' % max(r['peaks']))
    if args.verbose:
        for r in loaded: print('  LOADED', r['what'], 'same' if r['digest'] == base['digest'] else 'different')
    for r in other: print('  OTHER', r)

if __name__ == '__main__':
    kinds = args.only.split(',')
    ex = cf.ThreadPoolExecutor(args.jobs)
    last_two = samples[-2:]
    if 'widths' in kinds or 'headers' in kinds:
        base = run(('unchanged', kick, False))
        assert base['rc'] == 0, base
    if 'widths' in kinds:
        render, layout_refused = [], []
        for s in last_two:
            si = samples.index(s)
            for f in width_fields(s):
                for bit in range(5):
                    p = (s['payload'] * 8) + f + bit
                    case = (f'sample {si} width field at bit {f}, bit {bit}', flipped(p), False)
                    (render if args.render_all or keeps_layout(case[1], s) else layout_refused).append(case)
        random.seed(1)
        checked = random.sample(layout_refused, min(args.check, len(layout_refused)))
        results = list(ex.map(run, render))
        checks = list(ex.map(run, checked))
        ok = sum(1 for r in checks if r['rc'] == 1 and r['named'])
        for r in checks:
            if not (r['rc'] == 1 and r['named']): print('  LAYOUT-BROKEN BUT NOT REFUSED', r['what'], r['rc'])
        report('width bits', results, base, len(layout_refused), (ok, len(checks)) if not args.render_all else None)
    if 'headers' in kinds:
        cases = []
        for s in last_two:
            si = samples.index(s)
            for field, off, nbits in (('payloadBytes', 4, 32), ('frameCount', 8, 32), ('blockFrames', 12, 16), ('channels', 14, 8), ('bitDepth', 15, 8)):
                for bit in range(nbits):
                    cases.append((f'sample {si} {field} bit {bit}', flipped((s['header'] + off) * 8 + bit), False))
        report('header bits', list(ex.map(run, cases)), base)
    if 'gains' in kinds:
        gbase = run(('unchanged', kick, True))
        assert gbase['rc'] == 0, gbase
        cases = [(f'sample {si} gain bit {bit}', flipped(s['gain'] * 8 + bit), True) for si, s in enumerate(samples) for bit in range(21, 32)]
        report('gain bits', list(ex.map(run, cases)), gbase)
    if 'rates' in kinds:
        if 'gains' not in kinds:
            gbase = run(('unchanged', kick, True))
            assert gbase['rc'] == 0, gbase
        def rate_case(si, s, bit):
            b = flipped(s['rate'] * 8 + bit)
            value = struct.unpack_from('<d', b, s['rate'])[0]
            return (f'sample {si} rate bit {bit} ({value:.6g} Hz)', b, True)
        cases = [rate_case(si, s, bit) for si, s in enumerate(samples) for bit in range(64)]
        report('rate bits', list(ex.map(run, cases)), gbase)

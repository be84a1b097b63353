#!/usr/bin/env python3
# Flips one bit of the factory Kick.slot (each bit of the width field in the first, middle and
# last block of its last two samples; every bit of their codec headers' length, frame count, block
# size, channels and depth), renders the demo groove through the render tool with the demo preset
# for each file, each in a data root of its own, and counts the files refused by name, those that
# load without a word, and those of them that clip or render otherwise than the unchanged kit.
#
#   python3 tests/scripts/flipped-kick-sweep.py build [PLUGIN]     (JOBS=n renders at once)
import os, sys, struct, shutil, subprocess, tempfile, wave, array, hashlib, concurrent.futures as cf

# The slot file's layout, read here on its own: version, spread, name, switches, count, then per
# sample id, name, rate, gain, play range, aux values, codec header, payload and skip length.
def text(b, at):
    e = b.index(b'\0', at); return b[at:e], e+1
def parse(b):
    at = 4 + 4
    name, at = text(b, at); at += 16
    count = struct.unpack_from('<i', b, at)[0]; at += 4
    out = []
    for i in range(count):
        s = {'start': at}
        at += 8
        nm, at = text(b, at)
        at += 8+4+4+4
        aux = struct.unpack_from('<i', b, at)[0]; at += 4 + 4*aux
        s['header'] = at
        tag, pb, fc, bf, ch, bd = struct.unpack_from('<IIIHBB', b, at); at += 16
        s.update(name=nm, payloadBytes=pb, frames=fc, block=bf, channels=ch, depth=bd, payload=at)
        at += pb
        skip = struct.unpack_from('<i', b, at)[0]; at += 4 + skip
        out.append(s)
    return name, out, at

build = sys.argv[1]
plugin = sys.argv[2] if len(sys.argv) > 2 else os.path.join(build, 'Tindrel_artefacts/RelWithDebInfo/VST3/Tindrel.vst3')
root = os.path.dirname(os.path.abspath(build))
preset = os.path.join(build, 'Factory Presets/02_Demo Kits/01_Demo Groove.tindrelpreset')
midi = os.path.join(root, 'resources/demo/groove.mid')
kick = open(os.path.join(build, 'Factory Slots/Kick.slot'), 'rb').read()
_, samples, _ = parse(kick)

def width_fields(s):
    # bit positions of each block's width field, walking the stream
    b = kick[s['payload']:s['payload'] + s['payloadBytes']]
    def bit(p): return (b[p >> 3] >> (p & 7)) & 1
    def field(p, n):
        v = 0
        for i in range(n): v = (v << 1) | bit(p + i)
        return v
    pos, out = 0, []
    blocks = (s['frames'] + s['block'] - 1) // s['block']
    for k in range(blocks):
        fields = []
        ws = []
        for c in range(s['channels']):
            fields.append(pos); ws.append(field(pos, 5)); pos += 5
        out.append(fields)
        n = min(s['block'], s['frames'] - k * s['block'])
        pos += n * sum(w + 1 for w in ws)
    return out

cases = []
for si in (len(samples) - 2, len(samples) - 1):
    s = samples[si]
    wf = width_fields(s)
    for k in (0, len(wf) // 2, len(wf) - 1):
        for bitn in range(5):
            p = wf[k][0] + bitn
            cases.append((f'sample {si} block {k} width bit {bitn}', s['payload'] * 8 + p))
    for field, off, nbits in (('payloadBytes', 4, 32), ('frameCount', 8, 32), ('blockFrames', 12, 16), ('channels', 14, 8), ('bitDepth', 15, 8)):
        for bitn in range(nbits):
            cases.append((f'sample {si} {field} bit {bitn}', (s['header'] + off) * 8 + bitn))

def peak_rms(path):
    w = wave.open(path)
    n = w.getnframes(); sw = w.getsampwidth(); raw = w.readframes(n)
    if sw == 4:
        a = array.array('f'); a.frombytes(raw)
        vals = a
    elif sw == 3:
        vals = [int.from_bytes(raw[i:i+3], 'little', signed=True) / 8388608.0 for i in range(0, len(raw), 3)]
    else:
        a = array.array('h'); a.frombytes(raw); vals = [v / 32768.0 for v in a]
    pk = max((abs(v) for v in vals), default=0.0)
    rms = (sum(v * v for v in vals) / max(1, len(vals))) ** 0.5
    return pk, rms

def run(case):
    what, bitpos = case
    d = tempfile.mkdtemp(prefix='flip-')
    data = os.path.join(d, 'data'); prod = os.path.join(data, 'Vastrumel/Tindrel')
    os.makedirs(prod)
    shutil.copytree(os.path.join(build, 'Factory Slots'), os.path.join(prod, 'Factory Slots'))
    shutil.copytree(os.path.join(build, 'Factory Presets'), os.path.join(prod, 'Factory Presets'))
    b = bytearray(kick)
    if bitpos is not None:
        b[bitpos >> 3] ^= 1 << (bitpos & 7)
    open(os.path.join(prod, 'Factory Slots/Kick.slot'), 'wb').write(b)
    out = os.path.join(d, 'out.wav')
    env = dict(os.environ, XDG_DATA_HOME=data, HOME=os.path.join(d, 'home'))
    r = subprocess.run([os.path.join(build, 'tools/render/tindrel_render'), '--plugin', plugin, '--midi', midi,
                        '--out', out, '--preset', preset], env=env, capture_output=True, text=True, timeout=300)
    named = 'Kick.slot' in r.stderr and 'load problem' in r.stderr
    pk = rms = None
    digest = None
    if os.path.exists(out):
        pk, rms = peak_rms(out)
        digest = hashlib.sha256(open(out, 'rb').read()).hexdigest()[:16]
    shutil.rmtree(d)
    return what, r.returncode, named, pk, rms, r.stderr.strip().splitlines()[:3], digest

if __name__ == '__main__':
    base = run(('unchanged', None))
    print('baseline', base)
    with cf.ThreadPoolExecutor(int(os.environ.get('JOBS', '6'))) as ex:
        results = list(ex.map(run, cases))
    loaded = [r for r in results if r[1] == 0]
    clip = [r for r in loaded if r[3] is not None and r[3] >= 0.999]
    refused_named = [r for r in results if r[1] == 1 and r[2]]
    other = [r for r in results if not (r[1] == 0 or (r[1] == 1 and r[2]))]
    print(f'{len(results)} files: {len(loaded)} load without a word, {len(clip)} of them clip; {len(refused_named)} refused naming Kick.slot; {len(other)} other')
    same = [r for r in loaded if r[6] == base[6]]
    print(f'{len(same)} of the loaded render byte for byte as the unchanged kit')
    for r in loaded: print('  LOADED', r[0], 'peak %.3f rms %.3f' % (r[3] or 0, r[4] or 0), 'same' if r[6] == base[6] else 'DIFFERENT')
    for r in other: print('  OTHER', r)

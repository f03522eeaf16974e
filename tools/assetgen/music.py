"""The two music loops: rendered into loop-length stereo buffers whose tails wrap to the
start (so they loop without a seam), mixed and encoded to OGG with a fixed serial.
"""

import math
import os
import subprocess
import tempfile
import wave

import numpy as np

from .audio import fades, fft_filter, norm_peak, SR
from .core import ASSETS, MANIFEST


def midi_hz(m):
    return 440.0 * 2 ** ((m - 69) / 12.0)


TABLE_N = 2048


def wavetable(f, cutoff, kind="saw"):
    """One band-limited cycle with a gentle low-pass baked into the harmonics."""
    kmax = int(min(16000.0, SR / 2 - 1000) / f)
    kmax = max(1, min(kmax, TABLE_N // 2 - 1))
    k = np.arange(1, kmax + 1, dtype=np.float64)
    if kind == "saw":
        a = 1.0 / k
    elif kind == "square":
        a = np.where(k % 2 == 1, 1.0 / k, 0.0)
    elif kind == "pulse":
        a = np.abs(np.sin(np.pi * k * 0.25)) / k * 1.4
    elif kind == "tri":
        a = np.where(k % 2 == 1, 1.0 / k ** 2, 0.0) * (-1.0) ** ((k - 1) // 2) * 1.2
    else:
        a = (k == 1).astype(np.float64)
    a = a / np.sqrt(1.0 + (k * f / cutoff) ** 4)
    spectrum = np.zeros(TABLE_N // 2 + 1, np.complex128)
    spectrum[1:kmax + 1] = -1j * a * (TABLE_N / 2)
    return np.fft.irfft(spectrum, TABLE_N) * 0.6


def osc(table, f, n, phase0=0.0, vib=None):
    if vib is None:
        ph = phase0 + f * np.arange(n) / SR
    else:
        ph = phase0 + np.cumsum(f * vib) / SR
    ph = (ph % 1.0) * TABLE_N
    i = ph.astype(np.int64)
    fr = ph - i
    return table[i] * (1 - fr) + table[(i + 1) % TABLE_N] * fr


def adsr(n, gate_n, a, d, s, r):
    t = np.arange(n) / SR
    a = max(a, 1e-4)
    env = np.where(t < a, t / a, s + (1 - s) * np.exp(-(t - a) / max(d, 1e-4)))
    g = gate_n / SR
    at_gate = (g / a) if g < a else s + (1 - s) * math.exp(-(g - a) / max(d, 1e-4))
    rel = at_gate * np.exp(-(t - g) / max(r, 1e-4))
    return np.where(t < g, env, rel)


def pan_gains(p):
    ang = (p + 1) * math.pi / 4
    return math.cos(ang), math.sin(ang)


class Loop:
    """A stereo buffer of exactly one loop; anything that runs past the end wraps
    to the start, so the file loops without a seam."""

    def __init__(self, seconds):
        self.n = int(round(seconds * SR))
        self.buses = {}

    def bus(self, name):
        if name not in self.buses:
            self.buses[name] = np.zeros((self.n, 2))
        return self.buses[name]

    def add(self, name, sig, t, pan=0.0, gain=1.0):
        b = self.bus(name)
        start = int(round(t * SR)) % self.n
        sig = np.asarray(sig)
        if sig.ndim == 1:
            gl, gr = pan_gains(pan)
            sig = np.stack([sig * gl, sig * gr], 1)
        sig = sig * gain
        pos = 0
        while pos < sig.shape[0]:
            s = (start + pos) % self.n
            ln = min(sig.shape[0] - pos, self.n - s)
            b[s:s + ln] += sig[pos:pos + ln]
            pos += ln


def circ_conv(x, ir):
    """Circular convolution of a loop (n,2) with a stereo IR (m,2), m <= n."""
    n = x.shape[0]
    out = np.zeros_like(x)
    mono = x.mean(axis=1) if ir.shape[1] == 2 else None
    for c in range(2):
        src = mono if mono is not None else x[:, c]
        out[:, c] = np.fft.irfft(np.fft.rfft(src, n) * np.fft.rfft(ir[:, c], n), n)
    return out


def reverb_ir(seconds, rt60, seed, predelay=0.02, bright=2500.0):
    rng = np.random.default_rng(seed)
    n = int(seconds * SR)
    t = np.arange(n) / SR
    ir = np.zeros((n, 2))
    pd = int(predelay * SR)
    for c in range(2):
        noise = rng.standard_normal(n)
        lo = fft_filter(noise, hi=bright, order=1)
        hi = noise - lo
        e = lo * np.exp(-6.9 * t / rt60) + 0.5 * hi * np.exp(-6.9 * t / (rt60 * 0.35))
        e *= np.minimum(1.0, t / 0.015)
        ir[pd:, c] = e[: n - pd]
    return ir / np.sqrt((ir ** 2).sum() / 2)


def delay_ir(delay_s, feedback, repeats, pingpong=True):
    d = int(round(delay_s * SR))
    ir = np.zeros((d * repeats + 1, 2))
    for k in range(1, repeats + 1):
        g = feedback ** (k - 1)
        if pingpong:
            ir[k * d, (k + 1) % 2] = g
        else:
            ir[k * d, :] = g * 0.7
    return ir


def rms_db(x):
    return 20 * math.log10(np.sqrt(np.mean(x ** 2)) + 1e-12)


def set_rms(x, db):
    return x * (10 ** (db / 20.0) / (np.sqrt(np.mean(x ** 2)) + 1e-12))


def supersaw(f, n, cutoff, voices=5, detune=0.12, seed=0, kind="saw"):
    rng = np.random.default_rng(seed)
    tab = wavetable(f, cutoff, kind)
    left = np.zeros(n)
    right = np.zeros(n)
    for v in range(voices):
        off = (v - (voices - 1) / 2) / max(1, (voices - 1) / 2)
        fv = f * 2 ** (off * detune / 12.0)
        s = osc(tab, fv, n, rng.random())
        gl, gr = pan_gains(off * 0.8)
        left += s * gl
        right += s * gr
    return np.stack([left, right], 1) / math.sqrt(voices)


def pluck(f, n, gate, bright, dark, kind="saw", decay=0.12, phase=0.0, fenv=0.06):
    """A note whose brightness falls from 'bright' to 'dark' cutoff (filter envelope)."""
    tb = wavetable(f, bright, kind)
    td = wavetable(f, dark, kind)
    a = osc(tb, f, n, phase)
    b = osc(td, f, n, phase)
    t = np.arange(n) / SR
    k = np.exp(-t / fenv)
    s = b + (a - b) * k
    return s * adsr(n, gate, 0.003, decay, 0.35, 0.08)


def kick(seconds=0.42):
    n = int(seconds * SR)
    t = np.arange(n) / SR
    f = 52 + 130 * np.exp(-t / 0.03)
    x = np.sin(2 * np.pi * np.cumsum(f) / SR) * np.exp(-t / 0.15)
    rng = np.random.default_rng(11)
    click = fft_filter(rng.standard_normal(n), lo=1500, hi=6000) * np.exp(-t / 0.005) * 0.35
    x = np.tanh(1.8 * (x + click)) / 1.5
    return fades(x, 0.001, 0.03)


def snare(seconds=0.32):
    n = int(seconds * SR)
    t = np.arange(n) / SR
    rng = np.random.default_rng(12)
    nz = fft_filter(rng.standard_normal(n), lo=900, hi=7500) * np.exp(-t / 0.09)
    tone = (np.sin(2 * np.pi * 185 * t) + 0.5 * np.sin(2 * np.pi * 330 * t)) * np.exp(-t / 0.045)
    x = nz * 0.55 + tone * 0.5
    return fades(x, 0.001, 0.04)


def hat(seconds, tau, seed=13):
    n = int(seconds * SR)
    t = np.arange(n) / SR
    rng = np.random.default_rng(seed)
    x = fft_filter(rng.standard_normal(n), lo=7000, hi=14000) * np.exp(-t / tau)
    return fades(x, 0.0005, 0.01)


def smooth_circ(x, win):
    """Moving average of a loop, wrapping around its ends."""
    win = max(1, int(win))
    xp = np.concatenate([x[-win:], x, x[:win]])
    c = np.cumsum(xp)
    h = win // 2
    out = (c[win + h:win + h + len(x)] - c[h:h + len(x)]) / win
    return out


def glue(mix, above_db, ratio):
    """A gentle bus compressor: levels more than above_db over the mix RMS are
    reduced by ratio. Zero-phase smoothing, wrapped, so the loop stays seamless."""
    p = (mix ** 2).mean(axis=1)
    level = np.sqrt(smooth_circ(p, 0.012 * SR))
    thr = np.sqrt(p.mean()) * 10 ** (above_db / 20.0)
    gain = np.where(level > thr, (level / thr) ** (1.0 / ratio - 1.0), 1.0)
    gain = smooth_circ(gain, 0.03 * SR)
    return mix * gain[:, None]


def render_music(loop, master_peak_db=-3.0, sat=1.2, comp=None):
    mix = np.zeros((loop.n, 2))
    for b in loop.buses.values():
        mix += b
    mix = fft_filter(mix, lo=30, order=2, circular=True)
    if comp:
        mix = glue(mix, *comp)
    mix = mix / np.max(np.abs(mix))
    mix = np.tanh(sat * mix) / math.tanh(sat)
    return norm_peak(mix, master_peak_db)


def encode_ogg(rel, x, quality=3):
    path = os.path.join(ASSETS, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with tempfile.TemporaryDirectory() as td:
        wav = os.path.join(td, "music.wav")
        x16 = np.round(np.clip(x, -1, 1) * 32767).astype("<i2")
        with wave.open(wav, "wb") as w:
            w.setnchannels(2)
            w.setsampwidth(2)
            w.setframerate(SR)
            w.writeframes(x16.tobytes())
        subprocess.run(["oggenc", "-Q", "-q", str(quality), "-s", "1", "-o", path, wav],
                       check=True)


def music_menu():
    """Calm menu loop: A minor, 90 BPM, 12 bars (3 x Am7 - Fmaj7 - Cadd9 - G6), 32 s."""
    bpm = 90.0
    beat = 60.0 / bpm
    bar = 4 * beat
    bars = 12
    L = Loop(bars * bar)
    chords = [
        ([57, 60, 64, 67], 45, [69, 72, 76, 79, 81]),   # Am7
        ([53, 57, 60, 64], 41, [65, 69, 72, 76, 77]),   # Fmaj7
        ([55, 60, 62, 64], 48, [67, 72, 74, 76, 79]),   # Cadd9
        ([55, 59, 62, 67], 43, [67, 71, 74, 79, 83]),   # G
    ]
    seed = 1000
    for b in range(bars):
        pad, root, arp = chords[b % 4]
        t0 = b * bar
        # pad: soft detuned saws with a slow swell, low-passed
        n = int((bar + 2.2) * SR)
        gate = int(bar * SR)
        for m in pad:
            seed += 1
            s = supersaw(midi_hz(m), n, 2200.0, voices=5, detune=0.14, seed=seed)
            env = adsr(n, gate, 0.9, 1.5, 0.8, 1.1)
            L.add("pad", s * env[:, None], t0)
        # bass: round and soft
        pattern = [(0.0, 1.5, 0), (1.5, 1.0, 12), (2.5, 0.5, 0), (3.0, 1.0, 7 if b % 4 != 3 else 0)]
        for (bt, dur, iv) in pattern:
            f = midi_hz(root + iv)
            n = int((dur * beat + 0.4) * SR)
            g = int(dur * beat * 0.92 * SR)
            s = pluck(f, n, g, 1100, 380, "saw", decay=0.3, fenv=0.12) * 0.7
            s += 0.8 * osc(wavetable(f / 2, 200, "sine"), f / 2, n) * adsr(n, g, 0.01, 0.4, 0.7, 0.12)
            L.add("bass", s, t0 + bt * beat)
        # arpeggio: 16ths, gentle pluck, with a ping-pong echo (added below)
        pats = [[0, 1, 2, 3, 4, 3, 2, 1, 0, 1, 2, 3, 4, 3, 2, 1],
                [0, 2, 1, 3, 2, 4, 3, 1, 0, 2, 1, 3, 2, 4, 3, 2],
                [0, 1, 2, 3, 4, 2, 3, 1, 2, 0, 1, 2, 3, 4, 3, 1]]
        pat = pats[b // 4]
        for st in range(16):
            m = arp[pat[st]]
            f = midi_hz(m)
            vel = 0.8 if st % 4 == 0 else (0.6 if st % 2 == 0 else 0.5)
            n = int(round(0.5 * SR))
            s = pluck(f, n, int(round(0.09 * SR)), 4200, 1100, "saw", decay=0.12, phase=0.0, fenv=0.05)
            L.add("arp", s * vel, t0 + st * beat / 4, pan=0.25 * math.sin(st * 0.9 + b))
        # shaker: very soft 8ths
        for st in range(8):
            vel = 0.5 if st % 2 == 0 else 1.0
            L.add("shaker", hat(0.12, 0.03, seed=21) * vel, t0 + (st + 0.0) * beat / 2,
                  pan=0.3 if st % 2 else -0.3)

    # bell melody over the second and third passes
    A4, B4, C5, D5, E5, F5, G5, A5, B5, C6 = 69, 71, 72, 74, 76, 77, 79, 81, 83, 84
    mel = [
        # pass 2 (bars 4-7)
        (4, 0, 1.5, E5), (4, 1.5, 0.5, D5), (4, 2, 1, C5), (4, 3, 1, E5),
        (5, 0, 2, A5), (5, 2, 1, G5), (5, 3, 1, E5),
        (6, 0, 1.5, G5), (6, 1.5, 0.5, E5), (6, 2, 2, D5),
        (7, 0, 1, D5), (7, 1, 1, B4), (7, 2, 2, D5),
        # pass 3 (bars 8-11)
        (8, 0, 1.5, A5), (8, 1.5, 0.5, G5), (8, 2, 2, E5),
        (9, 0, 1, F5), (9, 1, 1, E5), (9, 2, 2, C5),
        (10, 0, 1.5, E5), (10, 1.5, 0.5, G5), (10, 2, 2, C6),
        (11, 0, 1, B5), (11, 1, 1, G5), (11, 2, 1, D5), (11, 3, 1, E5),
    ]
    for (bb, bt, dur, m) in mel:
        f = midi_hz(m)
        n = int((dur * beat + 1.2) * SR)
        t = np.arange(n) / SR
        idx = 1.4 * np.exp(-t / 0.25)
        mod = np.sin(2 * np.pi * f * 2.0 * t) * idx
        s = np.sin(2 * np.pi * f * t + mod) * adsr(n, int(dur * beat * SR), 0.006, 0.5, 0.45, 0.6)
        s += 0.25 * np.sin(2 * np.pi * f * 2 * t) * np.exp(-t / 0.3)
        L.add("bell", s, bb * bar + bt * beat, pan=0.1)

    # levels and effects (all circular, so reverb and echo tails wrap)
    L.buses["pad"] = set_rms(L.buses["pad"], -20)
    L.buses["bass"] = set_rms(fft_filter(L.buses["bass"], hi=900, circular=True), -20)
    arp = set_rms(fft_filter(L.buses["arp"], lo=200, hi=6000, circular=True), -24)
    echo = circ_conv(arp, delay_ir(beat * 0.75, 0.45, 8))
    L.buses["arp"] = arp + fft_filter(echo, hi=2500, circular=True) * 0.55
    L.buses["bell"] = set_rms(L.buses["bell"], -24)
    L.buses["shaker"] = set_rms(L.buses["shaker"], -34)
    send = L.buses["pad"] * 0.5 + L.buses["arp"] * 0.6 + L.buses["bell"] * 0.9
    L.buses["verb"] = circ_conv(send, reverb_ir(3.5, 3.2, 31, 0.03, 2200)) * 0.45
    return render_music(L, -3.0, 1.1, comp=(2.0, 2.0)), L.n


def music_level():
    """Action loop: D minor, 120 BPM, 16 bars (2 x Dm Bb F C Dm Bb C A), 32 s."""
    bpm = 120.0
    beat = 60.0 / bpm
    bar = 4 * beat
    bars = 16
    L = Loop(bars * bar)
    prog = [
        (38, [62, 65, 69], [74, 77, 81, 86]),   # Dm
        (34, [62, 65, 70], [70, 74, 77, 82]),   # Bb
        (41, [60, 65, 69], [72, 77, 81, 84]),   # F
        (36, [60, 64, 67], [72, 76, 79, 84]),   # C
        (38, [62, 65, 69], [74, 77, 81, 86]),   # Dm
        (34, [62, 65, 70], [70, 74, 77, 82]),   # Bb
        (36, [60, 64, 67], [72, 76, 79, 84]),   # C
        (33, [61, 64, 69], [73, 76, 81, 85]),   # A
    ]
    K, S = kick(), snare()
    CH, OH = hat(0.08, 0.018, 13), hat(0.3, 0.09, 14)
    seed = 2000
    for b in range(bars):
        root, chord, arp = prog[b % 8]
        t0 = b * bar
        # drums
        for bt in range(4):
            L.add("kick", K, t0 + bt * beat)
        L.add("snare", S, t0 + 1 * beat, pan=0.05)
        L.add("snare", S, t0 + 3 * beat, pan=0.05)
        for st in range(16):
            if st % 4 == 2:
                L.add("hats", OH, t0 + st * beat / 4, pan=0.25, gain=0.55)
            else:
                L.add("hats", CH, t0 + st * beat / 4, pan=-0.2 if st % 2 else 0.15,
                      gain=0.75 if st % 2 == 0 else 0.45)
        if b % 8 == 7:  # a snare run into the next phrase
            for k, st in enumerate((12, 13, 14, 15)):
                L.add("snare", S, t0 + st * beat / 4, gain=0.35 + 0.15 * k, pan=-0.1 + 0.07 * k)
        # driving 8th-note bass with octave jumps
        for st in range(8):
            iv = 12 if st in (3, 7) else 0
            f = midi_hz(root - 12 + iv + 12)
            n = int(round(0.3 * SR))
            s = pluck(f, n, int(round(0.2 * SR)), 2400, 420, "saw", decay=0.12, fenv=0.05)
            s += 0.5 * osc(wavetable(f, 150, "sine"), f, n) * adsr(n, int(round(0.2 * SR)), 0.004, 0.2, 0.8, 0.04)
            L.add("bass", s, t0 + st * beat / 2)
        # chord stabs on the off-beats
        for st in (2, 6, 10, 14):
            n = int(round(0.35 * SR))
            acc = np.zeros((n, 2))
            for m in chord:
                seed += 1
                s = supersaw(midi_hz(m), n, 2600, voices=3, detune=0.10, seed=seed)
                tb = np.arange(n) / SR
                acc += s * (adsr(n, int(round(0.11 * SR)), 0.002, 0.08, 0.3, 0.07))[:, None] \
                    * (0.4 + 0.6 * np.exp(-tb / 0.04))[:, None]
            L.add("stabs", acc, t0 + st * beat / 4)
        # chip arpeggio, 16ths
        up = [0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 2, 1, 0, 2, 1, 3]
        for st in range(16):
            f = midi_hz(arp[up[st]])
            n = int(round(0.2 * SR))
            s = pluck(f, n, int(round(0.07 * SR)), 5000, 1600, "pulse", decay=0.06, fenv=0.04)
            L.add("arp", s * (0.9 if st % 4 == 0 else 0.65), t0 + st * beat / 4,
                  pan=0.35 if st % 2 else -0.35)
        # pad underneath
        n = int((bar + 0.8) * SR)
        for m in chord:
            seed += 1
            s = supersaw(midi_hz(m), n, 1100, voices=4, detune=0.15, seed=seed)
            L.add("pad", s * adsr(n, int(bar * SR), 0.25, 0.8, 0.8, 0.4)[:, None], t0)

    # lead melody over the second phrase (bars 8-15)
    A5, Bb5, C6, D6, E6, F6, G6, F5, D5, G5, Cs6 = 81, 82, 84, 86, 88, 89, 91, 77, 74, 79, 85
    mel = [
        (8, 0, 1, A5), (8, 1, 0.5, F5), (8, 1.5, 0.5, A5), (8, 2, 1.5, D6), (8, 3.5, 0.5, C6),
        (9, 0, 1.5, Bb5), (9, 1.5, 0.5, A5), (9, 2, 1, F5), (9, 3, 1, D5),
        (10, 0, 1, C6), (10, 1, 0.5, A5), (10, 1.5, 0.5, C6), (10, 2, 1.5, F6), (10, 3.5, 0.5, E6),
        (11, 0, 1, E6), (11, 1, 1, D6), (11, 2, 1, C6), (11, 3, 1, G5),
        (12, 0, 1, A5), (12, 1, 1, D6), (12, 2, 1, F6), (12, 3, 0.5, E6), (12, 3.5, 0.5, D6),
        (13, 0, 1.5, D6), (13, 1.5, 0.5, C6), (13, 2, 1, Bb5), (13, 3, 1, F5),
        (14, 0, 1, G5), (14, 1, 1, C6), (14, 2, 2, E6),
        (15, 0, 1.5, E6), (15, 1.5, 0.5, Cs6), (15, 2, 2, A5),
    ]
    for (bb, bt, dur, m) in mel:
        f = midi_hz(m - 12)
        n = int((dur * beat + 0.35) * SR)
        t = np.arange(n) / SR
        vib = 1.0 + 0.006 * np.sin(2 * np.pi * 5.5 * t) * np.minimum(1.0, t / 0.25)
        tab = wavetable(f, 2600, "saw")
        s = osc(tab, f, n, 0.0, vib) + 0.7 * osc(tab, f * 1.004, n, 0.37, vib)
        s = np.tanh(1.6 * s) * adsr(n, int(dur * beat * 0.95 * SR), 0.01, 0.3, 0.7, 0.12)
        L.add("lead", s, bb * bar + bt * beat)

    # a noise swell leading back to the top of the loop
    n = int(bar * SR)
    t = np.arange(n) / SR
    rng = np.random.default_rng(55)
    sw = fft_filter(rng.standard_normal(n), lo=2000, hi=9000) * (t / (bar)) ** 3
    L.add("swell", np.stack([sw, np.roll(sw, 300)], 1), (bars - 1) * bar)

    # side-chain pump from the four-on-the-floor kick
    per = int(round(beat * SR))
    tt = np.arange(L.n) % per / SR
    duck = 1.0 - 0.55 * np.minimum(1.0, tt / 0.006) * np.exp(-tt / 0.13)
    duck = np.minimum(1.0, duck + (tt < 0.006) * 0.0)
    duck2 = duck[:, None]

    B = L.buses
    B["kick"] = set_rms(B["kick"], -16)
    B["snare"] = set_rms(B["snare"], -20)
    B["hats"] = set_rms(B["hats"], -27)
    B["bass"] = set_rms(fft_filter(B["bass"], lo=40, hi=2500, circular=True), -18) * duck2
    B["stabs"] = set_rms(fft_filter(B["stabs"], lo=250, circular=True), -23) * duck2
    arp = set_rms(fft_filter(B["arp"], lo=300, hi=6000, circular=True), -25)
    echo = circ_conv(arp, delay_ir(beat * 0.75, 0.35, 6))
    B["arp"] = arp + fft_filter(echo, hi=3000, circular=True) * 0.45
    B["pad"] = set_rms(B["pad"], -26) * duck2
    lead = set_rms(fft_filter(B["lead"], hi=4500, circular=True), -20)
    lecho = circ_conv(lead, delay_ir(beat * 0.5, 0.3, 4))
    B["lead"] = lead + fft_filter(lecho, hi=2500, circular=True) * 0.35
    B["swell"] = set_rms(B["swell"], -36)
    send = B["snare"] * 0.6 + B["lead"] * 0.5 + B["stabs"] * 0.4 + B["pad"] * 0.3
    B["verb"] = circ_conv(send, reverb_ir(2.2, 1.8, 41, 0.02, 3000)) * 0.35
    return render_music(L, -3.0, 1.4, comp=(3.0, 3.0)), L.n


def make_music():
    for name, fn in (("snd_musica_menu", music_menu), ("snd_musica_nivel", music_level)):
        x, n = fn()
        rel = f"sounds/{name}.ogg"
        encode_ogg(rel, x)
        MANIFEST["sounds"][name] = {"file": rel, "seconds": round(n / SR, 6)}

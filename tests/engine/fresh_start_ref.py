#!/usr/bin/env python3
"""Levels of the first two seconds of sound that a fresh start of the weighting must not exceed.

For each signal of the table below, writes its first two seconds (float64, native order) to
OUTDIR/<row>.f64, and prints one line per row:

    <row> <name> <going> <LCpeak dB> <LAF max dB at ticks of 1200> <the same at ticks of 480> <Leq of the first s dB>

The levels are computed with scipy on the level engine's own weighting sections (their coefficients
as the filter table gives them: sections 1 and 3 give C times 10^-0.097, section 2 on top gives A):

- a sound that went on before the two seconds ("going" 1) is weighted from rest over its 1.5 s
  before them, so the readings are those of the settled weighting;
- a sound that begins with them ("going" 0) is weighted from rest: nothing came before it.

LCpeak is the highest mean of two successive squared C samples; LAF the highest mean of the last
6000 squared A samples (fewer at the start, divided by 6000 all the same) at the end of each tick of
1200 or 480 samples; the Leq the mean over the first second of (a^2)^(10/F), F given, in F log10.

Usage: fresh_start_ref.py OUTDIR F
"""
import os
import sys

import numpy as np
from scipy import signal

RATE = 48000
S1 = [0.96525096525, -1.34730163086, 0.38205066561, 1, -1.34730722798, 0.34905752979]
S2 = [0.94696969696, -1.89393939393, 0.94696969696, 1, -1.89387049481, 0.89515976917]
S3 = [0.6466654281, -0.38362237137, -0.26304305672, 1, -1.34730722798, 0.34905752979]
C_GAIN = 10 ** -0.097
LEAD = RATE * 3 // 2
SPAN = 2 * RATE


def square(f, phase):
    return lambda t: np.where(((f * t / RATE + phase) % 1.0) < 0.5, 0.5, -0.5)


def tone(f, phase):
    return lambda t: 0.5 * np.cos(2 * np.pi * (f * t / RATE + phase))


def hits(after_ms, f=31.5, decay=0.02, every=0.5):
    """Bass hits: a tone of f Hz decaying with `decay` s, every `every` s; the two seconds start
    after_ms after one began."""

    def g(t):
        s = (t / RATE + after_ms / 1000.0) % every
        return 0.5 * np.exp(-s / decay) * np.sin(2 * np.pi * f * s)

    return g


def decaying(f, decay, phase):
    return lambda t: np.where(t >= 0, 0.5 * np.exp(-t / RATE / decay) * np.cos(2 * np.pi * (f * t / RATE + phase)), 0.0)


def half_cycle(f):
    return lambda t: np.where((t >= 0) & (t < RATE / (2 * f)), 0.5 * np.sin(2 * np.pi * f * t / RATE), 0.0)


NOISE = np.random.default_rng(69).standard_normal(LEAD + SPAN) * 0.15


def noise(t):
    return NOISE[(t + LEAD).astype(int)]


def _pink():
    # White noise through a pinking filter (-3 dB per octave from 10 Hz to 20 kHz within 0.3 dB),
    # settled over a second before its first sample, at the white noise's RMS.
    white = np.random.default_rng(70).standard_normal(RATE + LEAD + SPAN)
    b = [0.049922035, -0.095993537, 0.050612699, -0.004408786]
    a = [1, -2.494956002, 2.017265875, -0.522189400]
    p = signal.lfilter(b, a, white)[RATE:]
    return p * (0.15 / np.std(p))


PINK = _pink()


def pink_noise(t):
    return PINK[(t + LEAD).astype(int)]


ROWS = (
    [(f"square {f} Hz phase {p}", True, square(f, p)) for f in (80, 100, 160, 250, 440) for p in (0.0, 0.3)]
    + [(f"bass hits, start {d} ms after one", True, hits(d)) for d in (0, 2, 4, 8)]
    + [
        (f"{f} Hz decaying {int(tau * 1000)} ms from the first sample, phase {p}", False, decaying(f, tau, p))
        for f, tau in ((20, 0.01), (31.5, 0.02), (60, 0.01))
        for p in (0.0, 0.75)
    ]
    + [(f"half a cycle of {f} Hz", False, half_cycle(f)) for f in (50, 100)]
    + [("noise", True, noise), ("pink noise", True, pink_noise)]
    + [(f"tone {f} Hz phase {p}", True, tone(f, p)) for f in (31.5, 125, 1000) for p in (0.0, 0.4)]
)


def weight(x):
    c = signal.sosfilt([S1, S3], x)
    return c * C_GAIN, signal.sosfilt([S2], c)


def main():
    outdir, big_f = sys.argv[1], float(sys.argv[2])
    t = np.arange(-LEAD, SPAN).astype(float)
    for row, (name, going, g) in enumerate(ROWS):
        x = g(t)
        x[:LEAD] = x[:LEAD] if going else 0.0
        c, a = weight(x)
        c, a = c[LEAD:], a[LEAD:]
        x[LEAD:].astype("<f8").tofile(os.path.join(outdir, f"{row}.f64"))
        peak = 10 * np.log10(np.max((c[1:] ** 2 + c[:-1] ** 2) / 2))
        sums = np.concatenate([[0.0], np.cumsum(a * a)])

        def laf(tick):
            ends = np.arange(tick, SPAN + 1, tick)
            return 10 * np.log10(np.max(sums[ends] - sums[np.maximum(ends - 6000, 0)]) / 6000)

        leq = big_f * np.log10(np.mean(np.power(a[:RATE] ** 2, 10.0 / big_f)))
        print(f"{row}\t{name}\t{int(going)}\t{peak:.4f}\t{laf(1200):.4f}\t{laf(480):.4f}\t{leq:.4f}")


if __name__ == "__main__":
    main()

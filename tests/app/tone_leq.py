#!/usr/bin/env python3
"""The A-weighted Leq that a measurement of a fed tone must read, computed here on its own.

The test's pipe writer feeds FRAMES frames of a sine of FREQ Hz whose 16-bit samples are
round(AMPLITUDE * 32767 * sin(2 pi FREQ (k mod P) / 48000)), P the whole seconds of samples after
which the sine comes back to its phase, digital silence before and after. The
samples are weighted with the A curve of IEC 61672-1 (its analog poles through the bilinear
transform at 48 kHz) and their energies summed as the definition of the Leq does: each sample
adds 10^((10 log10(y^2) + OFFSET) / Q) with the exchange rate of 3 dB per doubling,
Q = 3 / log10(2) (taken in single precision, as the measurement definition states it); the sum
over the PERIOD seconds of the Leq gives the Leq in dB.

With WAVE "square" the writer feeds the sine clipped hard instead, weighted by the level engine's
own A sections (see tone_cpeak.py).

Usage: tone_leq.py AMPLITUDE FREQ FRAMES PERIOD_S OFFSET_DB [WAVE]
Prints: "<Leq over the period in dB> <A-weighted level of the steady tone in dB>"
"""
import os
import sys

import numpy as np
from scipy import signal

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "engine"))
from fresh_start_ref import weight as engine_sections  # noqa: E402  (C, A of the engine's sections)
from tone_cpeak import wave  # noqa: E402  (the writer's wave)

RATE = 48000


def a_weighting(fs):
    f1, f2, f3, f4 = 20.598997, 107.65265, 737.86223, 12194.217
    a1000 = 1.9997
    num = [(2 * np.pi * f4) ** 2 * 10 ** (a1000 / 20), 0, 0, 0, 0]
    den = np.polymul([1, 4 * np.pi * f4, (2 * np.pi * f4) ** 2], [1, 4 * np.pi * f1, (2 * np.pi * f1) ** 2])
    den = np.polymul(np.polymul(den, [1, 2 * np.pi * f3]), [1, 2 * np.pi * f2])
    return signal.bilinear(num, den, fs)


def main():
    amp, freq, frames, period, offset = (float(a) for a in sys.argv[1:6])
    square = len(sys.argv) > 6 and sys.argv[6] == "square"
    frames = int(frames)
    q = 3.0 / float(np.float32(np.log10(2.0)))
    # The writer's sine comes back to its phase after the whole seconds `cycle`.
    cycle = RATE
    while (cycle * freq) % RATE != 0 and cycle < 100 * RATE:
        cycle += RATE
    k = np.arange(frames)
    tone = np.round(amp * 32767.0 * wave(freq, k % cycle, square)) / 32767.0
    quiet = np.zeros(RATE // 2)
    fed = np.concatenate([quiet, tone, quiet])
    if square:
        y = engine_sections(fed)[1]
    else:
        b, a = a_weighting(RATE)
        y = signal.lfilter(b, a, fed)
    sq = y * y
    energy = np.sum(np.power(sq, 10.0 / q)) * 10 ** (offset / q)
    leq = q * np.log10(energy / (period * RATE))
    # The steady tone: one second from the middle of the feed.
    mid = len(quiet) + frames // 2
    steady = sq[mid - RATE // 2 : mid + RATE // 2]
    level = q * np.log10(np.mean(np.power(steady, 10.0 / q))) + offset
    print(f"{leq:.4f} {level:.4f}")


if __name__ == "__main__":
    main()

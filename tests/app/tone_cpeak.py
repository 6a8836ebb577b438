#!/usr/bin/env python3
"""The C-weighted peak that a measurement of a steady fed tone must read, computed here on its own.

The test's pipe writer feeds a sine of FREQ Hz whose 16-bit samples are
round(AMPLITUDE * 32767 * sin(2 pi FREQ (k mod P) / 48000)), P the whole seconds of samples after
which the sine comes back to its phase. The samples are weighted with the C curve of
IEC 61672-1 (its analog poles through the bilinear transform at 48 kHz, 0 dB at 1 kHz) from rest,
over two phase periods and a second; the last phase period is the steady tone. The peak of two
samples is the level of the mean of their squares: 10 log10((y[n-1]^2 + y[n]^2) / 2) + OFFSET.

With WAVE "square" the writer feeds the sine clipped hard instead (+1 over the first half of each
cycle, -1 over the second), and the samples are weighted by the level engine's own C sections
(tests/engine/fresh_start_ref.py): a square wave's crest depends on the weighting up to half the
sample rate, where those sections and the bilinear curve part.

Usage: tone_cpeak.py AMPLITUDE FREQ OFFSET_DB [WAVE]
Prints: "<highest two-sample C-weighted peak of the steady tone in dB>"
"""
import os
import sys

import numpy as np
from scipy import signal

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "engine"))
from fresh_start_ref import weight as engine_sections  # noqa: E402  (C, A of the engine's sections)

RATE = 48000


def wave(freq, k, square):
    """The writer's wave of freq Hz at its samples k (within its phase period): the sine, or the sine
    clipped hard."""
    if square:
        return np.where(np.fmod(freq * k / RATE, 1.0) < 0.5, 1.0, -1.0)
    return np.sin(2 * np.pi * freq * k / RATE)


def c_weighting(fs):
    f1, f4 = 20.598997, 12194.217
    c1000 = -0.0619
    num = [(2 * np.pi * f4) ** 2 * 10 ** (-c1000 / 20), 0, 0]
    den = np.polymul([1, 4 * np.pi * f4, (2 * np.pi * f4) ** 2], [1, 4 * np.pi * f1, (2 * np.pi * f1) ** 2])
    return signal.bilinear(num, den, fs)


def main():
    amp, freq, offset = (float(a) for a in sys.argv[1:4])
    square = len(sys.argv) > 4 and sys.argv[4] == "square"
    period = RATE
    while (period * freq) % RATE != 0 and period < 100 * RATE:
        period += RATE
    k = np.arange(2 * period + RATE)
    tone = np.round(amp * 32767.0 * wave(freq, k % period, square)) / 32767.0
    if square:
        y = engine_sections(tone)[0][-period - 1 :]
    else:
        b, a = c_weighting(RATE)
        y = signal.lfilter(b, a, tone)[-period - 1 :]
    pair = (y[1:] ** 2 + y[:-1] ** 2) / 2
    print(f"{10 * np.log10(pair.max()) + offset:.4f}")


if __name__ == "__main__":
    main()

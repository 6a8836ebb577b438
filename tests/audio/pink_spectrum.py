#!/usr/bin/env python3
"""The spectrum of a recording of the test signal (raw little-endian 16-bit stereo at 48 kHz).

Pink noise falls by 3 dB per octave: every octave holds the same power. Prints the slope of the
power density between 50 Hz and 10 kHz (dB per octave) and the power of the octave 8-16 kHz
relative to the octave 1-2 kHz (dB), as "slope=S octave=O". The leading and trailing silence of
the recording is left out.

Usage: pink_spectrum.py RAWFILE
"""
import sys

import numpy as np
from scipy import signal


def main():
    data = np.fromfile(sys.argv[1], dtype="<i2")
    x = data[: len(data) // 2 * 2].reshape(-1, 2)[:, 0].astype(np.float64) / 32767.0
    sound = np.flatnonzero(x)
    if len(sound) < 48000:
        print("too little sound: %d frames" % len(sound))
        return 1
    x = x[sound[0]: sound[-1] + 1]
    f, p = signal.welch(x, fs=48000.0, nperseg=8192)
    sel = (f >= 50.0) & (f <= 10000.0)
    slope = np.polyfit(np.log2(f[sel]), 10.0 * np.log10(p[sel]), 1)[0]

    def band(lo, hi):
        s = (f >= lo) & (f < hi)
        return np.sum(p[s])

    octave = 10.0 * np.log10(band(8000.0, 16000.0) / band(1000.0, 2000.0))
    print("slope=%.3f octave=%.3f" % (slope, octave))
    return 0


if __name__ == "__main__":
    sys.exit(main())

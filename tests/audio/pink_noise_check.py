#!/usr/bin/env python3
"""Checks a recording of the test signal as the program played it (raw little-endian stereo).

The pink-noise table is computed here on its own from the generator's description (seed 38745,
the 32-bit linear congruential generator, six one-pole sections, 200 values discarded,
normalised to the largest magnitude). The recording must start with silence and then hold, from
a block boundary on, Round(gain * full scale * table value) on both channels, wrapping at the
table's end; its spectrum must fall by 3 dB per octave between 50 Hz and 10 kHz.

Usage: pink_noise_check.py RAWFILE BITS LEVEL_DB BLOCK_FRAMES
Prints the findings; exit code 0 when every check holds.
"""
import sys

import numpy as np
from scipy import signal


def pink_table(n=192000):
    seed = 38745
    s1 = s2 = s3 = s4 = s5 = s6 = 0.0
    table = np.empty(n)
    m = 0.0
    for i in range(-200, n):
        seed = (seed * 134775813 + 1) & 0xFFFFFFFF
        w = 2.0 * (seed / 4294967296.0) - 1.0
        s1 = 0.997 * s1 + 0.029591 * w
        s2 = 0.987 * s2 + 0.032534 * w
        s3 = 0.95 * s3 + 0.048056 * w
        s4 = 0.85 * s4 + 0.090579 * w
        s5 = 0.62 * s5 + 0.10899 * w
        s6 = 0.25 * s6 + 0.255784 * w
        if i >= 0:
            v = s1 + s2 + s3 + s4 + s5 + s6
            table[i] = v
            m = max(m, abs(v))
    return table / m


def main():
    path, bits, level_db, block = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
    failures = []
    table = pink_table()
    n = len(table)
    print("table max %.17g" % np.max(np.abs(table)))
    if np.max(np.abs(table)) != 1.0:
        failures.append("the table's largest magnitude is not exactly 1.0")

    full = 2147483647.0 if bits == 32 else 32767.0
    data = np.fromfile(path, dtype="<i4" if bits == 32 else "<i2")
    data = data[: len(data) // 2 * 2].reshape(-1, 2).astype(np.int64)
    if not np.array_equal(data[:, 0], data[:, 1]):
        failures.append("left and right differ")
    x = data[:, 0]
    nonzero = np.flatnonzero(x)
    if len(nonzero) == 0:
        print("no sound recorded")
        return 1
    first_block = nonzero[0] // block
    if first_block < 2:
        failures.append("the output does not start with two blocks of silence")
    # Blocks filled while the output was muted advanced the play position too; the two silent
    # start blocks did not.
    pos = ((first_block - 2) * block) % n
    played = x[first_block * block:]
    print("frames %d, sound from block %d, table position %d, compared %d" % (len(x), first_block, pos, len(played)))
    if len(played) < n + block:
        failures.append("too short to cover the whole table")
    gain = 10.0 ** (level_db / 20.0)
    g = gain * full
    idx = (pos + np.arange(len(played))) % n
    expected = np.rint(g * table[idx]).astype(np.int64)
    diff = np.flatnonzero(played != expected)
    if len(diff):
        k = diff[0]
        failures.append("%d samples differ from the table, first at %d: %d instead of %d" % (len(diff), k, played[k], expected[k]))

    f, p = signal.welch(played / full, fs=48000.0, nperseg=16384)
    sel = (f >= 50.0) & (f <= 10000.0)
    slope = np.polyfit(np.log2(f[sel]), 10.0 * np.log10(p[sel]), 1)[0]
    print("slope %.3f dB/octave" % slope)
    if not (-3.1 <= slope <= -2.9):
        failures.append("spectral slope %.3f dB/octave outside -3.0 +/- 0.1" % slope)

    for fmsg in failures:
        print("FAIL: " + fmsg)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

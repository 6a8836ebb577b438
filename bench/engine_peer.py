#!/usr/bin/env python3
"""The level engine's one-channel speed beside a peer in the same run.

The peer is scipy: A weighting with scipy.signal.sosfilt over the engine's own three sections
(state carried from call to call), then the energy sums a level meter needs (the sum of the
squares for the Leq and their largest value for the peak), block by block. It runs twice: with
as many samples per call as the engine's tick takes and with whole seconds (48,000 samples) per
call, the latter being scipy's best case because the cost of each call is shared by more
samples. Both sides are timed by the CPU time of their own process (not wall time), best of
several rounds, so that other work on the machine changes the figures as little as possible.

The engine's figure is bench_engine's one-channel tick (the calculation thread's tick, its
length in samples reported by the benchmark): its CPU time per tick (the benchmark library's
cpu_time) turned into seconds of audio per CPU second. Prints both figures and their ratio
against scipy's best.

usage: bench/engine_peer.py [--build build-release] [--rounds 5]
(bench_engine is looked for in BUILD/bench.)
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The engine's weighting sections in its order (sections 1, 3, 2): b0 b1 b2 1 a1 a2.
SECTIONS = [
    (0.96525096525, -1.34730163086, 0.38205066561, 1.0, -1.34730722798, 0.34905752979),
    (0.6466654281, -0.38362237137, -0.26304305672, 1.0, -1.34730722798, 0.34905752979),
    (0.94696969696, -1.89393939393, 0.94696969696, 1.0, -1.89387049481, 0.89515976917),
]


def scipy_rate(block, rounds, seconds=1.0):
    """Seconds of 48 kHz audio per CPU second, best of the rounds."""
    import numpy as np
    from scipy.signal import sosfilt
    sos = np.array(SECTIONS)
    rng = np.random.default_rng(42)
    n = 48000
    # The engine benchmark's signal: noise around -20 dBFS with a low-frequency sine.
    x = rng.normal(0.0, 0.07, n) + 0.05 * np.sin(0.01 * np.arange(n))
    zi = np.zeros((sos.shape[0], 2))
    best = 0.0
    sink = 0.0
    for _ in range(rounds):
        c0 = time.process_time()
        done = 0
        pos = 0
        while time.process_time() - c0 < seconds:
            blk = x[pos:pos + block]
            pos = (pos + block) % n
            a, zi = sosfilt(sos, blk, zi=zi)
            e = a * a
            sink += e.sum() + e.max()
            done += block
        rate = done / 48000.0 / (time.process_time() - c0)
        best = max(best, rate)
    return best, sink


def engine_rate(build, rounds):
    """(seconds of audio per CPU second, best of the rounds; samples per tick)"""
    exe = os.path.join(build, "bench", "bench_engine")
    best = 0.0
    tick = 0
    for _ in range(rounds):
        with tempfile.NamedTemporaryFile(suffix=".json") as f:
            subprocess.run([exe, "--benchmark_filter=BM_EngineTick/1$", "--benchmark_out_format=json",
                            "--benchmark_out=" + f.name, "--benchmark_min_time=1"], capture_output=True, check=True)
            data = json.load(open(f.name))
        for b in data["benchmarks"]:
            scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b.get("time_unit", "ns")]
            tick = int(b["tick_samples"])
            best = max(best, (tick / 48000.0) / (b["cpu_time"] * scale))
    return best, tick


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build-release"))
    ap.add_argument("--rounds", type=int, default=5)
    args = ap.parse_args()
    try:
        import scipy  # noqa: F401
    except ImportError:
        # Debian's scipy lives in the system interpreter.
        if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3"):
            os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
        sys.exit("scipy is missing (apt-get install python3-scipy)")
    with open("/proc/loadavg") as f:
        load0 = " ".join(f.read().split()[:3])
    engine, tick_samples = engine_rate(args.build, args.rounds)
    tick, _ = scipy_rate(tick_samples, args.rounds)
    whole, _ = scipy_rate(48000, args.rounds)
    with open("/proc/loadavg") as f:
        load1 = " ".join(f.read().split()[:3])
    print(f"engine one channel: {engine:.0f}x real time (CPU time)")
    print(f"scipy sosfilt A weighting + energy sums: {tick:.0f}x in ticks of {tick_samples} samples, "
          f"{whole:.0f}x in blocks of 48000")
    print(f"ratio engine/scipy = {engine / whole:.2f} (against scipy's blocks of 48000), "
          f"{engine / tick:.2f} (against its ticks of {tick_samples})")
    print(f"load average at start {load0}, at end {load1} ({os.cpu_count()} CPUs)")


if __name__ == "__main__":
    main()

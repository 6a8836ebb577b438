#!/usr/bin/env python3
"""Start-up of the program under a private X server: the time from starting the binary to the
splash window's and to the main window's first frame of a returning user (a first start, which
opens the audio dialog, runs before and is not counted; the welcome window is answered at once),
and the resident memory of the idle program. Prints the figures of each run and their medians.

usage: bench/startup.py path/to/vexlo [runs]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time


def start_x(tmp):
    rd, wr = os.pipe()
    x = subprocess.Popen(["Xvfb", "-displayfd", str(wr), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                         pass_fds=(wr,), stderr=subprocess.DEVNULL)
    os.close(wr)
    num = b""
    while not num.endswith(b"\n"):
        c = os.read(rd, 1)
        if not c:
            break
        num += c
    os.close(rd)
    return x, ":" + num.decode().strip()


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def one_run(binary, display, home):
    if True:
        env = dict(os.environ)
        run = os.path.join(home, "run")
        os.makedirs(run, mode=0o700, exist_ok=True)
        env.update({"VEXLO_REGISTRY_FILE": os.path.join(home, "settings.reg"), "XDG_RUNTIME_DIR": run,
                    "XDG_CONFIG_HOME": os.path.join(home, "config"), "XDG_DATA_HOME": os.path.join(home, "data"),
                    "HOME": home, "DISPLAY": display, "QT_QPA_PLATFORM": "xcb", "LANG": "C",
                    "VEXLO_AUTOTEST": "1"})
        env.pop("VEXLO_SCREENSHOT", None)
        t0 = time.monotonic() * 1000.0
        p = subprocess.Popen([binary], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True)
        splash = main = None
        for line in p.stdout:
            if line.startswith("VEXLO_MODAL_OPEN TTMessage"):
                # A new user's settings hold no valid calibration: the notice is answered as a
                # person would, through the test command channel.
                p.stdin.write("click btnRight\n")
                p.stdin.flush()
            elif line.startswith("VEXLO_SPLASH_FRAME"):
                splash = int(line.split()[1]) - t0
            elif line.startswith("VEXLO_FIRST_FRAME"):
                main = int(line.split()[1]) - t0
            elif line.startswith("VEXLO_READY"):
                break
        time.sleep(3.0)  # idle
        rss = rss_kb(p.pid) / 1024.0
        p.terminate()
        p.wait(timeout=15)
        return splash, main, rss


def main():
    binary = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    x, display = start_x(None)
    try:
        with tempfile.TemporaryDirectory() as home:
            # The first start of a new user (it chooses the audio input in the audio dialog) is not
            # counted: the figures are those of a user who starts the program again.
            one_run(binary, display, home)
            results = [one_run(binary, display, home) for _ in range(runs)]
    finally:
        x.terminate()
        x.wait()
    for s, m, r in results:
        print(f"splash first frame {s:7.1f} ms   main window first frame {m:7.1f} ms   idle RSS {r:6.1f} MB")
    print(f"median: splash {statistics.median(r[0] for r in results):.1f} ms, "
          f"main window {statistics.median(r[1] for r in results):.1f} ms, "
          f"idle RSS {statistics.median(r[2] for r in results):.1f} MB")


if __name__ == "__main__":
    main()

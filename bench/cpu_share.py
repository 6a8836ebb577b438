#!/usr/bin/env python3
"""CPU share of the running program with its live displays.

Starts the built program under an X server of its own (Xvfb -displayfd), with a temporary
registry file and VEXLO_AUTOTEST=1, and a PulseAudio server started in a private runtime folder
(tests/support/audio_server.sh) whose pipe source plays a 1 kHz tone at -20 dBFS; the registry
names that source as the program's input, and the user's settings measurement (written by the
build's bench/calibrated_user) holds a valid calibration; a calibration notice is answered. Then
the program is asked to start a measurement through its test command channel on standard input
("menu aMessungStarten") and the script waits until the program reports it running; then it
samples utime + stime of /proc/<pid>/stat over the measuring time and prints the share of one
core.

usage: bench/cpu_share.py [--build build] [--seconds 60] [--io-mode 2]
"""
import argparse
import math
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime (fields 14 and 15)


def start_xvfb():
    r, w = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    ready, _, _ = select.select([r], [], [], 15)
    number = os.read(r, 64).decode().strip() if ready else ""
    os.close(r)
    if not number:
        proc.kill()
        proc.wait()
        sys.exit("Xvfb did not start")
    return proc, ":" + number


def stop(proc, timeout=10):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


class TonePlayer(threading.Thread):
    """Writes a stereo s16le 48 kHz tone into the pipe source at the pace of the clock."""

    def __init__(self, fifo):
        super().__init__(daemon=True)
        self.fifo = fifo
        self.stop_flag = threading.Event()

    def run(self):
        fd = None
        while fd is None and not self.stop_flag.is_set():
            try:
                fd = os.open(self.fifo, os.O_WRONLY | os.O_NONBLOCK)
            except OSError:
                time.sleep(0.05)
        amp = 32767 * 10 ** (-20 / 20) * math.sqrt(2)
        block = 960  # 20 ms
        n = 0
        next_t = time.monotonic()
        while not self.stop_flag.is_set():
            frames = []
            for i in range(block):
                v = int(amp * math.sin(2 * math.pi * 1000 * (n + i) / 48000))
                frames.append(struct.pack("<hh", v, v))
            n += block
            try:
                os.write(fd, b"".join(frames))
            except BlockingIOError:
                pass
            except OSError:
                break
            next_t += block / 48000
            time.sleep(max(0.0, next_t - time.monotonic()))
        if fd is not None:
            os.close(fd)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--seconds", type=float, default=60)
    ap.add_argument("--io-mode", type=int, default=2,
                    help="input path stored before the start: 0 ALSA, 1 JACK, 2 PulseAudio (default)")
    args = ap.parse_args()
    binary = os.path.join(args.build, "vexlo")
    if not os.access(binary, os.X_OK):
        sys.exit(f"no program at {binary}")

    tmp = tempfile.mkdtemp(prefix="vexlo-cpu-")
    pulse_dir = os.path.join(tmp, "pulse")
    server = os.path.join(ROOT, "tests", "support", "audio_server.sh")
    xvfb, display = start_xvfb()
    prog = None
    player = None
    pulse_started = False
    try:
        subprocess.run(["bash", server, "start", "pulse", pulse_dir], check=True)
        pulse_started = True
        player = TonePlayer(os.path.join(pulse_dir, "source.fifo"))
        player.start()
        home = os.path.join(tmp, "home")
        os.makedirs(home)
        # The program's base folder: XDG_DATA_HOME/Vexlo_2026.
        subprocess.run([os.path.join(args.build, "bench", "calibrated_user"),
                        os.path.join(home, ".local", "share", "Vexlo_2026")], check=True)
        registry = os.path.join(tmp, "registry.reg")
        with open(registry, "w", encoding="utf-8") as f:
            f.write("Windows Registry Editor Version 5.00\n\n"
                    "[HKEY_CURRENT_USER\\Software\\Ravo Soft\\Vexlo2026]\n"
                    f'"IOMode"=dword:{args.io_mode:08x}\n'
                    '"WaveID"=dword:00000000\n'
                    '"wasIn"="vx_pipe"\n'
                    '"InputAssign"=dword:00000001\n')
        env = dict(os.environ)
        env.update({
            "DISPLAY": display,
            "QT_QPA_PLATFORM": "xcb",
            "QT_ENABLE_HIGHDPI_SCALING": "0",
            "VEXLO_REGISTRY_FILE": registry,
            "VEXLO_AUTOTEST": "1",
            "VEXLO_LOOPBACK_ONLY": "1",
            "XDG_RUNTIME_DIR": os.path.join(pulse_dir, "rt"),
            "PULSE_SERVER": "unix:" + os.path.join(pulse_dir, "rt", "pulse", "native"),
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        })
        prog = subprocess.Popen([binary], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True, bufsize=1)
        # Its output is read all the time, so that it never blocks on a full pipe.
        ready = threading.Event()
        running = threading.Event()

        def send(line):
            try:
                prog.stdin.write(line + "\n")
                prog.stdin.flush()
            except OSError:
                pass

        def read_output():
            for line in prog.stdout:
                if os.environ.get("VX_DEBUG"):
                    print(line.rstrip(), file=sys.stderr)
                if line.startswith("VEXLO_READY"):
                    ready.set()
                elif line.startswith("VEXLO_MODAL_OPEN TTMessage") and not ready.is_set():
                    send("click btnRight")  # the notice that the calibration is missing or old
                elif line.startswith("VEXLO_STATE") and "running=yes" in line:
                    running.set()

        threading.Thread(target=read_output, daemon=True).start()
        if not ready.wait(60):
            sys.exit("the program did not report that it is ready")
        send("menu aMessungStarten")
        for _ in range(100):
            if running.wait(0.2):
                break
            send("state")
        if not running.is_set():
            sys.exit("the measurement did not start")
        print(f"measurement running, program pid={prog.pid}", flush=True)
        time.sleep(2)  # start-up work settles
        hz = os.sysconf("SC_CLK_TCK")
        t0, c0 = time.monotonic(), cpu_ticks(prog.pid)
        time.sleep(args.seconds)
        t1, c1 = time.monotonic(), cpu_ticks(prog.pid)
        share = 100.0 * (c1 - c0) / hz / (t1 - t0)
        print(f"cpu_seconds={(c1 - c0) / hz:.2f} wall_seconds={t1 - t0:.1f}")
        print(f"cpu_share_percent={share:.2f}")
    finally:
        if prog is not None:
            stop(prog, 20)
        if player is not None:
            player.stop_flag.set()
            player.join(5)
        if pulse_started:
            subprocess.run(["bash", server, "stop", pulse_dir])
        stop(xvfb)
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()

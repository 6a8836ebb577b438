#!/usr/bin/env python3
"""CPU share of the running program with its live displays, and of the X server that shows them.

For each input path (PulseAudio, JACK) the built program starts under an X server of its own
(Xvfb -displayfd), with a temporary registry file and VEXLO_AUTOTEST=1, and a sound server
started in a private folder (tests/support/audio_server.sh):
- pulse: PulseAudio whose pipe source plays a 1 kHz tone at -20 dBFS; the registry names that
  source as the program's input;
- jack: a JACK server on the dummy driver (48 kHz, period 1024); jack_simple_client plays its
  sine into the program's first input port, beside the port's own (silent) link from
  system:capture_1.
The user's settings measurement (written by the build's bench/calibrated_user) holds a valid
calibration; a calibration notice is answered. Then the program is asked to start a measurement
through its test command channel on standard input ("menu aMessungStarten") and the script
waits until the program reports it running; then it samples utime + stime of /proc/<pid>/stat
of the program and of the X server over the measuring time (CPU time, not wall time, so other
work on the machine changes the figures little) and prints their shares of one core and their
sum, with the load average at the start and the end, and the wake-ups of each thread.
With --idle no measurement is started: the program shows its live level meter and clock only.

usage: bench/cpu_share.py [--build build] [--seconds 60] [--path both|pulse|jack] [--rounds 1]
                          [--jack-wait 300] [--idle]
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


def thread_switches(pid):
    """{tid: (name, voluntary context switches, CPU ticks)} of the process's threads."""
    out = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                vol = next(int(l.split()[1]) for l in f if l.startswith("voluntary_ctxt_switches"))
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            out[tid] = (name, vol, int(fields[11]) + int(fields[12]))
        except (OSError, StopIteration):
            pass
    return out


def start_xvfb():
    r, w = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    # The number and its newline come in two writes: the pipe stays open until the newline, as
    # Xvfb ends with a fatal error when its second write finds the pipe closed.
    data = b""
    deadline = time.monotonic() + 15
    while not data.endswith(b"\n"):
        ready, _, _ = select.select([r], [], [], max(0.0, deadline - time.monotonic()))
        chunk = os.read(r, 64) if ready else b""
        if not chunk:
            break
        data += chunk
    number = data.decode().strip() if data.endswith(b"\n") else ""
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


def wait_for(seconds, fn):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if fn():
            return True
        time.sleep(0.05)
    return False


def jack_env(name):
    env = dict(os.environ)
    env.update({"JACK_NO_START_SERVER": "1", "JACK_DEFAULT_SERVER": name})
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    return env


def jack_ports(env):
    r = subprocess.run(["jack_lsp"], env=env, capture_output=True, text=True)
    return r.stdout.split()


def measure_path(args, path):
    """Runs the program on one input path; returns (program %, X server %) of one core."""
    binary = os.path.join(args.build, "vexlo")
    tmp = tempfile.mkdtemp(prefix="vexlo-cpu-")
    server_dir = os.path.join(tmp, "server")
    server = os.path.join(ROOT, "tests", "support", "audio_server.sh")
    jname = f"vxcpu_{os.getpid()}_{int(time.time())}"
    xvfb, display = start_xvfb()
    prog = None
    player = None
    tone = None
    server_started = False
    try:
        home = os.path.join(tmp, "home")
        os.makedirs(home)
        env = dict(os.environ)
        env.pop("PULSE_SERVER", None)
        if path == "pulse":
            subprocess.run(["bash", server, "start", "pulse", server_dir], check=True)
            server_started = True
            player = TonePlayer(os.path.join(server_dir, "source.fifo"))
            player.start()
            reg = ('"IOMode"=dword:00000002\n"WaveID"=dword:00000000\n"wasIn"="vx_pipe"\n'
                   '"KalIOMode"=dword:00000002\n"KalWasIn"="vx_pipe"\n"KalWasVol"=dword:00000000\n')
            env.update({
                "XDG_RUNTIME_DIR": os.path.join(server_dir, "rt"),
                "PULSE_SERVER": "unix:" + os.path.join(server_dir, "rt", "pulse", "native"),
            })
        else:
            # JACK runs at most a few servers on one machine at a time (their shared-memory
            # registry is full with "Too many servers already active"); on a shared machine the
            # start is tried again while other servers end.
            deadline = time.monotonic() + args.jack_wait
            while subprocess.run(["bash", server, "start", "jack", server_dir, jname, "48000"],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
                subprocess.run(["bash", server, "stop", server_dir])
                if time.monotonic() > deadline:
                    sys.exit("JACK did not start (the machine may run as many JACK servers as it allows)")
                print("  jack: the server did not start; trying again in 10 s", flush=True)
                time.sleep(10)
            server_started = True
            jenv = jack_env(jname)
            tone = subprocess.Popen(["jack_simple_client", "vxcpu_tone"], env=jenv, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            if not wait_for(15, lambda: "vxcpu_tone:output1" in jack_ports(jenv)):
                sys.exit("the JACK tone client did not start")
            reg = (f'"IOMode"=dword:00000001\n"ASIODeviceName"="{jname}"\n"ASIOGuid"="{jname}"\n'
                   '"AsioInputID"=dword:00000000\n"ASIO96"=dword:00000000\n"WaveID"=dword:00000000\n'
                   f'"KalIOMode"=dword:00000001\n"KalAsioIn"="{jname}:0"\n"KalAsioGuid"="{jname}"\n')
            rt = os.path.join(tmp, "rt")
            os.makedirs(rt, mode=0o700)
            env.update(jack_env(jname))
            env["XDG_RUNTIME_DIR"] = rt
        # The program's base folder: XDG_DATA_HOME/Vexlo_2026.
        subprocess.run([os.path.join(args.build, "bench", "calibrated_user"),
                        os.path.join(home, ".local", "share", "Vexlo_2026")], check=True)
        registry = os.path.join(tmp, "registry.reg")
        with open(registry, "w", encoding="utf-8") as f:
            f.write("Windows Registry Editor Version 5.00\n\n"
                    "[HKEY_CURRENT_USER\\Software\\Ravo Soft\\Vexlo2026]\n" + reg +
                    '"InputAssign"=dword:00000001\n')
        env.update({
            "DISPLAY": display,
            "QT_QPA_PLATFORM": "xcb",
            "QT_ENABLE_HIGHDPI_SCALING": "0",
            "VEXLO_REGISTRY_FILE": registry,
            "VEXLO_AUTOTEST": "1",
            "VEXLO_LOOPBACK_ONLY": "1",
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

        last = []
        levels = [""]  # the last level line: whether the signal reaches the program

        def read_output():
            for line in prog.stdout:
                last.append(line.rstrip())
                del last[:-20]
                if os.environ.get("VX_DEBUG"):
                    print(line.rstrip(), file=sys.stderr)
                if line.startswith("VEXLO_LEVELS"):
                    levels[0] = line.rstrip()
                if line.startswith("VEXLO_READY"):
                    ready.set()
                elif line.startswith("VEXLO_MODAL_OPEN TTMessage") and not ready.is_set():
                    send("click btnRight")  # the notice that the calibration is missing or old
                elif line.startswith("VEXLO_STATE") and ("samples=yes" if args.idle else "running=yes") in line:
                    running.set()

        threading.Thread(target=read_output, daemon=True).start()
        if not ready.wait(180):
            sys.exit("the program did not report that it is ready; its last lines:\n  " + "\n  ".join(last))
        if path == "jack":
            jenv = jack_env(jname)
            if not wait_for(10, lambda: "Vexlo:in_1" in jack_ports(jenv)):
                sys.exit("no JACK port Vexlo:in_1")
            # The tone joins the port's own link from system:capture_1 (silence on the dummy
            # driver; JACK sums the two). That link stays: the program takes its loss for a lost
            # device and restarts its client, which drops every other link, the tone's too.
            subprocess.run(["jack_connect", "vxcpu_tone:output1", "Vexlo:in_1"], env=jenv)
        if not args.idle:
            send("menu aMessungStarten")
        for _ in range(100):
            if running.wait(0.2):
                break
            send("state")
        if not running.is_set():
            sys.exit("no samples arrived" if args.idle else "the measurement did not start")
        time.sleep(3)  # start-up work settles
        hz = os.sysconf("SC_CLK_TCK")
        t0, c0, x0, w0 = time.monotonic(), cpu_ticks(prog.pid), cpu_ticks(xvfb.pid), thread_switches(prog.pid)
        time.sleep(args.seconds)
        t1, c1, x1, w1 = time.monotonic(), cpu_ticks(prog.pid), cpu_ticks(xvfb.pid), thread_switches(prog.pid)
        share = 100.0 * (c1 - c0) / hz / (t1 - t0)
        xshare = 100.0 * (x1 - x0) / hz / (t1 - t0)
        # Wake-ups (voluntary context switches) and CPU share of each thread over the window.
        rows = []
        for tid, (name, vol, ticks) in w1.items():
            if tid in w0:
                rows.append((name, tid, (vol - w0[tid][1]) / (t1 - t0), 100.0 * (ticks - w0[tid][2]) / hz / (t1 - t0)))
        wakes = sum(r[2] for r in rows)
        print(f"  {path}: {wakes:.0f} wake-ups/s in all threads; {levels[0] or 'no level line'}"
              " (leqK leq peak vuRms vuPeak)", flush=True)
        for name, tid, rate, cpu in sorted(rows, key=lambda r: -r[2]):
            if rate >= 0.5 or cpu >= 0.05:
                main = " (main)" if tid == str(prog.pid) else ""
                print(f"    {name:<16} tid {tid:<8} {rate:7.1f} wake-ups/s {cpu:6.2f} %{main}", flush=True)
        return share, xshare
    finally:
        if prog is not None:
            stop(prog, 20)
        if player is not None:
            player.stop_flag.set()
            player.join(5)
        if tone is not None:
            stop(tone)
        if server_started:
            subprocess.run(["bash", server, "stop", server_dir])
        stop(xvfb)
        shutil.rmtree(tmp, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--seconds", type=float, default=60)
    ap.add_argument("--path", choices=["both", "pulse", "jack"], default="both")
    ap.add_argument("--rounds", type=int, default=1)
    ap.add_argument("--jack-wait", type=float, default=300, help="seconds to keep trying to start JACK")
    ap.add_argument("--idle", action="store_true", help="no measurement: the live meter and the clock only")
    args = ap.parse_args()
    if not os.access(os.path.join(args.build, "vexlo"), os.X_OK):
        sys.exit(f"no program at {args.build}/vexlo")
    paths = ["pulse", "jack"] if args.path == "both" else [args.path]
    with open("/proc/loadavg") as f:
        load0 = " ".join(f.read().split()[:3])
    for r in range(1, args.rounds + 1):
        for path in paths:
            prog, xs = measure_path(args, path)
            print(f"round={r} path={path}{' idle' if args.idle else ''} seconds={args.seconds:.0f} program_percent={prog:.2f} "
                  f"xserver_percent={xs:.2f} sum_percent={prog + xs:.2f}", flush=True)
    with open("/proc/loadavg") as f:
        load1 = " ".join(f.read().split()[:3])
    print(f"load average at start {load0}, at end {load1} ({os.cpu_count()} CPUs)")


if __name__ == "__main__":
    main()

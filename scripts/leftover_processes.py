#!/usr/bin/env python3
"""Names the processes a test run left running, ends them and fails.

scripts/test.sh exports VEXLO_TEST_RUN=<a value of its own> at its start; every process of the run
inherits it in its environment, and processes that run on after their parent ended are adopted
by init but keep it. Processes that write over their environment (Chromium's helpers name
themselves there) are found as descendants of a marked process. The caller and its ancestors are
left out; zombies are too (their parent reaps them or init does).

Usage: leftover_processes.py VALUE [GRACE_SECONDS]   exit 1 when a process of the run is left
       leftover_processes.py --self-test              leaks a process and checks it is found
A process has GRACE_SECONDS (default 10) to end by itself before it is taken for left behind.
"""
import os
import signal
import subprocess
import sys
import time

VARIABLE = b"VEXLO_TEST_RUN="


def processes():
    """{pid: (ppid, state)} of every process that is readable now."""
    table = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name, "rb") as f:
                stat = f.read()
        except OSError:
            continue
        # "pid (comm) state ppid ...": comm may hold spaces and parentheses.
        rest = stat[stat.rindex(b")") + 2:].split()
        table[int(name)] = (int(rest[1]), rest[0].decode())
    return table


def marked(pid, value):
    try:
        with open("/proc/%d/environ" % pid, "rb") as f:
            return VARIABLE + value in f.read().split(b"\0")
    except OSError:
        return False


def ancestors(table, pid):
    seen = set()
    while pid > 0 and pid not in seen:
        seen.add(pid)
        pid = table.get(pid, (0, ""))[0]
    return seen


def left(value):
    """The processes of the run that are left, their ids sorted."""
    table = processes()
    mine = ancestors(table, os.getpid())
    found = {pid for pid in table if pid not in mine and table[pid][1] != "Z" and marked(pid, value)}
    grown = True
    while grown:  # and every descendant of one of them
        extra = {pid for pid, (ppid, state) in table.items()
                 if ppid in found and pid not in found and pid not in mine and state != "Z"}
        found |= extra
        grown = bool(extra)
    return sorted(found)


def describe(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            cmd = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        with open("/proc/%d/stat" % pid, "rb") as f:
            stat = f.read()
        ppid = stat[stat.rindex(b")") + 2:].split()[1].decode()
    except OSError:
        return None
    return "pid %d (parent %s): %s" % (pid, ppid, cmd[:300] or "?")


def check(value, grace):
    deadline = time.monotonic() + grace
    while True:
        pids = left(value)
        if not pids or time.monotonic() >= deadline:
            break
        time.sleep(0.2)
    lines = [d for d in map(describe, pids) if d]
    if not lines:
        return 0
    print("== processes this test run started and left running (a test does not end what it starts):")
    for line in lines:
        print("  " + line)
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    return 1


def self_test():
    value = "self-test-%d-%d" % (os.getpid(), time.time_ns())
    env = dict(os.environ, VEXLO_TEST_RUN=value)
    # A process of the "run" whose parent is gone: adopted by init (or a subreaper) at once.
    shell = subprocess.Popen(["sh", "-c", "sleep 120 </dev/null >/dev/null 2>&1 & echo $!"], env=env, stdout=subprocess.PIPE)
    leaked = int(shell.communicate()[0])
    unmarked = subprocess.Popen(["sleep", "120"])
    try:
        found = left(value.encode())
        assert found == [leaked], "found %r, leaked %d" % (found, leaked)
        with open(os.devnull, "w") as quiet:
            stdout, sys.stdout = sys.stdout, quiet
            try:
                status = check(value.encode(), 0.5)
            finally:
                sys.stdout = stdout
        assert status == 1, "the leak did not fail the check"
        for _ in range(50):
            if not left(value.encode()):
                break
            time.sleep(0.1)
        assert not left(value.encode()), "the left process was not ended"
        assert check(value.encode(), 0.5) == 0, "a run with nothing left failed the check"
        assert unmarked.poll() is None, "a process of no run was ended"
    finally:
        unmarked.kill()
        unmarked.wait()
        try:
            os.kill(leaked, signal.SIGKILL)
        except OSError:
            pass
    print("left-process check self-test: passed")
    return 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    if len(sys.argv) not in (2, 3) or not sys.argv[1]:
        print("usage: leftover_processes.py VALUE [GRACE_SECONDS] | --self-test", file=sys.stderr)
        return 2
    return check(sys.argv[1].encode(), float(sys.argv[2]) if len(sys.argv) == 3 else 10.0)


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Drives the program's web page in chromium-headless-shell as a person at a browser would.

The browser runs with its DevTools endpoint on loopback; this script talks to the page over that
endpoint (a small WebSocket client of its own, standard library only), loads the page and then
works through the steps: each step waits until the button of the panel is shown, presses it with
a real mouse click at its centre (mouse down and up through the browser's input pipeline) and
waits until the panel's state text changes. A step "NAME@STATE" presses NAME only while the state
text starts with STATE; when the wizard falls back to the state of the step before (a level check
that lost the tone and found it again), that step is done again. The step "gone" waits until the
panel is hidden.
Each line of progress is printed ("STATE <text>", "CLICK <name>"). With the variable VX_SHOT_PREFIX
set, the page is drawn before each click to PREFIX_<n>_<name>.png.

Usage: cdp_drive.py PORT PANEL STEP... (PANEL: the element id of the panel, e.g. kalPanel; its
buttons are in the element PANEL with "Panel" replaced by "Buttons", its state in ...State)
Exit code 0 when every step was done.
"""
import base64
import ctypes
import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import urllib.request

STEP_TIMEOUT = 120.0
# Debian's chromium-headless-shell is a shell script that runs this binary as its child.
BROWSER_BINARY = "/usr/lib/chromium/chromium-headless-shell"


def own_group_dying_with_parent():
    """In the browser's process before it executes: a process group of its own, and SIGKILL when
    this script ends, however it ends (a test that fails kills it)."""
    os.setpgid(0, 0)
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def end_group(proc):
    """Ends the browser and every process of its group: SIGTERM, and SIGKILL to what is left."""
    for sig, grace in ((signal.SIGTERM, 20), (signal.SIGKILL, 5)):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            pass
        try:
            proc.wait(grace)
        except subprocess.TimeoutExpired:
            pass


def start_browser(profile, *extra):
    """The browser on a new profile with its DevTools endpoint on loopback, in a group of its own
    that dies with this script."""
    binary = BROWSER_BINARY if os.access(BROWSER_BINARY, os.X_OK) else "chromium-headless-shell"
    return subprocess.Popen(
        [binary, "--no-sandbox", "--disable-gpu", "--user-data-dir=" + profile, "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync", "--hide-scrollbars",
         *extra, "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0", "about:blank"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=own_group_dying_with_parent)


def devtools_endpoint(browser, profile):
    """The browser's DevTools port and path once it has opened them (within 60 s), else None."""
    active = os.path.join(profile, "DevToolsActivePort")
    deadline = time.time() + 60
    while not (os.path.exists(active) and len(open(active).read().split("\n")) >= 2):
        if time.time() > deadline or browser.poll() is not None:
            print("the browser did not open its DevTools endpoint")
            return None
        time.sleep(0.1)
    port, path = open(active).read().split("\n")[:2]
    return port.strip(), path.strip()


class WebSocket:
    def __init__(self, url):
        assert url.startswith("ws://")
        hostport, path = url[5:].split("/", 1)
        host, port = hostport.split(":")
        self.sock = socket.create_connection((host, int(port)), timeout=STEP_TIMEOUT)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall(("GET /%s HTTP/1.1\r\nHost: %s\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n" % (path, hostport, key)).encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(1)
            if not chunk:
                raise RuntimeError("the DevTools endpoint closed during the handshake")
            head += chunk
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise RuntimeError("no WebSocket: " + head.decode(errors="replace"))
        self.next_id = 0

    def _read(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise RuntimeError("the DevTools endpoint closed")
            data += chunk
        return data

    def send(self, text):
        payload = text.encode()
        mask = os.urandom(4)
        n = len(payload)
        if n < 126:
            header = struct.pack("!BB", 0x81, 0x80 | n)
        elif n < 65536:
            header = struct.pack("!BBH", 0x81, 0x80 | 126, n)
        else:
            header = struct.pack("!BBQ", 0x81, 0x80 | 127, n)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        self.sock.sendall(header + mask + masked)

    def receive(self):
        message = b""
        while True:
            b0, b1 = self._read(2)
            n = b1 & 0x7F
            if n == 126:
                n = struct.unpack("!H", self._read(2))[0]
            elif n == 127:
                n = struct.unpack("!Q", self._read(8))[0]
            data = self._read(n)
            opcode = b0 & 0x0F
            if opcode == 8:
                raise RuntimeError("the DevTools endpoint closed the connection")
            if opcode in (0, 1, 2):
                message += data
                if b0 & 0x80:
                    return message.decode()

    def call(self, method, **params):
        self.next_id += 1
        my_id = self.next_id
        self.send(json.dumps({"id": my_id, "method": method, "params": params}))
        while True:
            reply = json.loads(self.receive())
            if reply.get("id") == my_id:
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})


def evaluate(ws, expression):
    r = ws.call("Runtime.evaluate", expression=expression, returnByValue=True)
    return r.get("result", {}).get("value")


def panel_state(ws, panel):
    state = panel.replace("Panel", "State")
    return evaluate(ws, "(function(){var p=document.getElementById(%r), s=document.getElementById(%r);"
                        "return JSON.stringify({shown: !!p && !p.hidden && p.offsetParent !== null,"
                        "state: s ? s.textContent : ''});})()" % (panel, state))


def button_box(ws, panel, name):
    bar = panel.replace("Panel", "Buttons")
    return evaluate(ws, "(function(){var b=document.querySelector('#%s button[data-name=\"%s\"]');"
                        "if(!b||b.hidden||b.disabled||b.offsetParent===null)return null;"
                        "b.scrollIntoView({block:'center'});var r=b.getBoundingClientRect();"
                        "return JSON.stringify({x:r.left+r.width/2,y:r.top+r.height/2});})()" % (bar, name))


def click(ws, x, y):
    for kind in ("mousePressed", "mouseReleased"):
        ws.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=1)


def main():
    port, panel, steps = sys.argv[1], sys.argv[2], sys.argv[3:]
    profile = tempfile.mkdtemp()
    # SIGTERM ends this script through its clean-up below, as a failure does.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    browser = start_browser(profile, "--window-size=1280,1000")
    try:
        endpoint = devtools_endpoint(browser, profile)
        if endpoint is None:
            return 1
        devport = endpoint[0]
        targets = json.load(urllib.request.urlopen("http://127.0.0.1:%s/json/list" % devport, timeout=30))
        page = next(t for t in targets if t.get("type") == "page")
        ws = WebSocket(page["webSocketDebuggerUrl"])
        ws.call("Page.enable")
        ws.call("Page.navigate", url="http://127.0.0.1:%s/" % port)
        done = 0
        parsed = [(st.split("@", 1) + [""])[:2] for st in steps]
        k = 0
        while k < len(parsed):
            name, want = parsed[k]
            deadline = time.time() + STEP_TIMEOUT
            if name == "gone":
                while True:
                    s = json.loads(panel_state(ws, panel) or "{}")
                    if not s.get("shown"):
                        print("GONE")
                        break
                    if time.time() > deadline:
                        print("the panel stays: " + s.get("state", ""))
                        return 1
                    time.sleep(0.2)
                k += 1
                continue
            while True:
                s = json.loads(panel_state(ws, panel) or "{}")
                state = s.get("state", "")
                box = None
                if s.get("shown") and state.startswith(want):
                    box = json.loads(button_box(ws, panel, name) or "null")
                if box:
                    break
                # The wizard went back to where the step before acts (a level check that lost the
                # tone and found it again): that step is done again.
                if k > 0 and parsed[k - 1][1] and state.startswith(parsed[k - 1][1]) and parsed[k - 1][1] != want:
                    k -= 1
                    name, want = parsed[k]
                    print("BACK to " + want)
                    continue
                if time.time() > deadline:
                    print("no button %s at %r; the panel: %s" % (name, want, json.dumps(s)))
                    return 1
                time.sleep(0.2)
            print("STATE " + state)
            shot = os.environ.get("VX_SHOT_PREFIX")
            if shot:
                png = ws.call("Page.captureScreenshot", format="png").get("data", "")
                with open("%s_%d_%s.png" % (shot, done, name), "wb") as f:
                    f.write(base64.b64decode(png))
                # Where the button is now (the page may have moved meanwhile).
                box = json.loads(button_box(ws, panel, name) or "null") or box
            done += 1
            click(ws, box["x"], box["y"])
            clicked = time.time()
            print("CLICK " + name)
            sys.stdout.flush()
            while True:
                s = json.loads(panel_state(ws, panel) or "{}")
                if not s.get("shown") or s.get("state", "") != state:
                    break
                if time.time() > deadline:
                    print("the state stays %s after %s" % (state, name))
                    return 1
                # The page lays itself out anew now and then: a click that went where the button
                # was a moment before is made again where it is now.
                again = json.loads(button_box(ws, panel, name) or "null")
                if again and time.time() - clicked > 8.0:
                    click(ws, again["x"], again["y"])
                    clicked = time.time()
                    print("CLICK %s again" % name)
                time.sleep(0.2)
            k += 1
        print("STATE " + (json.loads(panel_state(ws, panel) or "{}").get("state", "")))
        return 0
    finally:
        end_group(browser)
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

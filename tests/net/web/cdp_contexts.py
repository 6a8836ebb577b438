#!/usr/bin/env python3
"""Several browsers behind one address: one chromium-headless-shell with COUNT browser contexts
(each with its own cookies, cache and connections, as separate browsers or phones behind a router
are) loads the web page of a server on loopback in every context at once, then watches the pages
for SECONDS seconds over the DevTools endpoint (a small WebSocket client of its own, standard
library only).

Every request that fails (no answer, or an answer of 400 or more) is printed as "FAILED <context>
<url> <reason>"; at the end one line per page: "PAGE <context> polls=<status polls answered>
fields=<1 when the page built its value fields> link=<the page's link state>".
Exit code 0 when no request failed, every page built its fields and polled at least MIN_POLLS
times.

Usage: cdp_contexts.py PORT COUNT SECONDS MIN_POLLS
"""
import base64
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
import urllib.parse

from cdp_drive import BROWSER_BINARY, end_group, own_group_dying_with_parent


class WebSocket:
    def __init__(self, url):
        assert url.startswith("ws://")
        hostport, path = url[5:].split("/", 1)
        host, port = hostport.split(":")
        self.sock = socket.create_connection((host, int(port)), timeout=60)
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
        self.events = []

    def _read(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise RuntimeError("the DevTools endpoint closed")
            data += chunk
        return data

    def send(self, method, session=None, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        payload = json.dumps(message).encode()
        mask = os.urandom(4)
        n = len(payload)
        if n < 126:
            header = struct.pack("!BB", 0x81, 0x80 | n)
        elif n < 65536:
            header = struct.pack("!BBH", 0x81, 0x80 | 126, n)
        else:
            header = struct.pack("!BBQ", 0x81, 0x80 | 127, n)
        self.sock.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))
        return self.next_id

    def receive(self, timeout):
        """The next message, or None when none came within `timeout` seconds."""
        self.sock.settimeout(timeout)
        try:
            b0, b1 = self._read(2)
        except socket.timeout:
            return None
        finally:
            self.sock.settimeout(60)
        message = b""
        while True:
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
                    return json.loads(message.decode())
            b0, b1 = self._read(2)

    def call(self, method, session=None, **params):
        my_id = self.send(method, session, **params)
        while True:
            reply = self.receive(60)
            if reply is None:
                raise RuntimeError("no answer to " + method)
            if reply.get("id") == my_id:
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})
            if "method" in reply:
                self.events.append(reply)


def main():
    port, count, seconds, min_polls = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
    profile = tempfile.mkdtemp()
    # SIGTERM ends this script through its clean-up below, as a failure does.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    binary = BROWSER_BINARY if os.access(BROWSER_BINARY, os.X_OK) else "chromium-headless-shell"
    browser = subprocess.Popen(
        [binary, "--no-sandbox", "--disable-gpu", "--user-data-dir=" + profile, "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync", "--hide-scrollbars",
         "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0", "about:blank"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=own_group_dying_with_parent)
    try:
        active = os.path.join(profile, "DevToolsActivePort")
        deadline = time.time() + 60
        while not (os.path.exists(active) and len(open(active).read().split("\n")) >= 2):
            if time.time() > deadline or browser.poll() is not None:
                print("the browser did not open its DevTools endpoint")
                return 1
            time.sleep(0.1)
        devport, path = open(active).read().split("\n")[:2]
        ws = WebSocket("ws://127.0.0.1:%s%s" % (devport.strip(), path.strip()))
        sessions = []
        for _ in range(count):
            context = ws.call("Target.createBrowserContext")["browserContextId"]
            target = ws.call("Target.createTarget", url="about:blank", browserContextId=context)["targetId"]
            session = ws.call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
            ws.call("Network.enable", session)
            ws.call("Page.enable", session)
            sessions.append(session)
        # Every context loads the page at once.
        for session in sessions:
            ws.send("Page.navigate", session, url="http://127.0.0.1:%s/" % port)
        urls = {}
        polls = {s: 0 for s in sessions}
        failed = 0
        end = time.time() + seconds
        pending = list(ws.events)
        ws.events.clear()
        while True:
            message = pending.pop(0) if pending else ws.receive(max(0.0, end - time.time()))
            if message is None or time.time() >= end:
                break
            session = message.get("sessionId")
            if session not in polls:
                continue
            which = sessions.index(session)
            method, params = message.get("method"), message.get("params", {})
            key = (session, params.get("requestId"))
            if method == "Network.requestWillBeSent":
                urls[key] = params["request"]["url"]
            elif method == "Network.responseReceived":
                status = params["response"]["status"]
                url = params["response"]["url"]
                if status >= 400:
                    failed += 1
                    print("FAILED %d %s HTTP %d" % (which, url, status))
                elif urllib.parse.urlparse(url).path == "/GETSTATUS":
                    polls[session] += 1
            elif method == "Network.loadingFailed":
                failed += 1
                print("FAILED %d %s %s" % (which, urls.get(key, "?"), params.get("errorText")))
        ok = failed == 0
        for which, session in enumerate(sessions):
            state = ws.call("Runtime.evaluate", session, returnByValue=True,
                            expression="JSON.stringify({fields: !!document.getElementById('wert7'),"
                                       "link: (window.VX && VX.link) ? VX.link.state : ''})")
            page = json.loads(state.get("result", {}).get("value") or "{}")
            print("PAGE %d polls=%d fields=%d link=%s" % (which, polls[session], 1 if page.get("fields") else 0,
                                                           page.get("link", "")))
            ok = ok and page.get("fields") and polls[session] >= min_polls
        sys.stdout.flush()
        return 0 if ok else 1
    finally:
        end_group(browser)
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

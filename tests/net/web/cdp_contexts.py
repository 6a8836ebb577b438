#!/usr/bin/env python3
"""Several browsers behind one address: one chromium-headless-shell with COUNT browser contexts
(each with its own cookies, cache and connections, as separate browsers or phones behind a router
are) loads the web page of a server on loopback in every context at once, then watches the pages
for SECONDS seconds over the DevTools endpoint (the web page driver's WebSocket client, standard
library only).

With --own-addresses each context reaches the server through a relay of its own on loopback whose
connections to the server come from an address of their own (127.0.0.2, 127.0.0.3 ...): as many
browsers as contexts, each from its own address. With --most-pages N a page may also be the
server's refusal page ("SORRY - No Display Possible") instead, and at most N pages may poll. With
--rounds R the contexts are made, load the page at once, are watched and closed R times, waiting
between rounds until the server has ended their sessions.

Every request that fails (no answer, or an answer of 400 or more) is printed as "FAILED <context>
<url> <reason>"; at the end of each round one line per page: "PAGE <context> polls=<status polls
answered> fields=<1 when the page built its value fields> link=<the page's link state>
refused=<1 when the page is the refusal page>".
Exit code 0 when, in every round, every page built its fields, polled at least MIN_POLLS times and
none of its requests failed, or (with --most-pages) it is the refusal page and only its document
was refused; and at most N pages polled.

Usage: cdp_contexts.py PORT COUNT SECONDS MIN_POLLS [--own-addresses] [--most-pages N] [--rounds R]
"""
import json
import select
import shutil
import signal
import socket
import sys
import tempfile
import threading
import time
import urllib.parse

from cdp_drive import WebSocket, devtools_endpoint, end_group, start_browser


class SessionSocket(WebSocket):
    """The DevTools connection with messages to a target's session, and the events that come
    between the answers kept in order."""

    def __init__(self, url):
        super().__init__(url)
        self.events = []

    def post(self, method, session=None, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        self.send(json.dumps(message))
        return self.next_id

    def next_message(self, timeout):
        """The next message, or None when none came within `timeout` seconds."""
        if not select.select([self.sock], [], [], timeout)[0]:
            return None
        return json.loads(self.receive())

    def call(self, method, session=None, **params):
        my_id = self.post(method, session, **params)
        while True:
            reply = self.next_message(60)
            if reply is None:
                raise RuntimeError("no answer to " + method)
            if reply.get("id") == my_id:
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})
            if "method" in reply:
                self.events.append(reply)


class Relay:
    """A listener on 127.0.0.1 whose every connection is carried to the server's port on loopback
    from the address `source`, byte for byte in both directions."""

    def __init__(self, port, source):
        self.port, self.source = int(port), source
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(64)
        self.own_port = self.listener.getsockname()[1]
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            server = socket.socket()
            try:
                server.bind((self.source, 0))
                server.connect(("127.0.0.1", self.port))
            except OSError:
                client.close()
                server.close()
                continue
            ends = [2, threading.Lock()]
            for a, b in ((client, server), (server, client)):
                threading.Thread(target=self.pump, args=(a, b, client, server, ends), daemon=True).start()

    @staticmethod
    def pump(a, b, client, server, ends):
        try:
            while True:
                data = a.recv(65536)
                if not data:
                    break
                b.sendall(data)
            b.shutdown(socket.SHUT_WR)
        except OSError:
            # A reset on one side resets the other.
            for s in (client, server):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
        with ends[1]:
            ends[0] -= 1
            if ends[0] == 0:
                client.close()
                server.close()

    def close(self):
        self.listener.close()


def one_round(ws, port, count, seconds, min_polls, relays, most_pages):
    """Makes the contexts, loads the page in all of them at once and watches them; True when the
    round passed. The contexts are closed again."""
    contexts, sessions = [], []
    for _ in range(count):
        context = ws.call("Target.createBrowserContext")["browserContextId"]
        target = ws.call("Target.createTarget", url="about:blank", browserContextId=context)["targetId"]
        session = ws.call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
        ws.call("Network.enable", session)
        ws.call("Page.enable", session)
        contexts.append(context)
        sessions.append(session)
    # Every context loads the page at once.
    for which, session in enumerate(sessions):
        page_port = relays[which].own_port if relays else port
        ws.post("Page.navigate", session, url="http://127.0.0.1:%s/" % page_port)
    urls = {}
    polls = {s: 0 for s in sessions}
    failures = {s: [] for s in sessions}
    end = time.time() + seconds
    pending = list(ws.events)
    ws.events.clear()
    while True:
        message = pending.pop(0) if pending else ws.next_message(max(0.0, end - time.time()))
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
                failures[session].append(urllib.parse.urlparse(url).path)
                print("FAILED %d %s HTTP %d" % (which, url, status))
            elif urllib.parse.urlparse(url).path == "/GETSTATUS":
                polls[session] += 1
        elif method == "Network.loadingFailed":
            failures[session].append("(%s)" % params.get("errorText"))
            print("FAILED %d %s %s" % (which, urls.get(key, "?"), params.get("errorText")))
    ok = True
    polling = 0
    for which, session in enumerate(sessions):
        state = ws.call("Runtime.evaluate", session, returnByValue=True,
                        expression="JSON.stringify({fields: !!document.getElementById('wert7'),"
                                   "link: (window.VX && VX.link) ? VX.link.state : '',"
                                   "refused: !!document.body && document.body.innerText"
                                   ".indexOf('SORRY - No Display Possible') >= 0})")
        page = json.loads(state.get("result", {}).get("value") or "{}")
        refused = bool(page.get("refused"))
        print("PAGE %d polls=%d fields=%d link=%s refused=%d" % (which, polls[session], 1 if page.get("fields") else 0,
                                                                 page.get("link", ""), 1 if refused else 0))
        whole = page.get("fields") and polls[session] >= min_polls and not failures[session]
        polling += 1 if polls[session] > 0 else 0
        # The refusal page: only its document (and the icon a browser may ask for) was refused.
        refusal = (most_pages is not None and refused and not page.get("fields") and polls[session] == 0
                   and "/" in failures[session] and set(failures[session]) <= {"/", "/favicon.ico"})
        ok = ok and (whole or refusal)
    if most_pages is not None and polling > most_pages:
        print("%d pages polled, more than %d" % (polling, most_pages))
        ok = False
    for context in contexts:
        ws.call("Target.disposeBrowserContext", browserContextId=context)
    sys.stdout.flush()
    return ok


def main():
    args = sys.argv[1:]
    own_addresses = "--own-addresses" in args
    if own_addresses:
        args.remove("--own-addresses")
    most_pages, rounds = None, 1
    for name in ("--most-pages", "--rounds"):
        if name in args:
            i = args.index(name)
            value = int(args[i + 1])
            del args[i:i + 2]
            if name == "--most-pages":
                most_pages = value
            else:
                rounds = value
    port, count, seconds, min_polls = args[0], int(args[1]), float(args[2]), int(args[3])
    profile = tempfile.mkdtemp()
    # SIGTERM ends this script through its clean-up below, as a failure does.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    relays = [Relay(port, "127.0.0.%d" % (2 + i)) for i in range(count)] if own_addresses else []
    browser = start_browser(profile)
    try:
        endpoint = devtools_endpoint(browser, profile)
        if endpoint is None:
            return 1
        ws = SessionSocket("ws://127.0.0.1:%s%s" % endpoint)
        ok = True
        for r in range(rounds):
            if r > 0:
                # The server ends the sessions of the closed contexts 5 s after their last request.
                time.sleep(6)
            print("ROUND %d" % r)
            passed = one_round(ws, port, count, seconds, min_polls, relays, most_pages)
            print("ROUND %d %s" % (r, "passed" if passed else "FAILED"))
            ok = ok and passed
        sys.stdout.flush()
        return 0 if ok else 1
    finally:
        end_group(browser)
        for relay in relays:
            relay.close()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

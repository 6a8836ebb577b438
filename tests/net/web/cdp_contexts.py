#!/usr/bin/env python3
"""Several browsers behind one address: one chromium-headless-shell with COUNT browser contexts
(each with its own cookies, cache and connections, as separate browsers or phones behind a router
are) loads the web page of a server on loopback in every context at once, then watches the pages
for SECONDS seconds over the DevTools endpoint (the web page driver's WebSocket client, standard
library only).

Every request that fails (no answer, or an answer of 400 or more) is printed as "FAILED <context>
<url> <reason>"; at the end one line per page: "PAGE <context> polls=<status polls answered>
fields=<1 when the page built its value fields> link=<the page's link state>".
Exit code 0 when no request failed, every page built its fields and polled at least MIN_POLLS
times.

Usage: cdp_contexts.py PORT COUNT SECONDS MIN_POLLS
"""
import json
import select
import shutil
import signal
import sys
import tempfile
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


def main():
    port, count, seconds, min_polls = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
    profile = tempfile.mkdtemp()
    # SIGTERM ends this script through its clean-up below, as a failure does.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    browser = start_browser(profile)
    try:
        endpoint = devtools_endpoint(browser, profile)
        if endpoint is None:
            return 1
        ws = SessionSocket("ws://127.0.0.1:%s%s" % endpoint)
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
            ws.post("Page.navigate", session, url="http://127.0.0.1:%s/" % port)
        urls = {}
        polls = {s: 0 for s in sessions}
        failed = 0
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

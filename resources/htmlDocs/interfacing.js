// The page's side of the program's command interface: every command is a POST whose path names
// it, answered with plain text. The status block is polled a few times a second; a lost
// connection is retried without reloading the page, and a refused one fetches the page's session
// again.
"use strict";
(function (VX) {
  VX.link = { state: "connecting", lastOk: 0, lastSessionFetch: 0, refusedText: "" };

  // Sends one command; resolves with the reply text, rejects with an Error whose "status" is the
  // HTTP status (0 when there was no answer).
  VX.post = function (command) {
    var ctrl = typeof AbortController === "function" ? new AbortController() : null;
    var timer = ctrl ? window.setTimeout(function () { ctrl.abort(); }, VX.REQUEST_TIMEOUT_MS) : 0;
    return fetch("/" + encodeURIComponent(command), {
      method: "POST",
      cache: "no-store",
      credentials: "same-origin",
      signal: ctrl ? ctrl.signal : undefined
    }).then(function (resp) {
      return resp.text().then(function (body) {
        if (timer) window.clearTimeout(timer);
        if (!resp.ok) {
          var e = new Error("HTTP " + resp.status);
          e.status = resp.status;
          e.body = body;
          throw e;
        }
        return body;
      });
    }, function (err) {
      if (timer) window.clearTimeout(timer);
      var e = new Error(String(err && err.message ? err.message : err));
      e.status = 0;
      throw e;
    });
  };

  // Reads the status block "length;n0;n1;...". Returns null when it is not one.
  VX.parseStatus = function (reply) {
    if (typeof reply !== "string") return null;
    var cut = reply.indexOf(";");
    if (cut < 1) return null;
    var text = reply.substring(cut + 1);
    var parts = text.split(";");
    if (parts.length < VX.POS.extra) return null;
    var nums = [];
    for (var i = 0; i < VX.POS.extra; i++) {
      var n = VX.intOr(parts[i], null);
      if (n === null) return null;
      nums.push(n);
    }
    var extra = parts.slice(VX.POS.extra);
    return {
      wert: nums.slice(VX.POS.wert, VX.POS.wert + VX.FIELD_COUNT),
      state: nums[VX.POS.state],
      color: nums.slice(VX.POS.color, VX.POS.color + VX.FIELD_COUNT),
      label: nums.slice(VX.POS.label, VX.POS.label + VX.FIELD_COUNT),
      blocks: nums[VX.POS.blocks],
      info: nums[VX.POS.info],
      extra: extra,
      extraText: extra.join(";")
    };
  };

  // The body text of a refusal page, read without running or inserting its markup.
  function refusalText(body) {
    try {
      var doc = new DOMParser().parseFromString(String(body || ""), "text/html");
      return VX.cleanText((doc.body && doc.body.textContent) || "").trim();
    } catch (e) {
      return "";
    }
  }

  // A refused command means this browser's session is unknown to the program (after a restart,
  // or while all places are taken): the page is fetched again, which hands out a session when a
  // place is free. At most once in five seconds.
  function renewSession() {
    var now = Date.now();
    if (now - VX.link.lastSessionFetch < 5000) return Promise.resolve();
    VX.link.lastSessionFetch = now;
    return fetch("/", { method: "GET", cache: "no-store", credentials: "same-origin" })
      .then(function (r) { return r.text(); }, function () { return ""; });
  }

  function setLink(state, text) {
    VX.link.state = state;
    if (state === "refused") VX.link.refusedText = text || "";
    if (VX.onLinkChange) VX.onLinkChange(state);
  }

  // Polls the status block for ever; onStatus(status) may return a promise, and the next poll
  // waits for it, so requests never pile up.
  VX.startPolling = function (onStatus) {
    var wasDown = true;
    function next(delay) {
      window.setTimeout(round, delay);
    }
    function round() {
      VX.post(VX.CMD.status).then(function (reply) {
        var st = VX.parseStatus(reply);
        if (!st) throw Object.assign(new Error("status"), { status: 200 });
        VX.link.lastOk = Date.now();
        var fresh = wasDown;
        wasDown = false;
        if (VX.link.state !== "ok") setLink("ok");
        return Promise.resolve(onStatus(st, fresh)).then(function () { next(VX.POLL_MS); });
      }).catch(function (err) {
        wasDown = true;
        if (err && err.status === 403) {
          setLink("refused", refusalText(err.body));
          renewSession().then(function () { next(VX.RETRY_MS); });
        } else {
          setLink("lost");
          next(VX.RETRY_MS);
        }
      });
    }
    round();
  };
})(window.VX);

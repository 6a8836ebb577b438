// The menu behind the header's button: day or night view (remembered by the browser) and the
// peak reset.
"use strict";
(function (VX) {
  var KEY = "vexloScheme";

  function stored() {
    try {
      return window.localStorage.getItem(KEY);
    } catch (e) {
      return null;
    }
  }

  // The scheme: "?night" or "?day" in the address, else the stored choice, else the system's.
  VX.initialScheme = function () {
    var q = window.location.search;
    if (/[?&]night\b/.test(q)) return "night";
    if (/[?&]day\b/.test(q)) return "day";
    var s = stored();
    if (s === "day" || s === "night") return s;
    return window.matchMedia && window.matchMedia("(prefers-color-scheme: dark)").matches ? "night" : "day";
  };

  VX.applyScheme = function (scheme) {
    var b = document.body;
    b.classList.toggle("night", scheme === "night");
    b.classList.toggle("day", scheme !== "night");
  };

  VX.buildMenu = function () {
    var menu = VX.byId("menu");
    var button = VX.byId("menuButton");
    function close() {
      menu.hidden = true;
      button.setAttribute("aria-expanded", "false");
    }
    function item(text, action) {
      var b = VX.make("button", "", text);
      b.type = "button";
      b.addEventListener("click", function () {
        close();
        action();
      });
      menu.appendChild(b);
      return b;
    }
    item(VX.T.day, function () { choose("day"); });
    item(VX.T.night, function () { choose("night"); });
    VX.menuPeak = item(VX.T.peakReset, function () { VX.sendCommand(VX.CMD.peakReset); });
    VX.menuPeak.disabled = true;
    button.addEventListener("click", function (ev) {
      ev.stopPropagation();
      menu.hidden = !menu.hidden;
      button.setAttribute("aria-expanded", menu.hidden ? "false" : "true");
    });
    document.addEventListener("click", function (ev) {
      if (!menu.hidden && !menu.contains(ev.target)) close();
    });
    document.addEventListener("keydown", function (ev) {
      if (ev.key === "Escape") close();
    });
  };

  function choose(scheme) {
    try {
      window.localStorage.setItem(KEY, scheme);
    } catch (e) {
      // a browser without storage keeps the choice for this page only
    }
    VX.applyScheme(scheme);
    VX.requestFit();
  }

  VX.updateMenu = function (state) {
    if (VX.menuPeak) VX.menuPeak.disabled = !(state === VX.STATE.pinkSilent || state === VX.STATE.pinkAudible);
  };
})(window.VX);

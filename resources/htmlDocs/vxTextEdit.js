// Texts from the program as the page shows them: cut to a sane length, a value text split into
// number and unit, numbers in tenths written with one decimal.
"use strict";
(function (VX) {
  // A server text as shown: control characters removed, cut to VX.MAX_SERVER_TEXT.
  VX.cleanText = function (text) {
    var t = text === undefined || text === null ? "" : String(text);
    t = t.replace(/[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f]/g, "");
    if (t.length > VX.MAX_SERVER_TEXT) t = t.substring(0, VX.MAX_SERVER_TEXT) + "\u2026";
    return t;
  };

  // "98.3; dB(A)" -> { zahl: "98.3", einheit: "dB(A)" }. The text before the first ";" is the
  // value, the rest the unit.
  VX.splitWert = function (text) {
    var t = VX.cleanText(text);
    var i = t.indexOf(";");
    if (i < 0) return { zahl: t.trim(), einheit: "" };
    return { zahl: t.substring(0, i).trim(), einheit: t.substring(i + 1).trim() };
  };

  // Tenths as text with one decimal: -62 -> "-6.2".
  VX.tenths = function (n) {
    var v = Number(n);
    if (!isFinite(v)) return "---";
    var neg = v < 0;
    var a = Math.abs(Math.round(v));
    return (neg ? "-" : "") + Math.floor(a / 10) + "." + (a % 10);
  };

  // Hundredths as text with two decimals.
  VX.hundredths = function (n) {
    var v = Number(n);
    if (!isFinite(v)) return "---";
    return (v / 100).toFixed(2);
  };

  // An integer field of the status block, or the fallback when it is none.
  VX.intOr = function (text, fallback) {
    if (text === undefined || text === null || !/^-?\d+$/.test(String(text).trim())) return fallback;
    return parseInt(text, 10);
  };
})(window.VX);

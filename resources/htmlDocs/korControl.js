// The correction-factor wizard driven from the page: shown while the program reports the wizard
// open for remote use. Its text is: step; three numbers; a part that depends on the step.
"use strict";
(function (VX) {
  var buttons = null;

  VX.buildKorPanel = function () {
    VX.setText(VX.byId("korTitle"), VX.T.korTitle);
    var rows = [
      ["next", VX.T.next, VX.CMD.korNext],
      ["repeat", VX.T.repeat, VX.CMD.korRepeat],
      ["volMinus", VX.T.volMinus, VX.CMD.korVMinus],
      ["volPlus", VX.T.volPlus, VX.CMD.korVPlus]
    ];
    VX.KORR.absLevels.forEach(function (db) {
      rows.push(["abs" + db, "\u2212" + db + " dB", VX.CMD.absVol + db]);
    });
    rows.push(["noiseOn", VX.T.noiseOn, VX.CMD.noiseOn]);
    rows.push(["noiseOff", VX.T.noiseOff, VX.CMD.noiseOff]);
    rows.push(["cancel", VX.T.cancel, VX.CMD.korCancel, "warn"]);
    buttons = VX.buildButtons(VX.byId("korButtons"), rows);
  };

  // Reads the wizard's text; null when it is none.
  VX.parseKorr = function (text) {
    var parts = String(text || "").split(";");
    if (parts.length < 4) return null;
    var nums = [];
    for (var i = 0; i < 4; i++) {
      var v = VX.intOr(parts[i], null);
      if (v === null) return null;
      nums.push(v);
    }
    var rest = parts.slice(4).join(";");
    if (rest.length > 0 && rest.charAt(rest.length - 1) === ";") rest = rest.substring(0, rest.length - 1);
    return { step: nums[0], a: nums[1], c: nums[2], z: nums[3], rest: rest };
  };

  VX.updateKorPanel = function (st) {
    var panel = VX.byId("korPanel");
    var k = st.state === VX.STATE.korRemote ? VX.parseKorr(st.extraText) : null;
    VX.show(panel, k !== null);
    if (!k) return;
    var K = VX.KORR;
    VX.setText(VX.byId("korState"), VX.T.step + " " + k.step);
    var pairs = [];
    var info = "";
    var names = ["next", "repeat", "cancel"];
    if (K.isIn(K.levelSetting, k.step)) {
      pairs.push([VX.T.inLevel, k.a + " dB"]);
      pairs.push(["C", VX.tenths(k.c) + " dB"], ["Z", VX.tenths(k.z) + " dB"]);
      pairs.push([VX.T.outLevel, k.rest.replace(/dB$/, "") + " dB"]);
      names = names.concat(["volMinus", "volPlus"], K.absLevels.map(function (db) { return "abs" + db; }));
    } else {
      pairs.push(["A", VX.tenths(k.a) + " dB"], ["C", VX.tenths(k.c) + " dB"], ["Z", VX.tenths(k.z) + " dB"]);
      if (K.isIn(K.measuring, k.step)) {
        pairs.push([VX.T.remaining, k.rest + " s"]);
      } else if (K.isIn(K.immission, k.step)) {
        var sig = VX.T.signal[k.rest];
        pairs.push([VX.T.testSignal, sig !== undefined ? sig : k.rest]);
        if (k.rest === "ON") names.push("noiseOff");
        else if (k.rest === "OFF") names.push("noiseOn");
      } else if (K.isIn(K.configuration, k.step)) {
        info = k.rest;
      } else if (K.isIn(K.locations, k.step)) {
        info = k.rest.split(K.locationSeparator).join("\n");
      } else if (K.isIn(K.describe, k.step)) {
        info = k.rest;
      }
    }
    VX.fillValues(VX.byId("korValues"), pairs);
    VX.setText(VX.byId("korInfo"), VX.cleanText(info));
    VX.showButtons(buttons, names);
  };
})(window.VX);

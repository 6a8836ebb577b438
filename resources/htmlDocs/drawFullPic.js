// Builds the page's fixed parts once: the eight value fields (caption, number, unit), the test
// signal and peak buttons, and the footer.
"use strict";
(function (VX) {
  VX.buildFields = function () {
    var felder = VX.byId("felder");
    for (var i = 0; i < VX.FIELD_COUNT; i++) {
      var large = VX.LARGE_FIELDS.indexOf(i) >= 0;
      var feld = VX.make("div", "feld c0" + (large ? " gross" : ""));
      feld.id = "feld" + i;
      feld.dataset.colorClass = "c0";
      var label = VX.make("span", "feldLabel", "");
      label.id = "label" + i;
      var wert = VX.make("span", "feldWert");
      var zahl = VX.make("span", "feldZahl", "---");
      zahl.id = "wert" + i;
      var einheit = VX.make("span", "feldEinheit", "");
      einheit.id = "unit" + i;
      wert.appendChild(zahl);
      wert.appendChild(einheit);
      feld.appendChild(label);
      feld.appendChild(wert);
      felder.appendChild(feld);
    }
    VX.requestFit();
  };

  VX.buildSignalBar = function () {
    VX.signalButtons = VX.buildButtons(VX.byId("signalBar"), [
      ["startPink", VX.T.startPink, VX.CMD.startPink],
      ["stopPink", VX.T.stopPink, VX.CMD.stopPink, "warn"],
      ["peakReset", VX.T.peakReset, VX.CMD.peakReset]
    ]);
  };

  // The test-signal buttons follow the program's state: on while silent, off while audible,
  // peak reset in both.
  VX.updateSignalBar = function (state) {
    var names = [];
    if (state === VX.STATE.pinkSilent) names = ["startPink", "peakReset"];
    else if (state === VX.STATE.pinkAudible) names = ["stopPink", "peakReset"];
    VX.showButtons(VX.signalButtons, names);
  };

  VX.buildFooter = function () {
    var fuss = VX.byId("fuss");
    fuss.appendChild(VX.make("span", "", VX.T.footer));
    fuss.appendChild(document.createTextNode(" \u00b7 " + VX.T.blocks + ": "));
    var blocks = VX.make("span", "", "0");
    blocks.id = "blocks";
    fuss.appendChild(blocks);
  };
})(window.VX);

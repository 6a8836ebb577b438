// The calibration wizard driven from the page: shown while the program reports a calibration
// under remote control. Its part of the status block starts with the wizard's status; with the
// wizard open the crest factor (tenths), the level, the progress and the microphone follow (and
// a warning text with status 4); after the wizard the log's values follow.
"use strict";
(function (VX) {
  var buttons = null;

  VX.buildKalPanel = function () {
    VX.setText(VX.byId("kalTitle"), VX.T.kalTitle);
    buttons = VX.buildButtons(VX.byId("kalButtons"), [
      ["next", VX.T.next, VX.CMD.kalNext],
      ["repeat", VX.T.repeat, VX.CMD.kalRepeat],
      ["cancel", VX.T.cancel, VX.CMD.kalCancel, "warn"]
    ]);
  };

  VX.updateKalPanel = function (st) {
    var panel = VX.byId("kalPanel");
    var active = st.state === VX.STATE.kalRemote && st.extra.length > 0;
    VX.show(panel, active);
    if (!active) return;
    var kal = VX.intOr(st.extra[0], -1);
    var stateText = VX.T.kal[kal];
    VX.setText(VX.byId("kalState"), stateText !== undefined ? stateText : String(kal));
    var n = st.extra.slice(1, 5);
    var pairs = [];
    var progress = -1;
    if (n.length >= 4 && kal === 7) {
      pairs = [[VX.T.average, n[0] + " dB"], [VX.T.warnPeak, n[1] + " dB"], [VX.T.count, n[2]],
               [VX.T.offDif, VX.hundredths(n[3]) + " dB"]];
    } else if (n.length >= 4) {
      pairs = [[VX.T.crest, VX.tenths(n[0])], [VX.T.maxDb, n[1] + " dB"], [VX.T.proz, n[2] + " %"],
               [VX.T.mic, n[3]]];
      progress = VX.intOr(n[2], -1);
    }
    VX.fillValues(VX.byId("kalValues"), pairs);
    var bar = VX.byId("kalProgress");
    VX.show(bar, kal === 2 && progress >= 0);
    if (progress >= 0) VX.byId("kalProgressBar").style.setProperty("width", Math.min(100, progress) + "%");
    // With status 4 the rest of the block is the warning text (it may hold ";" itself).
    var info = kal === 4 ? st.extra.slice(5).join(";") : "";
    VX.setText(VX.byId("kalInfo"), VX.cleanText(info));
    var names = ["cancel"];
    // On the idle measuring page (0, 6) Next starts the level check, as the wizard's Start does.
    if (kal === 0 || kal === 6 || kal === 8 || kal === 3 || kal === 4 || kal === 5) names.push("next");
    if (kal === 3 || kal === 4 || kal === 9) names.push("repeat");
    VX.showButtons(buttons, names);
  };
})(window.VX);

// Start of the page: builds it, then follows the program's status block.
"use strict";
(function (VX) {
  VX.onLinkChange = function (state) {
    var line = VX.byId("connection");
    line.classList.toggle("lost", state === "lost");
    line.classList.toggle("refused", state === "refused");
    var text = VX.T[state] || "";
    if (state === "refused" && VX.link.refusedText) text = VX.link.refusedText;
    VX.setText(line, text);
  };

  // One status block: after a lost connection everything is fetched anew.
  function onStatus(st, fresh) {
    if (fresh) {
      VX.resetFields();
      VX.resetLabels();
    }
    VX.updateSignalBar(st.state);
    VX.updateMenu(st.state);
    VX.updateKalPanel(st);
    VX.updateKorPanel(st);
    return Promise.all([VX.updateFields(st), VX.updateLabels(st)]);
  }

  function start() {
    VX.applyScheme(VX.initialScheme());
    VX.buildFields();
    VX.buildSignalBar();
    VX.buildKalPanel();
    VX.buildKorPanel();
    VX.buildMenu();
    VX.buildFooter();
    VX.onLinkChange("connecting");
    VX.startPolling(onStatus);
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
  else start();
})(window.VX);

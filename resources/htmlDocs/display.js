// The eight value fields: the value texts are fetched when their change counters move, the
// colour classes come with every status block.
"use strict";
(function (VX) {
  var knownWert = [];

  VX.resetFields = function () {
    knownWert = [];
  };

  function fetchWert(i, counter) {
    return VX.post(VX.CMD.wert + i).then(function (text) {
      var w = VX.splitWert(text);
      VX.setText(VX.byId("wert" + i), w.zahl);
      VX.setText(VX.byId("unit" + i), w.einheit);
      knownWert[i] = counter;
      VX.requestFit();
    }, function () {});
  }

  // Applies one status block to the fields; returns a promise for the texts it fetches.
  VX.updateFields = function (st) {
    var jobs = [];
    for (var i = 0; i < VX.FIELD_COUNT; i++) {
      VX.setColorClass(VX.byId("feld" + i), st.color[i]);
      if (knownWert[i] !== st.wert[i]) jobs.push(fetchWert(i, st.wert[i]));
    }
    VX.setText(VX.byId("blocks"), st.blocks);
    return Promise.all(jobs);
  };
})(window.VX);

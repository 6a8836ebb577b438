// Fits the value texts into their fields: the number's font size follows the field's width, and
// a text that would still overflow is made smaller until it fits.
"use strict";
(function (VX) {
  var pending = false;

  function fitField(feld) {
    var zahl = feld.querySelector(".feldZahl");
    var wert = feld.querySelector(".feldWert");
    if (!zahl || !wert) return;
    var width = feld.clientWidth - 20;
    if (width <= 0) return;
    var large = feld.classList.contains("gross");
    var size = Math.max(18, Math.min(large ? 96 : 56, width / (large ? 4.2 : 4.6)));
    zahl.style.setProperty("font-size", size + "px");
    var guard = 0;
    while (wert.scrollWidth > width && size > 12 && guard < 40) {
      size -= 2;
      zahl.style.setProperty("font-size", size + "px");
      guard++;
    }
  }

  VX.fitAll = function () {
    pending = false;
    var felder = document.querySelectorAll(".feld");
    for (var i = 0; i < felder.length; i++) fitField(felder[i]);
  };

  // Asks for a fit at the next frame (several changes in one poll fit once).
  VX.requestFit = function () {
    if (pending) return;
    pending = true;
    window.requestAnimationFrame(VX.fitAll);
  };

  window.addEventListener("resize", VX.requestFit);
  window.addEventListener("orientationchange", VX.requestFit);
})(window.VX);

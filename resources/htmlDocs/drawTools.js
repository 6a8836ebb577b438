// Small helpers that build and change the page. Every text from the program goes in through
// textContent; nothing here parses markup.
"use strict";
(function (VX) {
  VX.byId = function (id) {
    return document.getElementById(id);
  };

  // Creates an element with a class and, optionally, a text.
  VX.make = function (tag, className, text) {
    var e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined && text !== null) e.textContent = String(text);
    return e;
  };

  // Sets a text only when it differs (no needless layout work four times a second).
  VX.setText = function (e, text) {
    if (!e) return;
    var t = text === undefined || text === null ? "" : String(text);
    if (e.textContent !== t) e.textContent = t;
  };

  VX.show = function (e, visible) {
    if (!e) return;
    var hide = !visible;
    if (e.hidden !== hide) e.hidden = hide;
  };

  // Replaces the class "cN" of an element by the given colour class.
  VX.setColorClass = function (e, cls) {
    if (!e) return;
    var c = Number(cls);
    if (!(c >= 0 && c < VX.COLOR_CLASSES)) c = 0;
    var want = "c" + c;
    if (e.dataset.colorClass === want) return;
    if (e.dataset.colorClass) e.classList.remove(e.dataset.colorClass);
    e.classList.add(want);
    e.dataset.colorClass = want;
  };

  // A named value box of a wizard panel.
  VX.valueBox = function (name, value) {
    var box = VX.make("div", "panelValue");
    box.appendChild(VX.make("span", "name", name));
    box.appendChild(VX.make("span", "wert", value));
    return box;
  };

  // Shows name/value pairs in a container, reusing its boxes.
  VX.fillValues = function (container, pairs) {
    if (!container) return;
    while (container.children.length > pairs.length) container.removeChild(container.lastChild);
    for (var i = 0; i < pairs.length; i++) {
      var box = container.children[i];
      if (!box) {
        box = VX.valueBox("", "");
        container.appendChild(box);
      }
      VX.setText(box.children[0], pairs[i][0]);
      VX.setText(box.children[1], pairs[i][1]);
    }
  };
})(window.VX);

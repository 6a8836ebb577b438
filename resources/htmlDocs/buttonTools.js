// The page's buttons: each sends one command and shows that it is on its way.
"use strict";
(function (VX) {
  // Creates a button that sends command (a string, or a function returning one) when pressed.
  VX.commandButton = function (text, command, extraClass) {
    var b = VX.make("button", "vxButton" + (extraClass ? " " + extraClass : ""), text);
    b.type = "button";
    b.addEventListener("click", function () {
      var cmd = typeof command === "function" ? command() : command;
      if (!cmd || b.disabled) return;
      VX.sendCommand(cmd, b);
    });
    return b;
  };

  // Sends a command; the button (if any) is disabled until the answer is there.
  VX.sendCommand = function (command, button) {
    if (button) {
      button.disabled = true;
      button.classList.add("busy");
    }
    function done() {
      if (!button) return;
      button.disabled = false;
      button.classList.remove("busy");
    }
    return VX.post(command).then(done, function () {
      done();
      if (VX.onLinkChange) VX.onLinkChange(VX.link.state);
    });
  };

  // Shows exactly the buttons whose names are listed; names are the buttons' dataset.name.
  VX.showButtons = function (buttons, names) {
    for (var key in buttons) {
      if (Object.prototype.hasOwnProperty.call(buttons, key)) VX.show(buttons[key], names.indexOf(key) >= 0);
    }
  };

  // Fills a bar with buttons made from [name, text, command, class] rows; returns them by name.
  VX.buildButtons = function (bar, rows) {
    var buttons = {};
    for (var i = 0; i < rows.length; i++) {
      var r = rows[i];
      var b = VX.commandButton(r[1], r[2], r[3]);
      b.dataset.name = r[0];
      b.hidden = true;
      bar.appendChild(b);
      buttons[r[0]] = b;
    }
    return buttons;
  };
})(window.VX);

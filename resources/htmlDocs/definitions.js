// Shared constants of the web page: the commands the program answers, the polling rhythm, the
// layout of the status block and the activity states it reports.
"use strict";
var VX = window.VX || {};
window.VX = VX;

VX.FIELD_COUNT = 8;
VX.POLL_MS = 250;            // four status requests a second
VX.RETRY_MS = 1000;          // after a failed request
VX.REQUEST_TIMEOUT_MS = 3000;
VX.MAX_SERVER_TEXT = 2000;   // longer server texts are cut before they are shown

VX.CMD = {
  status: "GETSTATUS",
  header: "GETHEADER",
  wert: "GETWERT",
  label: "GETLABEL",
  startPink: "STARTPINK",
  stopPink: "STOPPINK",
  peakReset: "PEAKRESET",
  kalNext: "KALNEXT",
  kalCancel: "KALCANCEL",
  kalRepeat: "KALREPEAT",
  korNext: "KORNEXT",
  korCancel: "KORCANCEL",
  korRepeat: "KORREPEAT",
  korVPlus: "KORVPLUS",
  korVMinus: "KORVMINUS",
  noiseOn: "INOISEON",
  noiseOff: "INOISEOFF",
  absVol: "ABSVOL"
};

// Activity states of the program (the ninth number of the status block).
VX.STATE = {
  pinkSilent: 1,
  running: 2,
  kalRemote: 3,
  pinkAudible: 4,
  korRemote: 5
};

// Positions in the status block (after the length prefix).
VX.POS = {
  wert: 0,      // 8 change counters of the value texts
  state: 8,     // activity state
  color: 9,     // 8 colour classes
  label: 17,    // 8 change counters of the captions
  blocks: 25,   // number of evaluation blocks
  info: 26,     // counter of measurement starts and stops
  extra: 27     // wizard values, when a wizard is driven from here
};

// Colour classes of a value field: 0 neutral, 1 normal, 2 warning, 3 limit,
// 4 near the limit (blinking), 5 above the limit (blinking).
VX.COLOR_CLASSES = 6;

// Which fields are drawn large (the two main values).
VX.LARGE_FIELDS = [0, 1];

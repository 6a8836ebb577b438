// Constants of the correction wizard as the status block reports it: its steps (the first number
// of its text) grouped by what the page offers at that step.
"use strict";
(function (VX) {
  VX.KORR = {
    // Steps with a description text (the fifth part is the text).
    describe: [1, 6, 32],
    // The immission page: the fifth part is "NONE", "ON" or "OFF" (internal test signal).
    immission: [4, 20],
    // Measuring steps: the fifth part is the remaining seconds.
    measuring: [5, 8, 26, 35],
    // Measuring steps whose three numbers are live differences (tenths of dB).
    liveDifference: [8, 26],
    // Level setting: the fifth part is the output level "NdB"; the first number may be the
    // input level in dB full scale.
    levelSetting: [11, 19],
    // Configuration page: the fifth part is the duration text.
    configuration: [24],
    // Location list: the rest is the location text, parts separated by " § ".
    locations: [30],
    // Fixed output levels offered as buttons (dB below full scale).
    absLevels: [10, 20, 30, 40, 50],
    locationSeparator: " \u00a7 "
  };
  VX.KORR.isIn = function (list, step) {
    return list.indexOf(step) >= 0;
  };
})(window.VX);

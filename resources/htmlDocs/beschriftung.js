// The page's own texts in English or German (by the browser's language), and the texts the
// program supplies: the captions of the value fields and the event name.
"use strict";
(function (VX) {
  var de = /^de\b/i.test(navigator.language || "");
  VX.T = de ? {
    connecting: "Verbindung wird aufgebaut \u2026",
    ok: "Verbunden",
    lost: "Keine Verbindung zum Programm \u2013 neuer Versuch l\u00e4uft \u2026",
    refused: "Kein freier Platz",
    startPink: "Testsignal an",
    stopPink: "Testsignal aus",
    peakReset: "Spitzenwerte zur\u00fccksetzen",
    day: "Tagansicht",
    night: "Nachtansicht",
    kalTitle: "Kalibrierung",
    korTitle: "Korrekturfaktoren",
    next: "Weiter",
    cancel: "Abbrechen",
    repeat: "Wiederholen",
    volPlus: "Pegel +1 dB",
    volMinus: "Pegel \u22121 dB",
    noiseOn: "Rauschen an",
    noiseOff: "Rauschen aus",
    blocks: "Bewertungsbl\u00f6cke",
    footer: "Vexlo 2026 \u2013 Webansicht",
    kal: {
      0: "Messseite bereit (Kalibrator)", 6: "Messseite bereit (Schallpegelmesser)",
      1: "Pegelpr\u00fcfung l\u00e4uft", 9: "Pegel zu niedrig oder Crestfaktor au\u00dferhalb des Bereichs",
      8: "Pegel plausibel \u2013 Weiter ist m\u00f6glich", 2: "Messung l\u00e4uft", 3: "Messung beendet",
      4: "Warnung \u2013 bitte pr\u00fcfen", 5: "Hinweis", 7: "Bemerkung zum Kalibrierprotokoll wird bearbeitet"
    },
    crest: "Crestfaktor", maxDb: "Pegel", proz: "Fortschritt", mic: "Mikrofon",
    average: "Mittelwert", warnPeak: "Spitzen-Warnung", count: "Anzahl", offDif: "Abweichung",
    step: "Schritt", remaining: "Restzeit", outLevel: "Ausgangspegel", duration: "Dauer",
    testSignal: "Internes Testsignal", inLevel: "Eingangspegel",
    signal: { NONE: "nicht verf\u00fcgbar", ON: "an", OFF: "aus" }
  } : {
    connecting: "Connecting \u2026",
    ok: "Connected",
    lost: "No connection to the program \u2013 trying again \u2026",
    refused: "No free place",
    startPink: "Test signal on",
    stopPink: "Test signal off",
    peakReset: "Reset peak values",
    day: "Day view",
    night: "Night view",
    kalTitle: "Calibration",
    korTitle: "Correction factors",
    next: "Next",
    cancel: "Cancel",
    repeat: "Repeat",
    volPlus: "Level +1 dB",
    volMinus: "Level \u22121 dB",
    noiseOn: "Noise on",
    noiseOff: "Noise off",
    blocks: "Evaluation blocks",
    footer: "Vexlo 2026 \u2013 web view",
    kal: {
      0: "Measuring page ready (calibrator)", 6: "Measuring page ready (sound level meter)",
      1: "Level check running", 9: "Input too low or crest factor out of range",
      8: "Level plausible \u2013 Next is offered", 2: "Measuring", 3: "Measurement finished",
      4: "Warning \u2013 please check", 5: "Note", 7: "Editing the calibration log remark"
    },
    crest: "Crest factor", maxDb: "Level", proz: "Progress", mic: "Microphone",
    average: "Average", warnPeak: "Peak warning", count: "Count", offDif: "Deviation",
    step: "Step", remaining: "Remaining", outLevel: "Output level", duration: "Duration",
    testSignal: "Internal test signal", inLevel: "Input level",
    signal: { NONE: "not available", ON: "on", OFF: "off" }
  };
  document.documentElement.lang = de ? "de" : "en";

  var knownLabel = [];
  var knownInfo = null;

  // Forgets what was fetched, so that everything is fetched anew (after a lost connection).
  VX.resetLabels = function () {
    knownLabel = [];
    knownInfo = null;
  };

  // Fetches the captions whose change counter moved and the event name when the program started
  // or stopped a measurement. Returns a promise for all of them.
  VX.updateLabels = function (st) {
    var jobs = [];
    for (var i = 0; i < VX.FIELD_COUNT; i++) {
      if (knownLabel[i] === st.label[i]) continue;
      jobs.push(fetchLabel(i, st.label[i]));
    }
    if (knownInfo !== st.info) {
      var info = st.info;
      jobs.push(VX.post(VX.CMD.header).then(function (text) {
        VX.setText(VX.byId("eventName"), VX.cleanText(text === "---" ? "" : text));
        document.title = "Vexlo \u2013 " + VX.cleanText(text === "---" ? "" : text);
        knownInfo = info;
      }, function () {}));
    }
    return Promise.all(jobs);
  };

  function fetchLabel(i, counter) {
    return VX.post(VX.CMD.label + i).then(function (text) {
      VX.setText(VX.byId("label" + i), VX.cleanText(text === "---" ? "" : text));
      knownLabel[i] = counter;
    }, function () {});
  }
})(window.VX);

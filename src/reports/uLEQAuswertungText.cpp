// The plain-text protocol and the value list of a measurement.
#include <QCoreApplication>

#include "common/uMainStrings.h"
#include "common/uReportFormat.h"
#include "common/uVXTools.h"
#include "platform/uFileVersion.h"
#include "reports/uLEQAuswertung.h"

namespace vx {

namespace {

const QString kDash = QStringLiteral("---");
// Counts the wrapped text alone; the label and its tabs come on top.
constexpr int kWrapWidth = 90;

// With the default minimum of 2, a text of a single character counts as not entered; callers pass
// 1 where one character is a valid entry.
QString OrDash(const QString& s, int minLength = 2) { return s.size() >= minLength ? s : kDash; }

// Appends to the caller's list through a reference, so the list must outlive the memo. Lines go
// straight into it, which is why everything added before an exception is still there when the
// listing breaks off.
class TMemo {
 public:
  explicit TMemo(QStringList& lines) : lines_(lines) {}
  void Plain(const QString& text) { lines_ << text; }
  void Blank() { lines_ << QString(); }
  // Label and value: two tabs after a label of at most 20 characters, one after a longer one.
  void Line(const QString& value, const QString& label) {
    lines_ << label + (label.size() <= 20 ? QStringLiteral("\t\t") : QStringLiteral("\t")) + value;
  }
  // A value longer than 90 characters is wrapped at blanks; every wrapped line starts with a
  // blank and the lines after the first carry the label " ". A word of 90 characters or more
  // stands alone on its line.
  // A value with nothing in it reads "---", as on the printed protocol.
  void Wrapped(const QString& label, const QString& text) {
    // Trimming comes before the test for empty, so a text made only of blanks also ends up as the
    // dashes.
    QString single = ToSingleLine(text).trimmed();
    if (single.isEmpty()) single = kDash;
    if (single.size() <= kWrapWidth) {
      Line(single, label);
      return;
    }
    QString line;
    QString currentLabel = label;
    for (const QString& word : single.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      // The sum leaves out the blank added below, so a line of several words reaches 90 characters
      // at most: with 50 in the line a word of 39 still fits (89), while one of 40 (90) starts a
      // new line. The test for an empty line keeps an overlong first word from emitting an empty
      // line before it.
      if (!line.isEmpty() && line.size() + word.size() >= kWrapWidth) {
        Line(line, currentLabel);
        currentLabel = QStringLiteral(" ");
        line.clear();
      }
      line += QLatin1Char(' ') + word;
    }
    if (!line.isEmpty()) Line(line, currentLabel);
  }

 private:
  QStringList& lines_;
};

}  // namespace

// Builds the protocol in one pass from top to bottom; a null or unloaded measurement gives an
// empty list, without even the title. A std::exception thrown inside the try block ends the
// listing with a closing note, and the lines gathered so far are still returned.
QStringList TAuswertung::MemoProtokoll(TDaten* Daten, const QLocale& locale) {
  QStringList lines;
  if (!Daten || !Daten->Loaded()) return lines;
  TDaten& d = *Daten;
  TMemo m(lines);
  auto T = [](int id) { return GetUiText(id); };
  const int nks = d.GetNKS();
  auto level = [&](double x) { return FormatLevel(x, nks, locale); };
  auto dateProg = [&](TDateTime t) { return FormatDateProgram(t, locale); };
  auto dtProg = [&](TDateTime t) { return FormatDateTimeProgram(t, locale); };
  // Checks for an unset time here; dateProg and dtProg hand the time on as it is.
  auto dtLoc = [&](TDateTime t) { return t > 0 ? FormatDateTimeLocal(t, locale) : kDash; };
  // Packs the recorded quantities to the front, in the order 0, 1, 2, with -1 for the unused
  // places: if 0 and 2 are recorded the result is {0, 2, -1}. The last place is therefore filled
  // only when all three are recorded, and then it holds 2. The block table relies on this.
  int quantity[3] = {-1, -1, -1};
  for (int id = 0, k = 0; id < 3; ++id)
    if (d.InsProtokoll(id)) quantity[k++] = id;
  bool KA = false, KC = false, KZ = false;
  // Notes which filters the recorded quantities use, so that the summary lists only the
  // corrections that apply. The filter numbers 1, 2 and 4 are also the ids passed to GetKorr
  // there.
  for (int id : quantity) {
    if (id < 0) continue;
    const int f = d.GetFilter(id);
    KA = KA || f == 1;
    KC = KC || f == 2;
    KZ = KZ || f == 4;
  }
  m.Plain(T(719));
  m.Blank();
  try {
    // Location.
    // Location: its lines as the printed protocol has them, "---" when nothing was entered; the
    // lines after the first carry the label " " as a wrapped value's do.
    const QStringList place = PlaceLines(d);
    if (place.isEmpty()) m.Line(kDash, T(648));
    for (int i = 0; i < place.size(); ++i) m.Wrapped(i == 0 ? T(648) : QStringLiteral(" "), place[i]);
    m.Blank();
    // Event and measurement.
    const TDateTime start = d.GetStartTime(), stop = d.GetStopTime();
    m.Wrapped(T(646), d.GetVeranstaltung());
    m.Wrapped(T(720), start > 10 ? dateProg(start) : kDash);
    m.Blank();
    m.Wrapped(T(647), OrDash(d.GetVeranstalter()));
    m.Wrapped(T(721), OrDash(d.GetZeitraum()));
    m.Blank();
    m.Plain(T(722));
    const QString in = QStringLiteral("  ");
    m.Wrapped(in + T(654), OrDash(d.GetMessFirma()));
    m.Wrapped(in + T(655), d.GetUnterzeichner());
    m.Wrapped(in + T(656), OrDash(d.GetPAKontakt()));
    m.Wrapped(in + T(657), OrDash(d.GetPATeam()));
    m.Wrapped(in + T(723), start > 0 ? dtProg(start) : QStringLiteral("--:--"));
    m.Wrapped(in + T(724), stop > 0 ? dtProg(stop) : QStringLiteral("--:--"));
    m.Blank();
    m.Wrapped(T(750), OrDash(d.GetPAText(), 1));
    m.Blank();

    // Correction factors.
    const int K = d.GetKorrArt();
    // Index 8 is used beside the filter ids 1, 2 and 4 and has its own time and text. K decides
    // the section: 1 and 3 print times and texts, 2 prints two fixed lines and one text, and any
    // other value leaves just the closing blank line.
    const TDateTime T8 = d.GetKorrTime(8);
    if (K == 1 || K == 3) {
      if (T8 > 0) {
        if (K == 1) {
          m.Plain(T(730));
        } else {
          const TDateTime mic = d.GetVMicCalDate();
          m.Plain(T(777));
          m.Plain(FormatPlaceholders(T(778), {dateProg(T8), FormatRoundedClock(T8)}));
          m.Plain(FormatPlaceholders(T(779), {dateProg(mic), FormatRoundedClock(mic)}));
        }
        // Tests one bit, so other bits of the copy mode may be set as well.
        if (d.GetCopyMode() & 2) m.Plain(T(727) + QStringLiteral(" ") + d.GetCopyKorFrom());
      } else {
        m.Wrapped(T(726), kDash);
      }
      m.Blank();
      const TFilterStatus fs = d.GetFilterStatus();
      const QString L = T(725);
      // With exactly one time the label needs no suffix, and the id follows from the flags: A
      // gives 1, otherwise C gives 2, otherwise 4. With several times each used filter gets its
      // own text and time, and a count of 0 prints neither.
      if (fs.timeCount == 1) {
        const int id = fs.useA ? 1 : fs.useC ? 2 : 4;
        m.Wrapped(L, d.GetKorrText(id));
        m.Wrapped(T(1067), dtLoc(d.GetKorrTime(id)));
      } else if (fs.timeCount > 1) {
        if (fs.useA) {
          m.Wrapped(L + QStringLiteral(" MIA:"), d.GetKorrText(1));
          m.Wrapped(T(1067), dtLoc(d.GetKorrTime(1)));
          m.Blank();
        }
        if (fs.useC) {
          m.Wrapped(L + QStringLiteral(" MIC:"), d.GetKorrText(2));
          m.Wrapped(T(1067), dtLoc(d.GetKorrTime(2)));
          m.Blank();
        }
        if (fs.useF) {
          m.Wrapped(L, d.GetKorrText(4));
          m.Wrapped(T(1067), dtLoc(d.GetKorrTime(4)));
        }
      }
      m.Blank();
      m.Wrapped(T(726), OrDash(d.GetKorrText(8), 1));
      // With K equal to 3 a set time already stands in the line from text 778, so it is not
      // repeated.
      if (K != 3) m.Wrapped(T(1067), dtLoc(T8));
    } else if (K == 2) {
      m.Plain(T(775));
      m.Plain(T(776));
      m.Wrapped(T(591), d.GetKorrText(1));
    }
    m.Blank();

    // Calibration.
    m.Wrapped(QString(), T(736));
    m.Wrapped(T(303), d.GetCalTime() > 0 ? dtLoc(d.GetCalTime()) : kDash);
    m.Wrapped(T(735), OrDash(d.GetCalText(), 1));
    if (d.GetSplRef(1) > 0) m.Wrapped(T(1192), FormatFixed(d.GetSplRef(1), 4, 1, locale) + QStringLiteral(" dB"));
    m.Wrapped(T(1076), AccuracyClassText(d.GetPrecision(), GetUiLanguage()));

    // Verification.
    const TDateTime tv = d.GetOffTimeVor(), tn = d.GetOffTimeNach();
    // Remembers whether either check printed something, so that the two blocks share one leading
    // and one closing blank line.
    bool section = false;
    if (tv > 10) {
      section = true;
      m.Blank();
      m.Wrapped(QString(), T(1087));
      m.Wrapped(T(735), d.GetOffDeviceText());
      m.Wrapped(T(1080), dtLoc(tv));
      // A check made at the very time of the calibration is the calibration itself as far as the
      // listing goes: one remark replaces the reference level and the deviation.
      if (tv == d.GetCalTime()) {
        m.Wrapped(QString(), T(1106));
      } else {
        if (d.GetSplRef(3) > 0) m.Wrapped(T(1192), FormatFixed(d.GetSplRef(3), 4, 1, locale) + QStringLiteral(" dB"));
        m.Wrapped(T(1193), FormatDeviationDb(d.GetOffValVor(), locale));
        m.Blank();
      }
    }
    if (tn > 10) {
      if (!section) m.Blank();
      section = true;
      m.Wrapped(T(66), dtLoc(tn));
      m.Wrapped(T(1193), FormatDeviationDb(d.GetOffValNach(), locale));
      // The difference needs both checks. It is the second deviation minus the first: +0.1 dB and
      // then +0.3 dB gives +0.2 dB.
      if (tv > 10) {
        m.Blank();
        m.Wrapped(T(1105), FormatDeviationDb(d.GetOffValNach() - d.GetOffValVor(), locale));
      }
    }
    if (section) m.Blank();

    // Information: the version that wrote the file.
    m.Wrapped(T(741), OrDash(d.GetLimitText(), 1));
    m.Blank();
    m.Wrapped(T(742),
              T(101) + QStringLiteral(", Version: ") + MakeVersionString(static_cast<std::uint64_t>(d.GetVXVersion())));
    m.Blank();
    m.Wrapped(T(743), OrDash(d.GetSoundCard()));
    m.Blank();
    m.Wrapped(T(744), level(d.GetRechMax()) + QStringLiteral(" dB"));
    m.Blank();
    m.Wrapped(T(745) + QStringLiteral("  "), d.GetHinweisText());
    m.Blank();

    // Summary.
    m.Plain(T(746));
    m.Blank();
    // These arrays run in parallel, indexed by quantity id: 0 for Leq, 1 for LeqK, 2 for peak.
    // InsProtokoll and ForceProt take the same ids, so a change of order must be made in all of
    // them together.
    const TMaxInfo mx = d.GetMaxData();
    const double values[3] = {mx.maxLeqVal, mx.maxLeqKVal, mx.maxPeakVal};
    const TDateTime times[3] = {mx.maxLeqTime, mx.maxLeqKTime, mx.maxPeakTime};
    const double limits[3] = {double(d.GetMaxLEQ()), double(d.GetMaxLeqK()), double(d.GetMaxPeak())};
    const QString labels[3] = {d.GetLEQLabel(GetUiLanguage()), d.GetLEQKLabel(GetUiLanguage()), d.GetPeakLabel()};
    // "LAeq30min (Fixed) Max": the label and "Max" apart.
    const QString names[3] = {d.GetLEQLabel(GetUiLanguage()) + QStringLiteral(" Max"), d.GetLEQKLabel(GetUiLanguage()),
                              LevelTypeText(d.GetFilter(2), d.GetPeakWerte()) + QStringLiteral(" Max")};
    for (int id = 0; id < 3; ++id) {
      if (!d.InsProtokoll(id)) continue;
      // The limit is printed only for a quantity that ForceProt reports; the measured maximum
      // follows for every recorded one.
      if (d.ForceProt(id))
        m.Wrapped(FormatPlaceholders(T(747), {names[id]}), level(limits[id]) + QStringLiteral(" dB"));
      QString v;
      if (values[id] > 0) {
        v = level(values[id]) + QStringLiteral(" dB");
        if (id < 2) {
          v += QStringLiteral(", ");
          if (times[id] > 1) v += dtProg(times[id]);
        } else if (times[id] > 1) {
          v += QStringLiteral(", ") + dtProg(times[id]);
        }
      } else {
        v = kDash;
      }
      m.Wrapped(T(757) + QStringLiteral(" ") + labels[id], v);
      m.Blank();
    }

    // Long-term values and corrections (enough digits that 12.37 stays 12.37).
    if (d.GetLEQ120() > 20) {
      m.Wrapped(LeqDurationText(d.GetFilter(0), 7200, false, GetUiLanguage()), level(d.GetLEQ120()) + " dB");
      m.Blank();
    }
    if (d.GetLeqFull() > 20) {
      m.Wrapped(LeqDurationText(d.GetFilter(0), -2, false, GetUiLanguage()), level(d.GetLeqFull()) + " dB");
      m.Blank();
    }
    auto korr = [&](int id) {
      const double k = d.GetKorr(id);
      // A correction of -100 or less means that none is set: -3.5 is printed, -120 reads as the
      // dashes. Zero is a real correction and is printed.
      return k > -100 ? FormatFixed(k, 5, 2, locale) + QStringLiteral(" dB") : kDash;
    };
    if (KA) m.Wrapped(T(759), korr(1));
    if (KC) {
      m.Wrapped(T(758), korr(2));
      m.Blank();
    }
    if (KZ) {
      m.Wrapped(T(922), korr(4));
      m.Blank();
    }
    if (!d.GetVorschrift().isEmpty()) m.Wrapped(T(760), d.GetVorschrift());
    m.Blank();

    // Leq block table.
    bool delta = false;
    // The sign of the block duration does not matter here, only that it is not zero.
    if (std::abs(d.GetLEQDauer(false)) > 0 && d.GetNumBlocks() > 0) {
      auto title0 = [&](int id) {
        return id == 0   ? d.GetLEQLabel(GetUiLanguage())
               : id == 1 ? d.GetLEQKLabel(GetUiLanguage())
               : id == 2 ? d.GetPeakLabel()
                         : kDash;
      };
      // Quantity 0 can never be in the second place, because the places are filled in ascending
      // order; hence there is no case for it.
      auto title1 = [&](int id) {
        return id == 1 ? d.GetLEQKLabel(GetUiLanguage()) : id == 2 ? d.GetPeakLabel() : kDash;
      };
      const QString tab = QStringLiteral("\t");
      const QString stars(65, QLatin1Char('*'));
      m.Plain(T(774) + tab + T(761) + tab + title0(quantity[0]) + tab + title1(quantity[1]));
      // Each block takes two lines, and this is the heading of the second. Its third column shows
      // the peak only when all three quantities are recorded; otherwise it shows the clipping
      // time, and a recorded peak already has a column in the first line.
      m.Plain(T(762) + tab + T(763) + tab + (quantity[2] == 2 ? d.GetPeakLabel() : T(764)) + tab + T(765));
      m.Plain(stars);
      for (int i = 0; i < d.GetNumBlocks(); ++i) {
        TBlockDaten7 b;
        // A block that cannot be fetched is passed over with no row and no line of stars; the rest
        // still follow.
        if (!d.GetBlock(i, b)) continue;
        auto cell = [&](int id) {
          // An empty place in quantity reaches this as -1 and hands the formatter a negative
          // level.
          const double v = id == 0 ? b.leq : id == 1 ? b.leqK : id == 2 ? b.dBCMax : -1;
          return FormatBlockCell(v, nks, locale);
        };
        // The duration and the end both depend on the start, so they are shown only when both
        // times are set.
        const bool both = b.start > 10 && b.ende > 10;
        m.Plain((b.start > 10 ? dateProg(b.start) : kDash) + tab +
                (both ? FormatRoundedClock(b.ende - b.start) : kDash) + tab + cell(quantity[0]) + tab +
                cell(quantity[1]));
        const QString remark = b.remark.ToString();
        const QString third =
            quantity[2] == 2 ? FormatBlockCell(b.dBCMax, nks, locale) : FormatClipSeconds(b.clipCount, locale);
        m.Plain((b.start > 10 ? FormatRoundedClock(b.start) : kDash) + tab +
                (both ? FormatEndClock(b.ende, b.start) : kDash) + tab + third + tab +
                (remark.isEmpty() ? kDash : remark));
        // The comparison ignores case and looks at the first five characters. One such remark is
        // enough to add the explaining note once, after the whole table.
        if (remark.left(5).compare(QStringLiteral("Delta"), Qt::CaseInsensitive) == 0) delta = true;
        m.Plain(stars);
      }
      if (delta) m.Plain(T(766));
    }

    // Special events: every one of them.
    const int sms = d.GetSmsCount();
    if (sms >= 1) {
      m.Blank();
      m.Plain(T(861));
      for (int i = 0; i < sms; ++i) {
        const TSMS s = d.GetSms(i);
        m.Plain(QStringLiteral(" ") + dtProg(s.zeitpunkt) + QStringLiteral(": ") + s.meldung);
      }
      m.Blank();
    }
    // A name of one character or none leaves out the signature line.
    if (d.GetUnterzeichner().size() > 1) {
      m.Blank();
      m.Plain(T(655) + QStringLiteral(": ") + d.GetUnterzeichner());
    }
  } catch (const std::exception&) {
    // The listing ends here and says so; the measurement keeps all its values.
    m.Blank();
    m.Plain(GetUiLanguage() == kLangGerman ? QStringLiteral("*** Die Auflistung wurde hier abgebrochen. ***")
                                           : QStringLiteral("*** The listing stopped here. ***"));
  }
  return lines;
}

// Appends a heading and one row per stored value to SL without clearing it; a null measurement
// leaves it as it was. The flags wLeq, wLeqK and wPeak never remove a column, they only replace
// its values by dashes, so the tabs keep their count.
void TAuswertung::DatenStringList(TDaten* DataL, QStringList& SL, bool markOver, bool wLeq, bool wLeqK, bool wPeak,
                                  const QLocale& locale) {
  if (!DataL) return;
  TDaten& d = *DataL;
  // Up to 17 characters stay whole; a label of 18 is cut to 15 plus two dots and is then 17 long.
  auto shorten = [](const QString& s) { return s.size() > 17 ? s.left(15) + QStringLiteral("..") : s; };
  const QString tab = QStringLiteral("\t");
  SL << GetUiText(773) + tab + shorten(d.GetLEQKLabel(GetUiLanguage())) + tab +
            shorten(d.GetLEQLabel(GetUiLanguage())) + tab + d.GetPeakLabel() + tab + GetUiText(764);
  SL << QString();
  const int nks = d.GetNKS();
  // Indexed like ForceProt with Leq first, whereas the columns print LeqK first.
  const double limits[3] = {d.GetRealLeqLimit(), d.GetRealLeqKLimit(), d.GetRealPeakLimit()};
  const bool force[3] = {d.ForceProt(0), d.ForceProt(1), d.ForceProt(2)};
  auto cell = [&](bool chosen, double v) {
    return chosen && v > 0 ? FormatLevel(v, nks, locale) + QStringLiteral(" dB") : QStringLiteral("---    ");
  };
  const int n = d.GetWerteAnzahl();
  for (int id = 0; id < n; ++id) {
    const TSaveIT6 w = d.GetWert(id);
    const double vals[3] = {w.leq, w.LeqK, w.Peak};
    bool flagged = false;
    if (markOver)
      for (int q = 0; q < 3; ++q) flagged = flagged || (force[q] && vals[q] > limits[q]);
    // The index counts from 0 and is padded to five digits, so 42 becomes 00042; longer numbers
    // are not cut.
    QString line =
        QStringLiteral("%1").arg(id, 5, 10, QLatin1Char('0')) + QLatin1Char(' ') + FormatRoundedClock(w.TimeStamp);
    line += tab + QStringLiteral("* ") + cell(wLeqK, w.LeqK);
    line += tab + QStringLiteral("* ") + cell(wLeq, w.leq);
    line += tab + QStringLiteral("* ") + cell(wPeak, w.Peak);
    line += tab + QStringLiteral("* ") + FormatClipSeconds(w.clipCount, locale);
    if (flagged) line += QStringLiteral(" <---");
    SL << line;
    // Groups the rows in tens: the first blank line follows index 9, the next index 19.
    if ((id + 1) % 10 == 0) SL << QString();
  }
}

}  // namespace vx

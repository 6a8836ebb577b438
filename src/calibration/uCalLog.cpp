/*
 * Turns the calibration log's bytes into entries and back, keeps the entries behind one lock, and
 * answers queries, statistics and display texts from them. LoadData passes a file through
 * DecodeCalLog, which picks the layout, and replaces the entries; SaveData goes the other way
 * through EncodeCalLog, in the current layout only. Methods call each other with the lock held
 * (GetSD calls GetAverage, GetDifference calls GetLastCalId), so csDam has to be re-entrant. Edits
 * release the lock before they call Changed; loading does not call it. An index shifts when an
 * earlier entry is removed, a serial does not.
 */
#include "calibration/uCalLog.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>

#include "common/uMainStrings.h"
#include "common/uReportFormat.h"
#include "common/uVXCipher.h"
#include "common/uVXTools.h"
#include "data/uVXType.h"
#include "platform/uAtomicFile.h"

namespace vx {

namespace {

constexpr int kTextNoValidData = 816;

// One text of the current layout, read only when the file holds it whole; false at damage (a cut
// count or text, or a count no writer makes: the fields behind it would be read out of step).
bool ReadWholeString(TByteReader& r, QString& out) {
  if (r.Remaining() < 4) return false;
  // The count is in bytes, two for each UTF-16 unit: 10 announces five of them. When it is
  // refused, out keeps its former value and the caller drops the entry.
  const std::int32_t count = r.I32();
  if (count == 0) {
    out.clear();
    return true;
  }
  if (!StreamStringCountAccepted(count) || r.Remaining() < count) return false;
  out = TrimControlAndBlanks(Utf16LeText(r.Data() + r.Position(), count));
  r.Skip(count);
  return true;
}

// Reads field by field, 8 + 8 + 4 + 8 = 28 bytes, because the struct in memory may carry padding
// behind cMode that the file does not have. The caller checks the length first.
TCalInfo ReadInfo(TByteReader& r) {
  TCalInfo i;
  i.Zeit = r.F64();
  i.RefVal = r.F64();
  i.cMode = r.I32();
  i.RefVol = r.F64();
  return i;
}

// Expects the reader just behind the leading 1. Whatever stops it, the entries already pushed stay
// in d, and the entry being read is dropped as a whole.
void DecodeCurrent(TByteReader& r, TCalLogDecoded& d) {
  if (r.Remaining() < 4) {
    d.damaged = true;
    return;
  }
  const std::int32_t n = r.I32();
  if (n < 0) {
    d.damaged = true;
    return;
  }
  // Never more room than the bytes left can fill.
  d.entries.reserve(static_cast<std::size_t>(std::min<qsizetype>(n, r.Remaining() / kCalEntryMinBytes)));
  for (std::int32_t i = 0; i < n; ++i) {
    // This one check covers the 28 byte head and the three text counts, so ReadInfo can read
    // without a check of its own. With 92 bytes left and a count of 1000, the reserve above makes
    // room for 92 / 40 = 2 entries only.
    if (r.Remaining() < kCalEntryMinBytes) {
      d.damaged = true;
      return;
    }
    TCalLogData e;
    e.TheInfo = ReadInfo(r);
    if (!ReadWholeString(r, e.calibrator) || !ReadWholeString(r, e.Remark) || !ReadWholeString(r, e.Device)) {
      d.damaged = true;
      return;
    }
    d.entries.push_back(std::move(e));
  }
  if (!r.AtEnd()) d.damaged = true;  // bytes behind the last entry: the count itself may be wrong
}

// There is no entry count in this layout, so entries are read until the bytes run out. An end
// exactly between two entries is a normal end; anything left that is shorter than a head is
// damage.
void DecodeOld(TByteReader& r, TCalLogDecoded& d) {
  d.oldLayout = true;
  while (!r.AtEnd()) {
    if (r.Remaining() < kCalInfoSize) {
      d.damaged = true;
      return;
    }
    TCalLogData e;
    e.TheInfo.Zeit = r.F64();
    e.TheInfo.RefVal = r.F64();
    e.TheInfo.cMode = r.I32();
    // The two sizes stand in the opposite order to the texts: calibrator size first, but remark
    // text first. The loop below therefore takes rSize before cSize. With cSize 10 and rSize 6,
    // the remark is bytes 28 to 33 of the entry, the calibrator bytes 34 to 43, and the next entry
    // starts at 44.
    const std::int32_t cSize = r.I32();
    const std::int32_t rSize = r.I32();
    e.TheInfo.RefVol = kCalOldLayoutVolume;
    e.Device = NoValueText();
    for (const auto& [size, text] : {std::pair{rSize, &e.Remark}, std::pair{cSize, &e.calibrator}}) {
      // A size of zero or less means no text: the field stays empty and the reader does not move.
      if (size <= 0) continue;
      if (r.Remaining() < size) {
        d.damaged = true;
        return;
      }
      *text = Utf16LeText(r.Data() + r.Position(), size);
      r.Skip(size);
    }
    d.entries.push_back(std::move(e));
  }
}

// A static inside a function is made at first use, so it does not depend on the order in which
// other globals are set up. Hold GlobalLogMutex for as long as the returned reference is used.
std::shared_ptr<TCalLog>& GlobalLog() {
  static std::shared_ptr<TCalLog> log;
  return log;
}
std::mutex& GlobalLogMutex() {
  static std::mutex m;
  return m;
}

}  // namespace

TCalLogDecoded DecodeCalLog(const QByteArray& bytes) {
  TCalLogDecoded d;
  TByteReader r(bytes);
  // An empty file counts as an old log without entries, not as damage. One to three bytes cannot
  // even hold the leading Int32 and are damage.
  if (bytes.isEmpty()) {
    d.oldLayout = true;  // no head and no entry
    return d;
  }
  if (bytes.size() < 4) {
    d.damaged = true;
    return d;
  }
  if (r.I32() == 1) {
    DecodeCurrent(r, d);
  } else {
    // The four bytes just tested belong to the time of the first entry in the older layout, so
    // reading has to start again at the beginning.
    r.Seek(0);
    DecodeOld(r, d);
  }
  return d;
}

QByteArray EncodeCalLog(const std::vector<TCalLogData>& entries) {
  QByteArray out;
  TByteWriter w(out);
  // Room for the whole file is worked out first: 8 bytes for the two leading Int32, then per entry
  // 40 bytes plus two per character. One entry with texts of 5, 0 and 3 characters gives 8 + 40 +
  // 16 = 64. This only reserves; the writes below decide the real length.
  qsizetype size = 8;
  for (const TCalLogData& e : entries)
    size += kCalEntryMinBytes + 2 * (e.calibrator.size() + e.Remark.size() + e.Device.size());
  w.Reserve(size);
  w.I32(1);
  w.I32(static_cast<std::int32_t>(entries.size()));
  // The order of these writes has to match ReadInfo and the three text reads in DecodeCurrent,
  // since the file names no fields.
  for (const TCalLogData& e : entries) {
    w.F64(e.TheInfo.Zeit);
    w.F64(e.TheInfo.RefVal);
    w.I32(e.TheInfo.cMode);
    w.F64(e.TheInfo.RefVol);
    WriteStreamString(w, e.calibrator);
    WriteStreamString(w, e.Remark);
    WriteStreamString(w, e.Device);
  }
  return out;
}

// ---- file ----

QByteArray TCalLog::Encode() {
  std::lock_guard lock(csDam);
  return EncodeCalLog(aCalLogs);
}

bool TCalLog::SaveData(const QString& fn, QString* error) {
  // Encode holds the lock only while it builds the bytes, so threads that read the log do not wait
  // for the disk.
  const QByteArray bytes = Encode();
  if (AtomicWriteFile(fn, bytes, true)) return true;
  // errno has to be read straight after the failed write; another library call in between could
  // replace the reason.
  if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
  return false;
}

bool TCalLog::LoadData(const QString& fn) {
  const QFileInfo info(fn);
  if (!info.exists()) {
    lastLoad_ = TCalLogLoad::Missing;
    return false;
  }
  QFile f(fn);
  QByteArray bytes;
  if (!f.open(QIODevice::ReadOnly)) {
    lastLoad_ = TCalLogLoad::Unreadable;
    return true;
  }
  bytes = f.readAll();
  // readAll returns what it got even when reading fails midway. Without this check, a read error
  // would pass for a file cut short and its part would replace the entries in memory.
  if (f.error() != QFileDevice::NoError) {
    lastLoad_ = TCalLogLoad::Unreadable;
    return true;
  }
  TCalLogDecoded d = DecodeCalLog(bytes);
  {
    std::lock_guard lock(csDam);
    // Serials go on counting over a reload and do not start again at 1, so a serial kept from
    // before the load finds no entry instead of a wrong one.
    for (TCalLogData& e : d.entries) e.serial = nextSerial_++;
    aCalLogs = std::move(d.entries);
  }
  lastLoad_ = d.damaged ? TCalLogLoad::Damaged : TCalLogLoad::Read;
  return true;
}

// ---- adding ----

int TCalLog::AppendLocked(double rw, const QString& cName, const QString& rString, const QString& device,
                          std::int32_t cModeL, double refVolume, TDateTime daLa) {
  TCalLogData e;
  e.TheInfo.Zeit = daLa > 0 ? daLa : Now();
  e.TheInfo.RefVal = rw;
  e.TheInfo.cMode = cModeL;
  e.TheInfo.RefVol = refVolume;
  e.calibrator = StreamStringText(cName);
  e.Remark = StreamStringText(rString);
  e.Device = StreamStringText(device);
  e.serial = nextSerial_++;
  aCalLogs.push_back(std::move(e));
  return static_cast<int>(aCalLogs.size()) - 1;
}

double TCalLog::AddKal(double rw, const QString& cName, const QString& rString, const QString& device,
                       std::int32_t cModeL, double refVolume, TDateTime daLa) {
  // Kinds 1, 2 and 3 are compared with each other, and GetLastCalId does so only when asked for 3.
  // Other kinds are compared with their own kind alone: an 8 looks for the last 8, not for a 16.
  const std::int32_t family = (cModeL >= 1 && cModeL <= 3) ? 3 : cModeL;
  // This has to come before the append, or the new entry would be found as its own predecessor and
  // the difference would be 0. After a calibration of 94.0, a new 94.2 returns 0.2; the first
  // entry of its kind returns 0.
  const double diff = GetDifference(family, rw);
  {
    std::lock_guard lock(csDam);
    AppendLocked(rw, cName, rString, device, cModeL, refVolume, daLa);
  }
  Changed();
  return diff;
}

int TCalLog::AddOff(double rw, const QString& cName, const QString& rString, const QString& device, std::int32_t cModeL,
                    double refVolume, TDateTime daLa) {
  int id;
  {
    std::lock_guard lock(csDam);
    id = AppendLocked(rw, cName, rString, device, cModeL, refVolume, daLa);
  }
  Changed();
  return id;
}

// ---- queries by kind ----

int TCalLog::GetLastCalId(std::int32_t cModeL) {
  std::lock_guard lock(csDam);
  for (int i = static_cast<int>(aCalLogs.size()) - 1; i >= 0; --i) {
    const std::int32_t m = aCalLogs[i].TheInfo.cMode;
    if (cModeL == 3 ? (m >= 1 && m <= 3) : m == cModeL) return i;
  }
  return -1;
}

int TCalLog::GetLastOffId() {
  std::lock_guard lock(csDam);
  for (int i = static_cast<int>(aCalLogs.size()) - 1; i >= 0; --i)
    if ((aCalLogs[i].TheInfo.cMode & 24) != 0) return i;
  return -1;
}

// Returns 0.0 both when nothing comparable exists and when the values are equal; GetLastCalId
// tells the two apart.
double TCalLog::GetDifference(std::int32_t modL, double vWert) {
  std::lock_guard lock(csDam);
  const int id = GetLastCalId(modL);
  return id < 0 ? 0.0 : vWert - aCalLogs[id].TheInfo.RefVal;
}

TDateTime TCalLog::GetLastCalDate(std::int32_t modL) {
  std::lock_guard lock(csDam);
  const int id = GetLastCalId(modL);
  return id < 0 ? 0.0 : aCalLogs[id].TheInfo.Zeit;
}

// ---- entries by index ----

int TCalLog::NumEntries() {
  std::lock_guard lock(csDam);
  return static_cast<int>(aCalLogs.size());
}

int TCalLog::NumEntriesF(std::int32_t theFilter) {
  std::lock_guard lock(csDam);
  // An entry counts when its kind shares at least one bit with the filter: a filter of 3 takes
  // kinds 1, 2 and 3, a filter of 24 takes 8 and 16.
  return static_cast<int>(std::count_if(aCalLogs.begin(), aCalLogs.end(), [theFilter](const TCalLogData& e) {
    return (e.TheInfo.cMode & theFilter) > 0;
  }));
}

bool TCalLog::IsIdValid(int eId) {
  std::lock_guard lock(csDam);
  return ValidLocked(eId);
}

TDateTime TCalLog::GetEntryDateTime(int eId) {
  std::lock_guard lock(csDam);
  return ValidLocked(eId) ? aCalLogs[eId].TheInfo.Zeit : 0.0;
}

// An invalid index gives 0.0, which a stored entry can hold too. Ask IsIdValid when the difference
// matters.
double TCalLog::GetEntryVal(int eId) {
  std::lock_guard lock(csDam);
  return ValidLocked(eId) ? aCalLogs[eId].TheInfo.RefVal : 0.0;
}

std::int32_t TCalLog::GetEntryMode(int eId) {
  std::lock_guard lock(csDam);
  return ValidLocked(eId) ? aCalLogs[eId].TheInfo.cMode : 0;
}

bool TCalLog::GetEntryIsPre(int eId) {
  std::lock_guard lock(csDam);
  if (!ValidLocked(eId)) return false;
  const std::int32_t m = aCalLogs[eId].TheInfo.cMode;
  return m == 1 || m == 8;
}

bool TCalLog::GetEntryIsOff(int eId) {
  std::lock_guard lock(csDam);
  return ValidLocked(eId) && (aCalLogs[eId].TheInfo.cMode & 24) != 0;
}

QString TCalLog::GetEntryCalStr(int eId) {
  std::lock_guard lock(csDam);
  return ValidLocked(eId) ? aCalLogs[eId].calibrator : NoValueText();
}

QString TCalLog::GetEntryRemark(int eId) {
  std::lock_guard lock(csDam);
  return ValidLocked(eId) ? aCalLogs[eId].Remark : NoValueText();
}

QString TCalLog::GetEntryDevice(int eId) {
  std::lock_guard lock(csDam);
  return ValidLocked(eId) ? aCalLogs[eId].Device : NoValueText();
}

QString TCalLog::GetStrings(int eId) {
  std::lock_guard lock(csDam);
  if (!ValidLocked(eId)) return NoValueText();
  const TCalLogData& e = aCalLogs[eId];
  QStringList parts;
  // Empty texts are left out, so no two bullets stand side by side.
  for (const QString* s : {&e.calibrator, &e.Remark, &e.Device})
    if (!s->isEmpty()) parts << *s;
  return parts.join(BulletText());
}

QString TCalLog::GetEntryStr(int eId) {
  std::lock_guard lock(csDam);
  // Any negative index asks for the newest entry. In an empty log this gives -1 again, and the
  // check below answers with the no-data text.
  if (eId < 0) eId = static_cast<int>(aCalLogs.size()) - 1;
  if (!ValidLocked(eId)) return GetUiText(kTextNoValidData);
  const TCalInfo& i = aCalLogs[eId].TheInfo;
  return CalDateTimeText(i.Zeit) + BulletText() + CalFixed(i.RefVal, 2, 5) + QStringLiteral(" dB");
}

// Each device appears once, in the order of its first entry and in the spelling used there; names
// that differ only in case are taken as one.
QStringList TCalLog::GetDevicesList() {
  std::lock_guard lock(csDam);
  QStringList list;
  for (const TCalLogData& e : aCalLogs)
    if (!list.contains(e.Device, Qt::CaseInsensitive)) list << e.Device;
  return list;
}

// Returns a copy made under a single lock, so its fields belong together even if the log changes
// afterwards. Separate calls of the field getters do not give that.
TCalLogData TCalLog::GetEntry(int eId) {
  std::lock_guard lock(csDam);
  return ValidLocked(eId) ? aCalLogs[eId] : TCalLogData{};
}

std::uint64_t TCalLog::GetEntrySerial(int eId) {
  std::lock_guard lock(csDam);
  return ValidLocked(eId) ? aCalLogs[eId].serial : 0;
}

int TCalLog::IndexOfSerial(std::uint64_t serial) {
  std::lock_guard lock(csDam);
  // 0 is the serial of a default entry and of an invalid index, so it must not match anything.
  if (serial == 0) return -1;
  for (int i = 0; i < static_cast<int>(aCalLogs.size()); ++i)
    if (aCalLogs[i].serial == serial) return i;
  return -1;
}

// ---- changing ----

void TCalLog::SetEntryRemark(int eId, const QString& remark) {
  {
    std::lock_guard lock(csDam);
    if (!ValidLocked(eId)) return;
    // Trimming comes before the cut to the stored length, so blanks at the start do not use up
    // room for text.
    aCalLogs[eId].Remark = StreamStringText(TrimControlAndBlanks(remark));
  }
  Changed();
}

bool TCalLog::SetRemarkOfSerial(std::uint64_t serial, const QString& remark) {
  {
    std::lock_guard lock(csDam);
    // The lock stays held from the search to the write; otherwise a removal in between could shift
    // the index to another entry.
    const int id = IndexOfSerial(serial);
    if (id < 0) return false;
    aCalLogs[id].Remark = StreamStringText(TrimControlAndBlanks(remark));
  }
  Changed();
  return true;
}

bool TCalLog::RemoveEntry(int eId) {
  {
    std::lock_guard lock(csDam);
    if (!ValidLocked(eId)) return false;
    // Later entries move down by one, so indexes kept from before point one entry too far. Windows
    // that stay open should keep the serial.
    aCalLogs.erase(aCalLogs.begin() + eId);
  }
  Changed();
  return true;
}

void TCalLog::ClearAll() {
  {
    std::lock_guard lock(csDam);
    // nextSerial_ is not reset, so the serial of a cleared entry can never match one added later.
    aCalLogs.clear();
  }
  Changed();
}

// Call this after the lock is released: the callback may write a file, and other threads would
// have to wait for it.
void TCalLog::Changed() {
  if (onChanged_) onChanged_();
}

// ---- statistics ----

bool TCalLog::InFamily(std::int32_t mode, std::int32_t family) {
  return family == kCalFilterVerifications ? (mode & 24) != 0 : (mode & 3) != 0;
}

double TCalLog::GetAverage(std::int32_t family) {
  std::lock_guard lock(csDam);
  double sum = 0;
  int n = 0;
  for (const TCalLogData& e : aCalLogs)
    if (InFamily(e.TheInfo.cMode, family)) {
      sum += e.TheInfo.RefVal;
      ++n;
    }
  return n == 0 ? 0.0 : sum / n;
}

// The outer lock makes the mean and the squares cover the same entries. The sum is divided by n -
// 1, so fewer than two entries give 0. For 93.9 and 94.1 the mean is 94.0, the squares add up to
// 0.02, and the result is about 0.141.
double TCalLog::GetSD(std::int32_t family) {
  std::lock_guard lock(csDam);
  const double mean = GetAverage(family);
  double sq = 0;
  int n = 0;
  for (const TCalLogData& e : aCalLogs)
    if (InFamily(e.TheInfo.cMode, family)) {
      sq += (e.TheInfo.RefVal - mean) * (e.TheInfo.RefVal - mean);
      ++n;
    }
  return n < 2 ? 0.0 : std::sqrt(sq / (n - 1));
}

double TCalLog::GetDelta(int id) {
  std::lock_guard lock(csDam);
  if (!ValidLocked(id)) return kCalNoDelta;
  // Here kinds 8 and 16 form one family, unlike in GetDifference. With kinds 1, 8, 1 and values
  // 94.0, 0.1, 94.3, the delta of index 2 skips the verification and is 94.3 - 94.0 = 0.3.
  const std::int32_t mask = (aCalLogs[id].TheInfo.cMode & 24) != 0 ? 24 : 3;
  for (int i = id - 1; i >= 0; --i)
    if ((aCalLogs[i].TheInfo.cMode & mask) != 0) return aCalLogs[id].TheInfo.RefVal - aCalLogs[i].TheInfo.RefVal;
  return kCalNoDelta;
}

// Decides from the size of a delta, in either direction, whether the editor is shown. The limits
// themselves do not count: exactly 0.5 does not show it in mode 2. kCalNoDelta, -1000, lies beyond
// both limits, so it shows the editor in modes 2 and 3.
bool TCalLog::ShowEdit(double delta, std::int32_t mode) {
  switch (mode) {
    case 1: return true;
    case 2: return std::fabs(delta) > 0.5;
    case 3: return std::fabs(delta) > 1.0;
    default: return false;
  }
}

// ---- the run's log ----

std::shared_ptr<TCalLog> CalLog() {
  std::lock_guard lock(GlobalLogMutex());
  return GlobalLog();
}

void SetCalLog(std::shared_ptr<TCalLog> log) {
  std::lock_guard lock(GlobalLogMutex());
  GlobalLog() = std::move(log);
}

// ---- damaged files and notices ----

QString SetDamagedFileAside(const QString& fn) {
  QString target = fn + QStringLiteral(".damaged");
  // exists() follows links and is false for a link whose target is gone, so links are tested
  // separately to keep such a name from being taken as free. The last name tried is
  // ".damaged-999"; if that is taken too, the result is empty.
  for (int i = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++i) {
    if (i > 999) return QString();
    target = fn + QStringLiteral(".damaged-") + QString::number(i);
  }
  return QFile::rename(fn, target) ? target : QString();
}

QString CalNoticeText(TCalNotice notice, const QString& a1, const QString& a2) {
  const bool de = GetUiLanguage() == kLangGerman;
  QString t;
  // There is no default case: a notice added to the enum without a text here comes out empty.
  switch (notice) {
    case TCalNotice::LogSetAside:
      t = de ? QStringLiteral(
                   "Das Kalibrierprotokoll %1 konnte nicht vollständig gelesen werden.\r\n\r\n"
                   "Die gelesenen Einträge bleiben erhalten; die Datei wurde unverändert als %2 "
                   "zur Seite gelegt.")
             : QStringLiteral(
                   "The calibration log %1 could not be read completely.\r\n\r\n"
                   "The entries read are kept; the file was set aside unchanged as %2.");
      break;
    case TCalNotice::LogKept:
      t = de ? QStringLiteral(
                   "Das Kalibrierprotokoll %1 konnte nicht gelesen werden.\r\n\r\n"
                   "Die Datei bleibt unverändert, bis ein neuer Eintrag hinzukommt.")
             : QStringLiteral(
                   "The calibration log %1 could not be read.\r\n\r\n"
                   "The file stays unchanged until a new entry is made.");
      break;
    case TCalNotice::LogSaveFailed:
      t = de ? QStringLiteral(
                   "Das Kalibrierprotokoll konnte nicht in %1 gespeichert werden (%2).\r\n\r\n"
                   "Die Einträge bleiben im Speicher. Das Programm versucht erneut, sie zu speichern, "
                   "wenn sich das Protokoll das nächste Mal ändert und wenn es beendet wird.")
             : QStringLiteral(
                   "The calibration log could not be saved to %1 (%2).\r\n\r\n"
                   "The entries stay in memory. The program tries again to save them the next time "
                   "the log changes and when it ends.");
      break;
    case TCalNotice::LogSaveFailedAtEnd:
      t = de ? QStringLiteral(
                   "Das Kalibrierprotokoll konnte beim Beenden nicht in %1 gespeichert werden "
                   "(%2).\r\n\r\n"
                   "Die Änderungen seit der letzten erfolgreichen Speicherung gehen verloren.")
             : QStringLiteral(
                   "The calibration log could not be saved to %1 when the program ended "
                   "(%2).\r\n\r\n"
                   "The changes since its last successful save are lost.");
      break;
    case TCalNotice::LocationsSetAside:
      t = de ? QStringLiteral(
                   "Die Korrekturorte %1 konnten nicht vollständig gelesen werden.\r\n\r\n"
                   "Die gelesenen Orte bleiben erhalten; die Datei wurde unverändert als %2 "
                   "zur Seite gelegt.")
             : QStringLiteral(
                   "The correction locations %1 could not be read completely.\r\n\r\n"
                   "The locations read are kept; the file was set aside unchanged as %2.");
      break;
    case TCalNotice::LocationsKept:
      t = de ? QStringLiteral(
                   "Die Korrekturorte %1 konnten nicht gelesen werden.\r\n\r\n"
                   "Die Datei bleibt unverändert, bis die Orte geändert werden.")
             : QStringLiteral(
                   "The correction locations %1 could not be read.\r\n\r\n"
                   "The file stays unchanged until the locations are changed.");
      break;
    case TCalNotice::LocationsSaveFailed:
      t = de ? QStringLiteral(
                   "Die Korrekturorte konnten nicht in %1 gespeichert werden (%2).\r\n\r\n"
                   "Bei der nächsten Änderung und beim Beenden wird es erneut versucht.")
             : QStringLiteral(
                   "The correction locations could not be saved to %1 (%2).\r\n\r\n"
                   "The program tries again at the next change and when it ends.");
      break;
    case TCalNotice::LocationsSaveFailedAtEnd:
      t = de ? QStringLiteral(
                   "Die Korrekturorte konnten beim Beenden nicht in %1 gespeichert werden "
                   "(%2).\r\n\r\n"
                   "Die Änderungen seit der letzten erfolgreichen Speicherung fehlen in der Datei.")
             : QStringLiteral(
                   "The correction locations could not be saved to %1 when the program ended "
                   "(%2).\r\n\r\n"
                   "The changes since their last successful save are not in the file.");
      break;
    case TCalNotice::EntryGone:
      t = de ? QStringLiteral(
                   "Der Eintrag dieser Bemerkung wurde inzwischen gelöscht; die Bemerkung wurde "
                   "nicht gespeichert.")
             : QStringLiteral(
                   "The entry of this remark has been removed in the meantime; the remark was "
                   "not saved.");
      break;
    case TCalNotice::Header: t = GetUiText(1009); break;
  }
  // Both values go in with one call, because chained calls would also replace a "%2" that happens
  // to stand in the file name a1. Texts without a place for a value skip arg(), which would warn
  // about it.
  if (t.contains(QLatin1String("%2"))) return t.arg(a1, a2);
  if (t.contains(QLatin1String("%1"))) return t.arg(a1);
  return t;
}

// ---- texts ----

QString CalLogEditCaption(bool isVerification) { return GetUiText(isVerification ? 1031 : 1107); }

QString CalLogEditHeader(TCalLog& log, int eId) {
  // An invalid index gives a default entry: kind 0, so the calibration header is used, with time 0
  // and no calibrator.
  const TCalLogData e = log.GetEntry(eId);
  const bool off = (e.TheInfo.cMode & 24) != 0;
  QString head = GetUiText(off ? 1032 : 1108);
  head.replace(QLatin1String("%s"), CalDateTimeText(e.TheInfo.Zeit));
  // The calibrator is added after the replacement, so a "%s" within the name stays as typed.
  return head + e.calibrator;
}

namespace {
// A time a file can hold but no calendar shows (years 1 to 9999 only, no infinities).
bool ShowableTime(TDateTime t) { return std::isfinite(t) && t > -693594.0 && t < 2958466.0; }
}  // namespace

QString CalDateText(TDateTime t) {
  if (!ShowableTime(t)) return NoValueText();
  return ShortDateText(t);
}

QString CalTimeText(TDateTime t) {
  // Infinities and times far out of range are turned away before DecodeTime has to split them into
  // hours and minutes.
  if (!ShowableTime(t)) return NoValueText();
  int h, mi, s, ms;
  DecodeTime(t, h, mi, s, ms);
  const QLocale locale;
  return locale.toString(QTime(h, mi, s), LongTimeFormat(locale));
}

// A time that cannot be shown gives the no-value text twice, once for each half.
QString CalDateTimeText(TDateTime t) { return CalDateText(t) + QLatin1Char(' ') + CalTimeText(t); }

QString CalFixed(double v, int decimals, int digits) {
  if (!std::isfinite(v)) return QStringLiteral("---");
  const double a = std::fabs(v);
  // Values below 1 count as one integer digit, which also keeps log10 away from 0. With 2 decimals
  // and 5 digits, 94.0 has 2 integer digits and keeps 2 decimals, 1234.5 has 4 and keeps 1, and
  // 123456 has 6, where the clamp turns -1 into 0 decimals.
  const int intDigits = a < 1.0 ? 1 : static_cast<int>(std::floor(std::log10(a))) + 1;
  const int dec = std::clamp(digits - intDigits, 0, decimals);
  return QLocale().toString(v, 'f', dec);
}

}  // namespace vx

/*
 * Converts measurement definitions between registry values, INI text and memory, and keeps them
 * behind one id scheme: negative ids for the built-in, user and current definitions, 0 and up for
 * those read from files. The readers start from fixed defaults and check periods, levels and
 * dates, so missing or out-of-range values of these kinds do not reach a definition. A scan lists
 * both folders, and each file passes through ReadPresetIni, PresetFromIni and SetPreset into the
 * list. The id-based methods resolve their id through Find or IsListId, and SetPreset writes
 * through FindWritable, which protects the built-in definition. A new scan rebuilds the list, so
 * file ids and pointers into it do not outlive the scan.
 */
#include "settings/uVXPreset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "common/uMainStrings.h"
#include "common/uMemIni.h"
#include "common/uVXCipher.h"
#include "data/uFileNames.h"
#include "platform/uAtomicFile.h"
#include "platform/uRegistry.h"
#include "platform/uRound.h"

namespace vx {

namespace {

// Defaults of the three entries: ART, Filter, Dauer, Gelb, Rot, Status.
constexpr TPresetMessung kEntryDefaults[3] = {
    {1, 1, 1800, 95.0, 99.0, 2},
    {1, 1, 10, 95.0, 99.0, 1},
    {2, 2, 2, 130.0, 135.0, 2},
};

// Both definitions share one registry key; the prefix keeps their value names apart, as in
// "Current1ART" and "User1ART".
const QString kPrefixCurrent = QStringLiteral("Current");
const QString kPrefixUser = QStringLiteral("User");

// Text 826: "User defined setting" / "Eigene Vorgabe".
constexpr int kTextUserDefined = 826;
// Text 846: "User preset: " / "Benutzerpreset: ".
constexpr int kTextUserPreset = 846;

// Levels beyond this magnitude are no levels (and would overflow the rounding to whole dB).
constexpr double kMaxLevelMagnitude = 1000.0;
// Dates between the years 1 and 9999.
constexpr double kMinDate = -693593.0;
constexpr double kMaxDate = 2958466.0;

// The bound is inclusive: 1000.0 passes, while 1000.5, NaN and infinity give def.
double CheckedLevel(double v, double def) { return std::isfinite(v) && std::fabs(v) <= kMaxLevelMagnitude ? v : def; }

// The range is half-open: kMaxDate itself is refused. The -1.0 that PresetFromIni uses for "no
// date" lies inside the range and passes unchanged, so ReadPresetFile can still recognise it.
TDateTime CheckedDate(double v, TDateTime def) { return std::isfinite(v) && v >= kMinDate && v < kMaxDate ? v : def; }

// A period the engine can measure: the Leq's period is not 0; the short-term Leq's period and
// the level's length are positive. Anything else gives the entry's default.
std::int32_t CheckedDauer(int entry, std::int32_t v) {
  // For example, -1800 is kept for entry 0, where a negative period is a moving window, but -10
  // for entry 1 becomes 10 and 0 for entry 2 becomes 2.
  const bool ok = entry == 0 ? v != 0 : v > 0;
  return ok ? v : kEntryDefaults[entry].Dauer;
}

// The sections of the preset files.
const QString kSecMessung = QStringLiteral("Messung ");
const QString kSecInfo = QStringLiteral("Info");
const QString kSecKal = QStringLiteral("Kalibrierung");
const QString kSecEnde = QStringLiteral("Ende");
const QString kSecNachkomma = QStringLiteral("Nachkomma");
const QString kSecHeadroom = QStringLiteral("Headroom");
const QString kSecUser = QStringLiteral("User");
const QString kSecLeqK = QStringLiteral("LeqK");
const QString kSecLeq = QStringLiteral("Leq");

bool HasExtension(const QString& fn, QLatin1StringView ext) { return fn.endsWith(ext, Qt::CaseInsensitive); }

// The local date-time of the file's last change, or -1 when it cannot be read.
TDateTime FileDate(const QString& fn) {
  // An invalid time, as for a file that has vanished, gives -1, the same mark that a definition
  // without a date carries.
  const QDateTime t = QFileInfo(fn).lastModified();
  if (!t.isValid()) return -1.0;
  return UtcToLocal(UnixMsToDateTime(t.toMSecsSinceEpoch()));
}

// The entries of folder whose names end in ext (any case), sorted by name.
QStringList ListFolder(const QString& folder, QLatin1StringView ext) {
  QStringList out;
  const QDir dir(folder);
  // The test for an empty name is needed because QDir treats an empty path as the current
  // directory, whose files would otherwise be listed.
  if (folder.isEmpty() || !dir.exists()) return out;
  QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
  // Names that differ just in case compare equal in the first step; the case-sensitive second step
  // gives them a fixed order. The order matters because the position in the list becomes the
  // preset id.
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
  });
  for (const QString& n : names)
    if (HasExtension(n, ext)) out << dir.filePath(n);
  return out;
}

// Reads a preset file's INI text; false for a missing file, another extension, a file above the
// size cap or one that cannot be read.
bool ReadPresetIni(const QString& fn, TMemIniFile& ini, bool& builtIn) {
  // builtIn is set before the checks, so it tells the kind of file by its extension even when the
  // function then returns false.
  builtIn = HasExtension(fn, kBuiltInPresetExt);
  if (!builtIn && !HasExtension(fn, kUserPresetExt)) return false;
  QFile f(fn);
  // A folder does not open; the size of the open file needs no second look-up.
  if (!f.open(QIODevice::ReadOnly) || f.size() > TVXPresetHandler::kMaxPresetFileSize) return false;
  // One byte more than the cap is requested so that a file which grew after the size check is
  // noticed: with the cap at 1048576, a result of 1048577 bytes is refused instead of being parsed
  // cut off.
  const QByteArray bytes = f.read(TVXPresetHandler::kMaxPresetFileSize + 1);
  if (bytes.size() > TVXPresetHandler::kMaxPresetFileSize) return false;
  // Built-in files are stored encrypted, user files as plain INI text; the extension alone decides
  // which way the bytes are taken.
  ini.SetBytes(builtIn ? DecryptPresetBytes(bytes) : bytes);
  return true;
}

// The definition in a preset file, fn and (when the file gives none) its date set; false when
// the file cannot be read as one (see ReadPresetIni). known: a section of the preset files was
// found.
bool ReadPresetFile(const QString& fn, TVXPreset& p, bool& builtIn, bool& known) {
  TMemIniFile ini;
  if (!ReadPresetIni(fn, ini, builtIn)) return false;
  // This replaces the whole of p, so fn and the substitute date have to be set after it.
  p = PresetFromIni(ini, &known);
  p.fn = fn;
  // A negative value means that the key was missing or its date out of range; the file's own date
  // then takes its place.
  if (p.lastModDate < 0) p.lastModDate = FileDate(fn);
  return true;
}

// The leading backslash makes the key absolute: "Software\X" becomes "\Software\X", and a key that
// already starts with one is left alone.
QString Absolute(const QString& key) { return key.startsWith(QLatin1Char('\\')) ? key : QLatin1Char('\\') + key; }

// Reads one definition with a prefix into rec; fn stays as it was.
void ReadPresetFromRegistry(TRegistry& reg, TVXPreset& rec, const QString& prefix) {
  // Each entry is first set to its defaults, and each field then serves as the fallback for its
  // own read. A level is used twice, for a missing value and for one that CheckedLevel refuses;
  // both uses see the default because the field is assigned last.
  for (int e = 0; e < 3; ++e) {
    TPresetMessung& m = rec.messungen[e];
    m = kEntryDefaults[e];
    // Value names count the entries from 1: with prefix "Current", e = 0 reads "Current1ART",
    // "Current1Filter" and so on.
    const QString p = prefix + QString::number(e + 1);
    m.ART = reg.ReadInteger(p + QLatin1String("ART"), m.ART);
    m.Filter = reg.ReadInteger(p + QLatin1String("Filter"), m.Filter);
    m.Dauer = CheckedDauer(e, reg.ReadInteger(p + QLatin1String("Dauer"), m.Dauer));
    m.Gelb = CheckedLevel(reg.ReadFloat(p + QLatin1String("Ge"), m.Gelb), m.Gelb);
    m.Rot = CheckedLevel(reg.ReadFloat(p + QLatin1String("Ro"), m.Rot), m.Rot);
    m.Status = reg.ReadInteger(p + QLatin1String("S"), m.Status);
  }
  rec.vor = reg.ReadString(prefix + QLatin1String("Vor"), GetUiText(kTextUserDefined));
  rec.InfoD = reg.ReadString(prefix + QLatin1String("infoD"), GetUiTextByLang(kTextUserDefined, kLangGerman));
  rec.InfoE = reg.ReadString(prefix + QLatin1String("infoE"), GetUiTextByLang(kTextUserDefined, kLangEnglish));
  // The registry holds no value for this flag; a definition read from there counts as the user's
  // own.
  rec.isUser = true;
  rec.offCheck = reg.ReadBool(prefix + QLatin1String("KalNach"), true);
  rec.kalAb = reg.ReadBool(prefix + QLatin1String("KalAb"), true);
  rec.naKoS = reg.ReadInteger(prefix + QLatin1String("NaKoS"), 0);
  rec.checkH = reg.ReadBool(prefix + QLatin1String("CheckH"), true);
  // offCheck must be read first. Since it defaults to true, a stored EndDirect of true has no
  // effect unless KalNach is stored as false.
  rec.endDirect = reg.ReadBool(prefix + QLatin1String("EndDirect"), false) && !rec.offCheck;
  // The time is taken once, so a missing date and a refused one give the same value.
  const TDateTime now = Now();
  rec.lastModDate = CheckedDate(reg.ReadDateTime(prefix + QLatin1String("LastModDate"), now), now);
  rec.linkLeqK = reg.ReadBool(prefix + QLatin1String("LeqK"), true);
  rec.leqColorMode = reg.ReadInteger(prefix + QLatin1String("LeqColorMode"), 1);
}

// The value names must match those in ReadPresetFromRegistry, or a saved setting comes back as its
// default. fn and isUser are not stored.
void WritePresetToRegistry(TRegistry& reg, const TVXPreset& rec, const QString& prefix) {
  for (int e = 0; e < 3; ++e) {
    const TPresetMessung& m = rec.messungen[e];
    const QString p = prefix + QString::number(e + 1);
    reg.WriteInteger(p + QLatin1String("ART"), m.ART);
    reg.WriteInteger(p + QLatin1String("Filter"), m.Filter);
    reg.WriteInteger(p + QLatin1String("Dauer"), m.Dauer);
    reg.WriteFloat(p + QLatin1String("Ge"), m.Gelb);
    reg.WriteFloat(p + QLatin1String("Ro"), m.Rot);
    reg.WriteInteger(p + QLatin1String("S"), m.Status);
  }
  reg.WriteString(prefix + QLatin1String("Vor"), rec.vor);
  reg.WriteString(prefix + QLatin1String("infoD"), rec.InfoD);
  reg.WriteString(prefix + QLatin1String("infoE"), rec.InfoE);
  reg.WriteBool(prefix + QLatin1String("KalNach"), rec.offCheck);
  // The rule that endDirect excludes offCheck is applied on writing too, because SetPreset accepts
  // a definition without checking it.
  reg.WriteBool(prefix + QLatin1String("EndDirect"), rec.endDirect && !rec.offCheck);
  reg.WriteBool(prefix + QLatin1String("KalAb"), rec.kalAb);
  reg.WriteInteger(prefix + QLatin1String("NaKoS"), rec.naKoS);
  reg.WriteBool(prefix + QLatin1String("CheckH"), rec.checkH);
  reg.WriteDateTime(prefix + QLatin1String("LastModDate"), rec.lastModDate);
  reg.WriteInteger(prefix + QLatin1String("LeqColorMode"), rec.leqColorMode);
  reg.WriteBool(prefix + QLatin1String("LeqK"), rec.linkLeqK);
}

}  // namespace

// The result is complete even for an empty INI text: each missing key gives its default.
// knownSection is therefore the caller's means of telling a real definition from unrelated text.
TVXPreset PresetFromIni(const TMemIniFile& ini, bool* knownSection) {
  TVXPreset p;
  bool known = false;
  for (int e = 0; e < 3; ++e) {
    // The section constant ends in a space, so the names are "Messung 1" to "Messung 3".
    const QString sec = kSecMessung + QString::number(e + 1);
    known = known || ini.SectionExists(sec);
    TPresetMessung& m = p.messungen[e];
    const TPresetMessung& d = kEntryDefaults[e];
    m.ART = ini.ReadInteger(sec, QStringLiteral("ART"), d.ART);
    m.Filter = ini.ReadInteger(sec, QStringLiteral("Filter"), d.Filter);
    m.Dauer = CheckedDauer(e, ini.ReadInteger(sec, QStringLiteral("Dauer"), d.Dauer));
    m.Gelb = CheckedLevel(ini.ReadFloat(sec, QStringLiteral("Gelb"), d.Gelb), d.Gelb);
    m.Rot = CheckedLevel(ini.ReadFloat(sec, QStringLiteral("Rot"), d.Rot), d.Rot);
    m.Status = ini.ReadInteger(sec, QStringLiteral("Status"), d.Status);
  }
  // One section out of these or the three entry sections is enough; its keys need not be present.
  for (const QString& sec : {kSecInfo, kSecKal, kSecEnde, kSecNachkomma, kSecHeadroom, kSecUser, kSecLeqK, kSecLeq})
    known = known || ini.SectionExists(sec);
  p.vor = ini.ReadString(kSecInfo, QStringLiteral("Vorschrift"), QStringLiteral("DIN15905-5"));
  p.InfoD = ini.ReadString(kSecInfo, QStringLiteral("InfoD"), QStringLiteral("Deutsche Info"));
  p.InfoE = ini.ReadString(kSecInfo, QStringLiteral("InfoE"), QStringLiteral("Information in English Language"));
  p.lastModDate = CheckedDate(ini.ReadFloat(kSecInfo, QStringLiteral("LastModDate"), -1.0), -1.0);
  p.offCheck = ini.ReadBool(kSecKal, QStringLiteral("Nach"), true);
  p.kalAb = ini.ReadBool(kSecKal, QStringLiteral("Ab"), true);
  // Uses the offCheck read two lines above, so that order has to stay.
  p.endDirect = ini.ReadBool(kSecEnde, QStringLiteral("EndDirect"), false) && !p.offCheck;
  p.naKoS = ini.ReadInteger(kSecNachkomma, QStringLiteral("Stellen"), 0);
  p.checkH = ini.ReadBool(kSecHeadroom, QStringLiteral("Check"), true);
  p.isUser = ini.ReadBool(kSecUser, QStringLiteral("Preset"), false);
  p.linkLeqK = ini.ReadBool(kSecLeqK, QStringLiteral("Link"), true);
  p.leqColorMode = ini.ReadInteger(kSecLeq, QStringLiteral("ColorMode"), 1);
  if (knownSection) *knownSection = known;
  return p;
}

// Sets just the keys of a definition and removes nothing, which lets SavePresetToFile keep foreign
// sections and keys that are already in ini. fn is not written.
void PresetToIni(const TVXPreset& p, TMemIniFile& ini) {
  for (int e = 0; e < 3; ++e) {
    const QString sec = kSecMessung + QString::number(e + 1);
    const TPresetMessung& m = p.messungen[e];
    ini.WriteInteger(sec, QStringLiteral("ART"), m.ART);
    ini.WriteInteger(sec, QStringLiteral("Filter"), m.Filter);
    ini.WriteInteger(sec, QStringLiteral("Dauer"), m.Dauer);
    ini.WriteFloat(sec, QStringLiteral("Gelb"), m.Gelb);
    ini.WriteFloat(sec, QStringLiteral("Rot"), m.Rot);
    ini.WriteInteger(sec, QStringLiteral("Status"), m.Status);
  }
  ini.WriteString(kSecInfo, QStringLiteral("Vorschrift"), p.vor);
  ini.WriteString(kSecInfo, QStringLiteral("InfoD"), p.InfoD);
  ini.WriteString(kSecInfo, QStringLiteral("InfoE"), p.InfoE);
  ini.WriteBool(kSecKal, QStringLiteral("Nach"), p.offCheck);
  ini.WriteBool(kSecEnde, QStringLiteral("EndDirect"), p.endDirect && !p.offCheck);
  ini.WriteBool(kSecKal, QStringLiteral("Ab"), p.kalAb);
  ini.WriteInteger(kSecNachkomma, QStringLiteral("Stellen"), p.naKoS);
  ini.WriteBool(kSecHeadroom, QStringLiteral("Check"), p.checkH);
  ini.WriteBool(kSecLeqK, QStringLiteral("Link"), p.linkLeqK);
  ini.WriteFloat(kSecInfo, QStringLiteral("LastModDate"), p.lastModDate);
  ini.WriteInteger(kSecLeq, QStringLiteral("ColorMode"), p.leqColorMode);
  // Written as true whatever p.isUser holds: even the built-in definition, once saved to a file,
  // is read back as a user's.
  ini.WriteBool(kSecUser, QStringLiteral("Preset"), true);
}

// Both levels and periods come from kEntryDefaults, so a change to that table also changes this
// definition and the fallbacks of the INI and registry readers.
TVXPreset DinPreset() {
  TVXPreset p;
  p.messungen = {kEntryDefaults[0], kEntryDefaults[1], kEntryDefaults[2]};
  p.vor = QStringLiteral("DIN 15905-5");
  p.InfoD = QStringLiteral("Deutschland (DIN15905-5)");
  p.InfoE = QStringLiteral("Germany (DIN15905-5)");
  p.fn.clear();
  p.linkLeqK = true;
  p.leqColorMode = 1;
  p.kalAb = true;
  p.offCheck = true;
  p.endDirect = false;
  p.checkH = true;
  p.naKoS = 0;
  p.isUser = false;
  p.lastModDate = EncodeDate(2022, 7, 1);
  return p;
}

// The scan runs in the body, when dinPreset and the notice members are already constructed. No
// receiver can be set yet, so notices from this scan wait in pendingNotices_.
TVXPresetHandler::TVXPresetHandler(const QString& seachDir, const QString& userFileDir)
    : dirLa(seachDir), dirLaU(userFileDir), dinPreset(DinPreset()) {
  ScanForData();
}

// Reports a file once, by its name: insert fails for a name already seen, so a later scan stays
// silent even if the reason has changed.
void TVXPresetHandler::Notice(const QString& fn, const QString& why) {
  if (!noticed_.insert(fn).second) return;
  const QString text = why + QStringLiteral(": ") + QDir::toNativeSeparators(fn);
  if (notice_)
    notice_(text);
  else
    pendingNotices_ << text;
}

void TVXPresetHandler::SetNotice(std::function<void(const QString&)> notice) {
  notice_ = std::move(notice);
  // With an empty function the waiting texts are kept, and new ones are queued again.
  if (!notice_) return;
  // The queue is emptied before the calls, so a receiver that calls SetNotice again does not get
  // the same texts twice.
  const QStringList pending = std::exchange(pendingNotices_, {});
  for (const QString& t : pending) notice_(t);
}

bool TVXPresetHandler::ScanForData() {
  aPreset.clear();
  // Built-in files come first: with 3 of them listed, the first user file gets id 3.
  const QStringList files = ListFolder(dirLa, kBuiltInPresetExt) + ListFolder(dirLaU, kUserPresetExt);
  for (const QString& fn : files) {
    TVXPreset entry;
    entry.fn = fn;
    // The entry is appended before loading because LoadListEntry takes the file name from it and
    // SetPreset writes just to ids that exist. A file that is left out is removed again, so the
    // next one reuses its id and the ids stay without gaps.
    aPreset.push_back(entry);
    if (!LoadListEntry(GetPresetCount() - 1)) aPreset.pop_back();
  }
  return !aPreset.empty();
}

bool TVXPresetHandler::LoadListEntry(std::int32_t id) {
  if (!IsListId(id)) return false;
  // The name is passed as a reference into the very entry that SetPreset overwrites.
  // LoadPresetInto must not read fn after that call; with the built-in definition standing in, it
  // would already be empty.
  return LoadPresetInto(aPreset[static_cast<std::size_t>(id)].fn, id);
}

bool TVXPresetHandler::LoadPresetInto(const QString& fn, std::int32_t id) {
  TVXPreset p;
  bool builtIn = false, known = false;
  if (!ReadPresetFile(fn, p, builtIn, known)) {
    // A file that still exists was refused for its size or could not be opened, so it is reported
    // and left out.
    if (QFileInfo(fn).isFile()) {
      Notice(fn, QStringLiteral("Preset file left out (too large or unreadable)"));
      return false;
    }
    // Gone between the listing and the loading: the built-in definition stands in.
    SetPreset(id, dinPreset);
    // Returning true keeps the entry in the list, with the built-in texts and an empty fn.
    return true;
  }
  // A user file without a known section is still accepted and gives a definition made of defaults.
  if (builtIn && !known) {
    Notice(fn, QStringLiteral("Built-in preset file left out (no definition found)"));
    return false;
  }
  SetPreset(id, p);
  return true;
}

// Changes neither the list nor the notices. The known flag is not looked at here, so a readable
// file without a known section returns defaults with fn set, not dinPreset.
TVXPreset TVXPresetHandler::LoadPreset(const QString& fn) const {
  TVXPreset p;
  bool builtIn = false, known = false;
  return ReadPresetFile(fn, p, builtIn, known) ? p : dinPreset;
}

TVXPresetHandler::TLoadResult TVXPresetHandler::LoadUserPreset(const QString& fn) {
  const QFileInfo info(fn);
  if (!info.isFile()) return TLoadResult::Missing;
  // Extension and size are tested before reading so that they get their own result; a failure in
  // ReadPresetFile after this point is reported as Unreadable.
  if ((!HasExtension(fn, kBuiltInPresetExt) && !HasExtension(fn, kUserPresetExt)) || info.size() > kMaxPresetFileSize)
    return TLoadResult::NotPresetFile;
  TVXPreset p;
  bool builtIn = false, known = false;
  if (!ReadPresetFile(fn, p, builtIn, known)) return TLoadResult::Unreadable;
  if (builtIn && !known) return TLoadResult::NotPresetFile;
  // Assigned after the last check, so a failed load leaves the previous user definition in place.
  userPreset = p;
  return TLoadResult::Loaded;
}

bool TVXPresetHandler::SavePresetToFile(const QString& fn, std::int32_t presetId, QString* error) {
  // Returns false so that each failing path can store its reason and leave in one statement; error
  // may be null.
  auto fail = [error](const QString& why) {
    if (error) *error = why;
    return false;
  };
  const TVXPreset* p = Find(presetId);
  if (!p) return fail(QStringLiteral("Invalid Preset Id: ") + QString::number(presetId));
  TMemIniFile ini;
  const QFileInfo info(fn);
  if (info.exists()) {
    // The other sections and keys of an existing file stay; one that cannot be read whole is
    // not replaced.
    QFile f(fn);
    if (!info.isFile() || info.size() > kMaxPresetFileSize || !f.open(QIODevice::ReadOnly))
      return fail(QStringLiteral("Cannot read ") + QDir::toNativeSeparators(fn));
    // The bytes are taken as plain text, without decryption, and form the base over which
    // PresetToIni writes its keys.
    ini.SetBytes(f.readAll());
  }
  PresetToIni(*p, ini);
  if (!AtomicWriteFile(fn, ini.GetBytes(), false))
    return fail(QStringLiteral("Cannot write ") + QDir::toNativeSeparators(fn) + QStringLiteral(": ") +
                QString::fromLocal8Bit(std::strerror(errno)));
  return true;
}

bool TVXPresetHandler::IsListId(std::int32_t presetId) const {
  return presetId >= 0 && static_cast<std::size_t>(presetId) < aPreset.size();
}

bool TVXPresetHandler::IsValidPresetId(std::int32_t presetId) const {
  return presetId == kPresetDin || presetId == kPresetUser || presetId == kPresetCurrent || IsListId(presetId);
}

// Returns null for an invalid id. A pointer to a list entry becomes invalid when the list grows or
// is cleared, so callers use it at once or copy from it.
const TVXPreset* TVXPresetHandler::Find(std::int32_t presetId) const {
  switch (presetId) {
    case kPresetDin: return &dinPreset;
    case kPresetUser: return &userPreset;
    case kPresetCurrent: return &currentPreset;
    default: return IsListId(presetId) ? &aPreset[static_cast<std::size_t>(presetId)] : nullptr;
  }
}

TVXPreset* TVXPresetHandler::FindWritable(std::int32_t presetId) {
  // The built-in definition never changes.
  if (presetId == kPresetDin) return nullptr;
  // The cast is sound because this method is not const, so the members that Find points to are
  // writable; it saves a second copy of the id lookup.
  return const_cast<TVXPreset*>(Find(presetId));
}

// If the key opens, missing values are filled one by one with the readers' defaults, and fn of
// both definitions stays as it was. If it does not open, both are replaced as a whole, fn
// included.
void TVXPresetHandler::GetPresetIntern(const QString& repa) {
  TRegistry reg;
  if (reg.OpenKeyReadOnly(Absolute(repa))) {
    ReadPresetFromRegistry(reg, currentPreset, kPrefixCurrent);
    ReadPresetFromRegistry(reg, userPreset, kPrefixUser);
    reg.CloseKey();
    return;
  }
  currentPreset = dinPreset;
  userPreset = dinPreset;
  userPreset.InfoD = GetUiTextByLang(kTextUserPreset, kLangGerman);
  userPreset.InfoE = GetUiTextByLang(kTextUserPreset, kLangEnglish);
  currentPreset = dinPreset;
}

void TVXPresetHandler::SavePresetIntern(const QString& repa) {
  TRegistry reg;
  // When the key can be neither opened nor created, nothing is written.
  if (!reg.OpenKey(Absolute(repa), true)) return;
  WritePresetToRegistry(reg, currentPreset, kPrefixCurrent);
  WritePresetToRegistry(reg, userPreset, kPrefixUser);
  reg.CloseKey();
}

std::int32_t TVXPresetHandler::GetPresetCount() const { return static_cast<std::int32_t>(aPreset.size()); }

// The preset id is checked before the language id, so if both are invalid the text names the
// preset.
QString TVXPresetHandler::GetPresetText(std::int32_t presetId, std::int32_t laId) const {
  const TVXPreset* p = Find(presetId);
  if (!p) return QStringLiteral("Invalid Preset Id: ") + QString::number(presetId);
  if (laId == kLangGerman) return p->InfoD;
  if (laId == kLangEnglish) return p->InfoE;
  return QStringLiteral("Invalid Language Id: ") + QString::number(laId);
}

// currentPreset is a copy: later scans or changes to the list entry do not reach it until
// SetCurrent is called again.
void TVXPresetHandler::SetCurrent(std::int32_t presetId) {
  if (const TVXPreset* p = Find(presetId)) currentPreset = TVXPreset(*p);
}

TVXPreset TVXPresetHandler::GetPreset(std::int32_t presetId) const {
  const TVXPreset* p = Find(presetId);
  if (!p) throw ERangeError("GetPreset: invalid preset id " + std::to_string(presetId));
  return *p;
}

// newData is stored without checks; for the built-in id or an invalid one the call does nothing.
void TVXPresetHandler::SetPreset(std::int32_t presetId, const TVXPreset& newData) {
  if (TVXPreset* p = FindWritable(presetId)) *p = newData;
}

void TVXPresetHandler::SetDinPreset(std::int32_t presetId) { SetPreset(presetId, dinPreset); }

QString TVXPresetHandler::GetInfo(const TVXPreset& preset, std::int32_t entryId) const {
  if (entryId < 0 || entryId > 2) return QStringLiteral("Invalid Preset: ") + QString::number(entryId);
  const TPresetMessung& m = preset.messungen[static_cast<std::size_t>(entryId)];
  // 64-bit so that the magnitude of the smallest Int32 does not overflow.
  const std::int64_t magnitude = std::llabs(static_cast<std::int64_t>(m.Dauer));
  switch (entryId) {
    case 0:
      // The special value -2 needs its own branch: as a number of seconds it would be shown as
      // "0min".
      if (m.Dauer == -2) return LeqTypeText(m.Filter) + QLatin1Char(' ') + GetUiText(823);
      // The sign selects the text and the magnitude gives whole minutes, rounded down: 1800 shows
      // "30min " with text 121, -3600 shows "60min " with text 122, and 90 shows "1min ".
      return LeqTypeText(m.Filter) + QString::number(magnitude / 60) + QStringLiteral("min ") +
             GetUiText(m.Dauer <= 0 ? 122 : 121);
    case 1: return LeqTypeText(m.Filter) + QString::number(magnitude) + QLatin1Char('s');
    // For a level, Dauer is an integration length that tells the kind of level, so it is passed on
    // unchanged instead of being shown as a time.
    default: return LevelTypeText(m.Filter, m.Dauer);
  }
}

QString TVXPresetHandler::GetInfoById(std::int32_t presetId, std::int32_t entryId) const {
  const TVXPreset* p = Find(presetId);
  return p ? GetInfo(*p, entryId) : NoValueText();
}

QString TVXPresetHandler::GetVorschrift(std::int32_t presetId) const {
  const TVXPreset* p = Find(presetId);
  return p ? p->vor : QStringLiteral("Invalid Preset Id: ") + QString::number(presetId);
}

bool TVXPresetHandler::IsUserPreset(std::int32_t presetId) const {
  const TVXPreset* p = Find(presetId);
  return p && p->isUser;
}

std::int32_t TVXPresetHandler::GetLeqColorMode(std::int32_t presetId) const {
  // The stored mode of the current, user and built-in definitions is not consulted; these ids give
  // 1.
  return IsListId(presetId) ? aPreset[static_cast<std::size_t>(presetId)].leqColorMode : 1;
}

bool TVXPresetHandler::SetLeqColorMode(std::int32_t presetId, std::int32_t newColorMode) {
  if (!IsListId(presetId)) return false;
  // Changes the list entry in memory. The file keeps its old mode until SavePresetToFile is
  // called, and a new scan reads that file again.
  aPreset[static_cast<std::size_t>(presetId)].leqColorMode = newColorMode;
  return true;
}

}  // namespace vx

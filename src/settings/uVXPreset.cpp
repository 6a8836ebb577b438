#include "settings/uVXPreset.h"

#include <cstdlib>

#include "common/uMainStrings.h"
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

const QString kPrefixCurrent = QStringLiteral("Current");
const QString kPrefixUser = QStringLiteral("User");

// Text 826: "User defined setting" / "Eigene Vorgabe".
constexpr int kTextUserDefined = 826;
// Text 846: "User preset: " / "Benutzerpreset: ".
constexpr int kTextUserPreset = 846;

QString Absolute(const QString& key) { return key.startsWith(QLatin1Char('\\')) ? key : QLatin1Char('\\') + key; }

// Reads one definition with a prefix into rec; fn stays as it was.
void ReadPresetFromRegistry(TRegistry& reg, TVXPreset& rec, const QString& prefix) {
  for (int e = 0; e < 3; ++e) {
    TPresetMessung& m = rec.messungen[e];
    m = kEntryDefaults[e];
    const QString p = prefix + QString::number(e + 1);
    m.ART = reg.ReadInteger(p + QLatin1String("ART"), m.ART);
    m.Filter = reg.ReadInteger(p + QLatin1String("Filter"), m.Filter);
    m.Dauer = reg.ReadInteger(p + QLatin1String("Dauer"), m.Dauer);
    m.Gelb = reg.ReadFloat(p + QLatin1String("Ge"), m.Gelb);
    m.Rot = reg.ReadFloat(p + QLatin1String("Ro"), m.Rot);
    m.Status = reg.ReadInteger(p + QLatin1String("S"), m.Status);
  }
  rec.vor = reg.ReadString(prefix + QLatin1String("Vor"), GetUiText(kTextUserDefined));
  rec.InfoD = reg.ReadString(prefix + QLatin1String("infoD"), GetUiTextByLang(kTextUserDefined, kLangGerman));
  rec.InfoE = reg.ReadString(prefix + QLatin1String("infoE"), GetUiTextByLang(kTextUserDefined, kLangEnglish));
  rec.isUser = true;
  rec.offCheck = reg.ReadBool(prefix + QLatin1String("KalNach"), true);
  rec.kalAb = reg.ReadBool(prefix + QLatin1String("KalAb"), true);
  rec.naKoS = reg.ReadInteger(prefix + QLatin1String("NaKoS"), 0);
  rec.checkH = reg.ReadBool(prefix + QLatin1String("CheckH"), true);
  rec.endDirect = reg.ReadBool(prefix + QLatin1String("EndDirect"), false) && !rec.offCheck;
  rec.lastModDate = reg.ReadDateTime(prefix + QLatin1String("LastModDate"), Now());
  rec.linkLeqK = reg.ReadBool(prefix + QLatin1String("LeqK"), true);
  rec.leqColorMode = reg.ReadInteger(prefix + QLatin1String("LeqColorMode"), 1);
}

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
  reg.WriteBool(prefix + QLatin1String("EndDirect"), rec.endDirect && !rec.offCheck);
  reg.WriteBool(prefix + QLatin1String("KalAb"), rec.kalAb);
  reg.WriteInteger(prefix + QLatin1String("NaKoS"), rec.naKoS);
  reg.WriteBool(prefix + QLatin1String("CheckH"), rec.checkH);
  reg.WriteDateTime(prefix + QLatin1String("LastModDate"), rec.lastModDate);
  reg.WriteInteger(prefix + QLatin1String("LeqColorMode"), rec.leqColorMode);
  reg.WriteBool(prefix + QLatin1String("LeqK"), rec.linkLeqK);
}

}  // namespace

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

TVXPresetHandler::TVXPresetHandler(const QString& seachDir, const QString& userFileDir)
    : dirLa(seachDir), dirLaU(userFileDir), dinPreset(DinPreset()) {}

bool TVXPresetHandler::IsListId(std::int32_t presetId) const {
  return presetId >= 0 && static_cast<std::size_t>(presetId) < aPreset.size();
}

bool TVXPresetHandler::IsValidPresetId(std::int32_t presetId) const {
  return presetId == kPresetDin || presetId == kPresetUser || presetId == kPresetCurrent || IsListId(presetId);
}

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
  return const_cast<TVXPreset*>(Find(presetId));
}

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
  if (!reg.OpenKey(Absolute(repa), true)) return;
  WritePresetToRegistry(reg, currentPreset, kPrefixCurrent);
  WritePresetToRegistry(reg, userPreset, kPrefixUser);
  reg.CloseKey();
}

std::int32_t TVXPresetHandler::GetPresetCount() const { return static_cast<std::int32_t>(aPreset.size()); }

QString TVXPresetHandler::GetPresetText(std::int32_t presetId, std::int32_t laId) const {
  const TVXPreset* p = Find(presetId);
  if (!p) return QStringLiteral("Invalid Preset Id: ") + QString::number(presetId);
  if (laId == kLangGerman) return p->InfoD;
  if (laId == kLangEnglish) return p->InfoE;
  return QStringLiteral("Invalid Language Id: ") + QString::number(laId);
}

void TVXPresetHandler::SetCurrent(std::int32_t presetId) {
  if (const TVXPreset* p = Find(presetId)) currentPreset = TVXPreset(*p);
}

TVXPreset TVXPresetHandler::GetPreset(std::int32_t presetId) const {
  const TVXPreset* p = Find(presetId);
  if (!p) throw ERangeError("GetPreset: invalid preset id " + std::to_string(presetId));
  return *p;
}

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
      if (m.Dauer == -2) return LeqTypeText(m.Filter) + QLatin1Char(' ') + GetUiText(823);
      return LeqTypeText(m.Filter) + QString::number(magnitude / 60) + QStringLiteral("min ") +
             GetUiText(m.Dauer <= 0 ? 122 : 121);
    case 1: return LeqTypeText(m.Filter) + QString::number(magnitude) + QLatin1Char('s');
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
  return IsListId(presetId) ? aPreset[static_cast<std::size_t>(presetId)].leqColorMode : 1;
}

bool TVXPresetHandler::SetLeqColorMode(std::int32_t presetId, std::int32_t newColorMode) {
  if (!IsListId(presetId)) return false;
  aPreset[static_cast<std::size_t>(presetId)].leqColorMode = newColorMode;
  return true;
}

}  // namespace vx

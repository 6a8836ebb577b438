#pragma once
// Screenshots of painted windows and controls: the colour scheme and DPI they are drawn in, and
// the folder the pictures go to (build/screenshots).
#include <QDir>
#include <QString>

#include "common/uMainStrings.h"
#include "common/uVxDrawCommon.h"

namespace vx::test {

// One colour scheme (0 light, 1 dark) at one DPI.
struct ShotVariant {
  int scheme;
  int ppi;
  // "<what>_light_96dpi.png" and the like.
  QString Name(const QString& what) const {
    return QStringLiteral("%1_%2_%3dpi.png")
        .arg(what, scheme == 0 ? QStringLiteral("light") : QStringLiteral("dark"))
        .arg(ppi);
  }
  QString Name(const char* what) const { return Name(QString::fromLatin1(what)); }
};

// Both colour schemes at 96 and 144 DPI.
inline constexpr ShotVariant kShotVariants[] = {{0, 96}, {1, 96}, {0, 144}, {1, 144}};

// Draws in a variant while it lives; back to the light scheme at 96 DPI afterwards.
struct ApplyShotVariant {
  explicit ApplyShotVariant(const ShotVariant& v) {
    SetColorScheme(v.scheme);
    DisplayLayout = v.scheme;
    ApplyDpiScaleValues(v.ppi);
  }
  ~ApplyShotVariant() {
    SetColorScheme(0);
    DisplayLayout = 0;
    ApplyDpiScaleValues(96);
  }
  ApplyShotVariant(const ApplyShotVariant&) = delete;
  ApplyShotVariant& operator=(const ApplyShotVariant&) = delete;
};

// Both interface languages; the name of a picture in German ends its "what" in "_de".
inline constexpr int kShotLanguages[] = {kLangEnglish, kLangGerman};
inline QString LanguageSuffix() { return GetUiLanguage() == kLangGerman ? QStringLiteral("_de") : QString(); }

// Speaks one interface language while it lives; the language before afterwards.
struct ApplyShotLanguage {
  explicit ApplyShotLanguage(int lang) : was(GetUiLanguage()) { SetUiLanguage(lang); }
  ~ApplyShotLanguage() { SetUiLanguage(was); }
  ApplyShotLanguage(const ApplyShotLanguage&) = delete;
  ApplyShotLanguage& operator=(const ApplyShotLanguage&) = delete;
  int was;
};

// The path of a screenshot in the screenshot folder (made when missing).
inline QString ShotPath(const QString& name) {
  QDir().mkpath(QStringLiteral(VEXLO_SCREENSHOT_DIR));
  return QDir(QStringLiteral(VEXLO_SCREENSHOT_DIR)).filePath(name);
}

}  // namespace vx::test

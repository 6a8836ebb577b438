/*
 * Saves three environment variables on construction and puts them back on destruction, so a change
 * lasts for the object's scope.
 */
#pragma once
#include <QByteArray>
#include <QtGlobal>

namespace vx::test {

// Sets or clears the locale variables for one test and restores them.
class LocaleEnvGuard {
 public:
  LocaleEnvGuard(const char* lcAll, const char* lcMessages, const char* lang) {
    const char* values[] = {lcAll, lcMessages, lang};
    for (int i = 0; i < 3; ++i) {
      saved_[i] = qgetenv(kVars[i]);
      // Tells an unset variable from an empty one, which qgetenv reads alike.
      had_[i] = qEnvironmentVariableIsSet(kVars[i]);
      if (values[i])
        qputenv(kVars[i], values[i]);
      else
        qunsetenv(kVars[i]);
    }
  }
  ~LocaleEnvGuard() {
    for (int i = 0; i < 3; ++i) {
      if (had_[i])
        qputenv(kVars[i], saved_[i]);
      else
        qunsetenv(kVars[i]);
    }
  }

 private:
  // Must keep the order of the constructor's values array, which shares the index.
  static constexpr const char* kVars[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  QByteArray saved_[3];
  bool had_[3] = {};
};

}  // namespace vx::test

// Feeds arbitrary bytes to the loader of measurement files (TDaten::LoadFromFile), which hands
// files of versions 2 to 12 to the reader of older versions.
//
// The first byte of an input steers the load, the rest is the file:
//   bits 0-1  load mode: 0 and 1 everything, 2 header only (an enciphered file stays shut),
//             3 header only after deciphering
//   bit 2     encipher the rest with the password the prompt answers, so that the content behind
//             the cipher is explored too; otherwise the rest is written as it is (it may itself
//             be an enciphered file)
//   bit 3     save the loaded measurement again (bit 5: enciphered)
//   bit 4     answer "Reset" when a file cannot be read
//   bit 6     export the loaded values as CSV
//   bit 7     answer "Save" when an older file was converted: the loader saves it again, plain,
//             over the scratch file (a save touches the read-only mark of the file it writes
//             only, never that of the file a fuzzed header names as its own)
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include <unistd.h>

#include "common/uVXCipher.h"
#include "data/uDaten.h"

namespace {

const QString kPassword = QStringLiteral("fuzz-pass");

// Answers the loader's questions at once: the password once (a wrong one is not repeated), no
// waiting, and Save / Reset as the input asks.
class TFuzzAnswers : public vx::TDatenQuestions {
 public:
  TFuzzAnswers(bool reset, bool saveUpdated) : reset_(reset), saveUpdated_(saveUpdated) {}
  std::optional<QString> AskPassword(const QString&) override {
    if (asked_++ > 0) return std::nullopt;
    return kPassword;
  }
  bool ConfirmRepeatPassword(const QString&, int) override { return false; }
  void WaitBeforeRetry(int) override {}
  bool AskSaveUpdatedFile(const QString&) override { return saveUpdated_; }
  bool AskResetInvalidFile(const QString&) override { return reset_; }

 private:
  bool reset_;
  bool saveUpdated_;
  int asked_ = 0;
};

const QString& FilePath() {
  static const QString path =
      QDir::temp().filePath(QStringLiteral("vexlo-fuzz-%1.vxm").arg(static_cast<qint64>(getpid())));
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t control = data[0];
  const int mode = (control & 3) <= 1 ? 1 : (control & 3);
  QByteArray content(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  if (control & 4) {
    std::optional<QByteArray> enciphered = vx::EncryptMeasurementBytes(content, kPassword);
    if (!enciphered) return 0;
    content = *enciphered;
  }
  {
    QFile f(FilePath());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    f.write(content);
  }
  vx::TDaten daten;
  daten.SetQuestions(std::make_shared<TFuzzAnswers>((control & 16) != 0, (control & 128) != 0));
  daten.LoadFromFile(FilePath(), mode);
  // Read the records back through the getters, as a viewer would. After a header-only load the
  // counts are the file's while the lists stay empty, so only the first few are asked for.
  (void)daten.GetHeader();
  const int values = daten.GetWerteAnzahl();
  for (int i = 0; i < values && i < 64; ++i) (void)daten.GetWert(i);
  vx::TBlockDaten7 b;
  for (int i = 0; i < 64 && daten.GetBlock(i, b); ++i) {
  }
  const int sms = daten.GetSmsCount();
  for (int i = 0; i < sms && i < 64; ++i) (void)daten.GetSms(i);
  // The computations a viewer or report makes on what was loaded; none may fail on any content.
  (void)daten.GetDauerInMinuten();
  (void)daten.GetStopTime();
  (void)daten.GetRefTime();
  (void)daten.GetNumDifLoc();
  for (int p = 1; p <= 3; ++p) (void)daten.GetKorrPattern(p);
  (void)daten.GetFilterStatus();
  (void)daten.GetLEQLabel(1031);
  (void)daten.GetLEQKLabel(1033);
  (void)daten.GetPeakLabel();
  vx::TSaveIT6 w;
  (void)daten.GetValueAtTime(w, daten.GetStopTime());
  if (control & 64) {
    // the CSV export of the loaded values (a fresh file: nobody answers the overwrite question)
    const QString csv = FilePath() + QStringLiteral(".csv");
    QFile::remove(csv);
    daten.SaveAsCSV(csv, QChar(';'), QChar(','), true, true, true, true);
  }
  if (control & 8) {
    // Save what was loaded under the scratch file's own name.
    daten.SetSaveName(FilePath());
    try {
      daten.SaveToFile(FilePath(), (control & 32) ? kPassword : QString());
    } catch (const vx::EFileWriteError&) {
    }
  }
  return 0;
}

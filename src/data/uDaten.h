#pragma once
// TDaten: the data of one measurement: its header, value records, evaluation blocks and event
// messages, with the lock that lets worker and web threads read while the main thread writes,
// and the measurement file (load, save, password protection).
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "data/uVXType.h"
#include "platform/uDateTime.h"

class QFile;

namespace vx {

class TContentReader;  // the content of a measurement file, read piece by piece (uDatenFile.cpp)

// ---- DataSync: multi-reader, single-writer lock -----------------------------------------------
//
// Many threads may hold the read side at once; the write side is exclusive. The thread that holds
// the write side may take the read side or the write side again (the data object's operations
// nest that way). A thread that holds the read side may take it again without waiting for a
// queued writer, and may take the write side once it is the only reader left (two readers that
// both want to write that way would wait for each other). Waiting writers
// keep new readers out, so a steady stream of readers cannot starve the main thread's writes.
class TDataSync {
 public:
  TDataSync() = default;
  TDataSync(const TDataSync&) = delete;
  TDataSync& operator=(const TDataSync&) = delete;

  void BeginRead();
  void EndRead();
  void BeginWrite();
  void EndWrite();

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::thread::id writer_{};
  int writeDepth_ = 0;
  int readers_ = 0;  // threads holding the read side (without the write side)
  int waitingWriters_ = 0;
};

class TReadLock {
 public:
  explicit TReadLock(TDataSync& s) : s_(s) { s_.BeginRead(); }
  ~TReadLock() { s_.EndRead(); }
  TReadLock(const TReadLock&) = delete;
  TReadLock& operator=(const TReadLock&) = delete;

 private:
  TDataSync& s_;
};

class TWriteLock {
 public:
  explicit TWriteLock(TDataSync& s) : s_(s) { s_.BeginWrite(); }
  ~TWriteLock() { s_.EndWrite(); }
  TWriteLock(const TWriteLock&) = delete;
  TWriteLock& operator=(const TWriteLock&) = delete;

 private:
  TDataSync& s_;
};

// ---- questions a load asks the user -------------------------------------------------------------
//
// The windows implement these (password prompt, messages 999, 783, 784); tests answer directly.
// The defaults answer as a user who cancels everything.
class TDatenQuestions {
 public:
  virtual ~TDatenQuestions() = default;
  // The password prompt for fileName; std::nullopt when cancelled.
  virtual std::optional<QString> AskPassword(const QString& fileName);
  // Message 999 after the k-th wrong password (k = 1..5): true for Repeat, false for Cancel.
  virtual bool ConfirmRepeatPassword(const QString& fileName, int k);
  // Waits before the next prompt (seconds > 0). The default sleeps.
  virtual void WaitBeforeRetry(int seconds);
  // Message 783 after an older file was converted: true for Save (the left button).
  virtual bool AskSaveUpdatedFile(const QString& fileName);
  // Message 784 for a file that cannot be read: true for Reset (the left button).
  virtual bool AskResetInvalidFile(const QString& fileName);
};

// Results of LoadFromFile, with the numbers the file's callers have always compared against.
enum class TLoadResult : int {
  Ok = 0,         // loaded (also after a confirmed reset of a file the reader did not take)
  Failed = 1,     // missing, unreadable, damaged or unknown file, an enciphered file in mode 2
  Cancelled = 2,  // the password prompt was cancelled
};
inline constexpr TLoadResult kLoadOk = TLoadResult::Ok;
inline constexpr TLoadResult kLoadFailed = TLoadResult::Failed;
inline constexpr TLoadResult kLoadCancelled = TLoadResult::Cancelled;

// Load modes of LoadFromFile.
inline constexpr int kLoadAll = 1;             // header, strings, blocks, values, messages
inline constexpr int kLoadHeaderPlain = 2;     // header and strings; an enciphered file is not opened
inline constexpr int kLoadHeaderDecipher = 3;  // header and strings, deciphering as in mode 1

// Why the last load did not load (LastLoadIssue).
enum class TLoadIssue {
  None,
  MissingFile,  // the file does not exist: defaults
  Unreadable,   // the file could not be read
  Damaged,      // truncated data or a count that does not fit the bytes that remain
  Enciphered,   // an enciphered file in load mode 2
  Cancelled,    // the password prompt was cancelled
  OldVersion,   // the reader of older versions did not take the file
};

// Status of a measurement object.
inline constexpr int kStatusDefaults = 0;
inline constexpr int kStatusHeaderOnly = 1;
inline constexpr int kStatusComplete = 2;

class TDaten {
 public:
  TDaten();
  // Takes a copy of header; the lists are empty, status 1.
  explicit TDaten(const TsaveItHeader13& header);
  ~TDaten();
  TDaten(const TDaten&) = delete;
  TDaten& operator=(const TDaten&) = delete;

  // ---- clock, program version, questions (shared by all objects) ----
  // The clock that stamps messages and stands in for a missing start time: the local time
  // corrected by the time-server offset (CorrectedNow) unless a test sets another.
  using TClockFunc = TDateTime (*)();
  static void SetClock(TClockFunc clock);
  static TDateTime ClockNow();
  // The running program's version (four 16-bit parts, most significant first) for VXVERSION.
  static void SetProgramVersion(std::int64_t version);
  static std::int64_t ProgramVersion();
  // The questions of LoadFromFile for objects without their own (nullptr: answer as cancelled).
  static void SetDefaultQuestions(std::shared_ptr<TDatenQuestions> q);
  void SetQuestions(std::shared_ptr<TDatenQuestions> q);

  // ---- construction and copying ----
  void InitValues();
  TsaveItHeader13 GetHeader() const;
  void SetDaten(TDaten& Daten);
  void CopyTo(TDaten& Target);
  bool Loaded() const;
  int GetStatus() const;
  bool GetNoData() const;

  // ---- value records ----
  int AddWert(const TSaveIT6& Wert);
  TSaveIT6 GetWert(int id) const;
  int GetWerteAnzahl() const;
  void ClearWerte();

  // ---- block records ----
  int AddBlock(const TBlockDaten7& Daten);
  // Copies block id into block; for an id out of range block is left as it was (false).
  bool GetBlock(int id, TBlockDaten7& block) const;
  int GetNumBlocks() const;
  void ClearBlock();

  // ---- event messages ----
  void AddSms(const QString& newText);
  // Appends a message as it stands (its own time, no test for a repeat): a message read back
  // from a backup.
  void AddSmsAt(const TSMS& message);
  TSMS GetSms(int id) const;
  int GetSmsCount() const;
  void ClearSms();

  // ---- look-up by time ----
  TDateTime GetRefTime() const;
  bool GetValueAtTime(TSaveIT6& Wert, TDateTime zeit) const;

  // ---- measurement file ----
  // Writes the measurement to fn, enciphered when pw has more than one character. False when
  // the content could not be built (nothing is written). A file that cannot be written raises
  // EFileWriteError.
  bool SaveToFile(const QString& fn, const QString& pw);
  // Loads fn: kLoadOk, kLoadFailed or kLoadCancelled; see the load modes above.
  TLoadResult LoadFromFile(const QString& fn, int loadMode);
  TLoadIssue LastLoadIssue() const;
  // The final save of a recording: under the measurement's own name (GetSaveName) with pw and,
  // with lockFile, the saved file made read-only. False (nothing locked) when the content could
  // not be built; a failed write throws EFileWriteError, as SaveToFile does.
  bool EndMessung(const QString& pw, bool lockFile);

  // ---- header accessors: limits and warning levels ----
  void SetMaxLEQ(std::int32_t newMax);
  std::int32_t GetMaxLEQ() const;
  void SetMaxPeak(std::int32_t newMax);
  std::int32_t GetMaxPeak() const;
  void SetMaxLeqK(std::int32_t newMax);
  std::int32_t GetMaxLeqK() const;
  void SetWarnLEQ(std::int32_t newWarn);
  std::int32_t GetWarnLEQ() const;
  void SetWarnPeak(std::int32_t newWarn);
  std::int32_t GetWarnPeak() const;
  void SetWarnLeqK(std::int32_t newWarn);  // a negative value raises ERangeError
  std::int32_t GetWarnLeqK() const;
  double GetLimitMargin() const;
  double GetRealLeqLimit() const;
  double GetRealPeakLimit() const;
  double GetRealLeqKLimit() const;
  double GetRealLeqWarn() const;
  double GetRealPeakWarn() const;
  double GetRealLeqKWarn() const;

  // ---- measurement definition and protocol ----
  void SetFilter(int messId, std::int32_t newFilter);
  std::int32_t GetFilter(int messId) const;
  void SetLEQDauer(std::int32_t NeueDauer);
  std::int32_t GetLEQDauer(bool preset = false) const;
  void SetLEQKurzDauer(std::int32_t NeueDauer);
  std::int32_t GetLEQKurzDauer(bool preset = false) const;
  bool GetIsInterval() const;
  bool IsLeqFull() const;
  void SetPeakWerte(std::int32_t newAnzahl);
  std::int32_t GetPeakWerte() const;
  void SetDrawInterval(std::int32_t newInterval);
  std::int32_t GetDrawInterval() const;
  void SetMessDauer(std::int32_t newDauer);
  std::int32_t GetMessDauer() const;
  void SetVorschrift(const QString& newVorschrift);
  QString GetVorschrift() const;
  bool SetNKS(std::int32_t NKS);
  std::int32_t GetNKS() const;
  void SetPrecision(std::int32_t newPrecision);
  std::int32_t GetPrecision() const;
  void SetProtStatus(std::int32_t status_LEQ, std::int32_t status_LEQ_K, std::int32_t status_PEAK);
  bool ForceProt(int id) const;
  bool ProtInfo(int id) const;
  bool InsProtokoll(int id) const;
  QString GetLEQLabel(int langId) const;
  QString GetLEQKLabel(int langId) const;
  QString GetPeakLabel() const;

  // ---- level graph ----
  void SetGraGap(std::int32_t newGap);
  std::int32_t GetGraGap() const;
  void SetGraRange(std::int32_t newRange);
  std::int32_t GetGraRange() const;
  void SetShowLeq(bool showIt);
  void SetShowLeqK(bool showIt);
  void SetShowPeak(bool showIt);
  void GetFlags(bool& leq, bool& LeqK, bool& Peak) const;
  static std::uint8_t FlagsToByte(bool leq, bool LeqK, bool Peak);

  // ---- times and results ----
  void SetStartTime(TDateTime StartTime);
  TDateTime GetStartTime() const;
  void SetStopTime(TDateTime StopTime);
  TDateTime GetStopTime() const;
  std::int32_t GetDauerInMinuten() const;
  void SetLEQmax(double Value, TDateTime time);
  void SetLEQKmax(double Value, TDateTime time);
  void SetPeakMax(double Value, TDateTime time);
  TMaxInfo GetMaxData() const;
  void SetLEQ120(double Value);
  double GetLEQ120() const;
  void SetLeqFull(double Value);
  double GetLeqFull() const;

  // ---- calibration and verification checks ----
  void SetCalTime(TDateTime NewTime);
  TDateTime GetCalTime() const;
  void SetCalVal(double NewVal);
  double GetCalVal() const;
  void SetCalArt(std::int32_t newArt);
  std::int32_t GetCalArt() const;
  void SetCalText(const QString& newText);
  QString GetCalText() const;
  void SetRechMax(double newMax);
  double GetRechMax() const;
  bool IsValidCal() const;
  void ClearCal();
  void SetOffTimeVor(TDateTime NewTime);
  TDateTime GetOffTimeVor() const;
  void SetOffTimeNach(TDateTime NewTime);
  TDateTime GetOffTimeNach() const;
  void SetOffValVor(double NewVal);
  double GetOffValVor() const;
  void SetOffValNach(double NewVal);
  double GetOffValNach() const;
  void SetOffDeviceText(const QString& newText);
  QString GetOffDeviceText() const;
  double GetOffDif() const;
  TDateTime GetLastOffTime() const;
  double GetLastOffValue() const;
  void SetSplRef(int id, double newSplRef);
  double GetSplRef(int id) const;
  double GetPreviousValue() const;
  void SetVMicCal(double newCalVal);
  double GetVMicCalVal() const;
  void SetVMicCalTime(TDateTime newCalTime);
  TDateTime GetVMicCalDate() const;
  bool SetTioGain(std::int32_t newGain);
  std::int32_t GetTioGain() const;

  // ---- corrections ----
  void SetKorrVal(int id, double newKorr);
  double GetKorr(int id) const;
  void SetKorrTime(int id, TDateTime NewTime);
  TDateTime GetKorrTime(int id) const;
  void SetKorrText(int id, const QString& newText);
  QString GetKorrText(int id) const;
  void SetKorrCalcText(const QString& newText);
  QString GetKorrCalcText() const;
  void SetKorrArt(std::int32_t newArt);
  std::int32_t GetKorrArt() const;
  std::int32_t GetLastKorrId() const;
  QString GetLastKorrText() const;
  std::int32_t GetNumDifLoc() const;
  std::int32_t GetKorrPattern(int pID) const;
  bool SetMinKorrSpl(std::int32_t newSpl);
  std::int32_t GetMinKorrSpl() const;
  void SetMusicKorr(bool useMusik);
  bool GetMusicKorr() const;
  TFilterStatus GetFilterStatus() const;

  // ---- descriptive texts, files and version ----
  void SetSoundCard(const QString& s);
  QString GetSoundCard() const;
  void SetLocationText(const QString& s);
  QString GetLocationText() const;
  void SetAdresse(const QString& s);
  QString GetAdresse() const;
  void SetPLZ(const QString& s);
  QString GetPLZ() const;
  void SetORT(const QString& s);
  QString GetORT() const;
  void SetVeranstaltung(const QString& s);
  QString GetVeranstaltung() const;
  void SetVeranstalter(const QString& s);
  QString GetVeranstalter() const;
  void SetMessFirma(const QString& s);
  QString GetMessFirma() const;
  void SetPATeam(const QString& s);
  QString GetPATeam() const;
  void SetPAKontakt(const QString& s);
  QString GetPAKontakt() const;
  void SetPAText(const QString& s);
  QString GetPAText() const;
  void SetUnterzeichner(const QString& s);
  QString GetUnterzeichner() const;
  void SetZeitraum(const QString& s);
  QString GetZeitraum() const;
  void SetHinweisText(const QString& s);
  QString GetHinweisText() const;
  void SetLimitText(const QString& s);
  QString GetLimitText() const;
  void SetSaveName(const QString& s);
  QString GetSaveName() const;
  void SetCopyKalFrom(const QString& s);
  QString GetCopyKalFrom() const;
  void SetCopyKorFrom(const QString& s);
  QString GetCopyKorFrom() const;
  void SetCopyDataFrom(const QString& s);
  QString GetCopyDataFrom() const;
  void SetCopyMode(std::int32_t m);
  std::int32_t GetCopyMode() const;
  void SetVXVersion(std::int64_t v);
  std::int64_t GetVXVersion() const;
  bool IsCurrentVersion() const;
  void SetIsValCont(bool doNotContinue);
  bool GetIsValCont() const;

 private:
  friend int LoadOldVersion(TDaten& daten, TByteReader& stream, int loadMode, std::int32_t version);

  // The number of value records the list holds. After a header-only load the header's count is the
  // file's while the list is empty, so what walks the records themselves takes this number.
  int HeldValueCount() const;
  int HeldBlockCount() const;
  // Applies the valid ranges of the header fields (after every load and after SetDaten).
  void ValidateHeaderValues();
  // Size the block or value list to NumBlock / NumWerte of the header and fill it from the stream.
  // A count of 0 empties the list; a negative count, or one larger than the records the stream
  // still holds, raises EStreamReadError before anything is allocated.
  void ReadBlocksFromStream(TByteReader& stream);
  void ReadValuesFromStream(TByteReader& stream);
  int WriteHeaderStrings(TByteWriter& stream) const;
  void ReadHeaderStrings(TByteReader& stream, TsaveItHeader13& header);
  // Builds the plain version-13 file behind room zero bytes; false when that failed.
  bool BuildFileContent(QByteArray& out, qsizetype room = 0);
  void SetDefaultsUnlocked();
  // Takes h as the header, with the write side held; the numbers other threads read without the
  // lock are stored atomically.
  void AssignHeaderUnlocked(TsaveItHeader13&& h);
  // Appends the event messages that are new for the message backup in turn (SecSave).
  bool SaveSmsBackup();
  // Writes the header images and the texts of the start; false (with the failed file noted)
  // when one could not be written.
  bool WriteStartFiles();
  // The password loop of a load. Deciphered: content then reads the plain content of file.
  enum class TDecipherResult { Deciphered, WrongPassword, Cancelled };
  TDecipherResult DecryptMeasurementStream(QFile& file, const QString& fn, const QString& password,
                                           std::unique_ptr<TContentReader>& content);
  // The parts of LoadFromFile. OpenContent reads the first number of the file, deciphers it on
  // the way when it must (asking for the password) and reads the content's version: false when
  // the password prompt was cancelled. LoadCurrentVersion reads a version-13 content into the
  // object; LoadOlderVersion hands an older one to the converter and answers what it did not take.
  // Errors of the file's content raise EStreamReadError, of the file itself EFileReadFailed.
  struct TOpenedContent;
  bool OpenContent(QFile& file, const QString& fn, int loadMode, TOpenedContent& opened);
  void LoadCurrentVersion(TContentReader& content, int loadMode);
  TLoadResult LoadOlderVersion(const QByteArray& content, const QString& fn, int loadMode, const TOpenedContent& opened,
                               TLoadIssue& issue, bool& saveAgain);
  std::shared_ptr<TDatenQuestions> Questions() const;

  // Reads or writes one header field under the lock.
  template <class M>
  auto Rd(M member) const {
    TReadLock l(DataSync);
    return DatenLatch.*member;
  }
  template <class M, class V>
  void Wr(M member, const V& value) {
    TWriteLock l(DataSync);
    DatenLatch.*member = value;
  }

 protected:
  TsaveItHeader13 DatenLatch;
  QString BUP;  // folder of the crash-recovery backups
  int status = kStatusDefaults;
  std::vector<TSaveIT6> aW6;      // value records, oldest first
  std::vector<TBlockDaten7> aB7;  // evaluation blocks, oldest first
  std::vector<TSMS> aSms;         // event messages, oldest first
  std::int32_t blockSaveID = 1;
  std::int32_t werteSaveID = 1;
  std::int32_t datenSaveId = 1;
  bool saveDaten = false;
  std::int32_t firstWertToSave[2] = {0, 0};  // index 0 for file 1, 1 for file 2
  std::int32_t lastSavedBlock = -1;
  // Message backups: the file written next (1 or 2), per file the number of messages it holds
  // and its size in bytes after the last write.
  std::int32_t smsSaveID = 1;
  std::int32_t smsSaved[2] = {0, 0};
  qint64 smsBytes[2] = {0, 0};
  bool noData = false;
  bool lastBackupFailed_ = false;
  QString lastBackupFailedFile_;  // the file the last SecSave stopped at
  // The start's files (header images, texts of the start) that are still to be written: a
  // folder that was full or missing at the start gets them with a later backup.
  bool startFilesPending_ = false;
  mutable TDataSync DataSync;
  TLoadIssue lastLoadIssue_ = TLoadIssue::None;
  std::shared_ptr<TDatenQuestions> questions_;

 public:
  // Backups and export
  // Crash-recovery backups of a running measurement in the folder BackUpPfad: StartMessung
  // empties the lists and writes the header images and the string file; SecSave appends what is
  // new (values, blocks and event messages only with saveBlock) and rewrites a changed header
  // image. True when values or a header image were written; false when nothing was due or a file
  // failed (LastBackupFailed tells the two apart).
  void StartMessung(const QString& BackUpPfad);
  bool SecSave(bool saveBlock);
  // True when the last SecSave stopped at a file it could not open or write; that file.
  bool LastBackupFailed() const { return lastBackupFailed_; }
  const QString& LastBackupFailedFile() const { return lastBackupFailedFile_; }
  // The question before an export replaces a file, asked through the program's message window:
  // returns 2 for the left-hand button, 8 centre, 4 right, 1 closed otherwise. Without a hook
  // nothing is replaced.
  using TMessageTextHook = int (*)(const QString& text, int headerId, int leftId, int centreId, int rightId);
  static void SetMessageTextHook(TMessageTextHook hook);
  // The value records as a delimited table (Windows-1252, CR LF); a field that holds the
  // separator is quoted. A file that cannot be created or written raises EFileWriteError. Returns
  // the number of records written: 0 when there are none or an existing file was kept.
  int SaveAsCSV(const QString& Datei, QChar Trenner, QChar DezimalPunkt, bool UseHeader, bool wLeq, bool wLeqK,
                bool wPeak);
  // Appends the newest value record as one fixed-width line when there are 1 to 100 records.
  void WriteToText(const QString& fn);
};

// True when t lies in the calendar: from 1 January of the year 1 to 31 December 9999. Times read
// from a damaged or foreign file may be anything (not a number, far beyond any year); they have
// no date, and computations with dates leave them out.
inline bool IsCalendarTime(TDateTime t) { return t >= -693593.0 && t < 2958466.0; }

// A file could not be created or written.
class EFileWriteError : public std::runtime_error {
 public:
  explicit EFileWriteError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace vx

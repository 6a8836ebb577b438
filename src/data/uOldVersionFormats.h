#pragma once
// Byte layouts of the measurement files of versions 2 to 12 and their decoders. The decoders only
// read: they turn the bytes of one record into a plain structure and know nothing of the
// measurement object; the conversion into the current records is in uOldVersions.cpp.
//
// Every read is checked against the bytes present; a read beyond them raises EStreamReadError.
#include <QByteArray>
#include <QString>

#include <cstdint>

#include "data/uVXType.h"

namespace vx {

// Raises EStreamReadError unless count records of recordSize bytes each fit into what remains
// of r. A negative count is damaged as well. Checked before anything is allocated or read.
void RequireRecords(const TByteReader& r, std::int64_t count, std::int64_t recordSize, const char* what);

// Little-endian field access within one fixed record (offset checked by the caller's layout).
std::int32_t GetInt32LE(const char* p);
std::int64_t GetInt64LE(const char* p);
double GetDoubleLE(const char* p);

// A short text field text[n]: one length byte, then n bytes. Returns the text of the field at p;
// a length byte above n is taken as n (the bytes behind the field are never read).
QString ShortText(const char* p, int n);
// The raw characters of a short text field (at most n), without the length byte.
QByteArray ShortTextBytes(const char* p, int n);

// Joins one more line to a text of several lines: the first line is assigned; a further line is
// appended after CR LF only when it is not empty and the text already holds a character.
void AppendShortStringLine(QString& text, const QString& line, bool firstLine);
// Joins k consecutive short text fields text[n] at p, of which the first `use` are taken.
QString JoinShortTextLines(const char* p, int n, int k, int use);

// The fixed header of versions 2 to 9, decoded. Fields the version lacks keep 0 or empty; the
// flags of TOldHeaderLayout tell which exist.
struct TOldHeader2to9 {
  std::int32_t version = 0;
  QString location;  // line 1 and line 2 joined
  double start = 0;
  QString soundCard, place, postcode, address, event, organiser, responsible, period, regulation;
  std::int32_t peakWeighting = 0;
  std::int32_t limitLeq = 0, limitPeak = 0;
  double stop = 0, kalTime = 0;
  QString kalText;  // both lines joined
  double kalVal = 0;
  double korrTime = 0, korrC = 0, korrA = 0;
  std::int32_t korrTyp = 0;
  QString korrTextA, korrNote, korrCalc, limitText;
  double maxVal = 0;
  QString company, signatory, contact, note, protocolResponsible, maxPosition, measuringPosition;
  std::int32_t warnPeak = 0, warnLeq = 0, interval = 0, mode = 0;
  QString ownName;
  double leqMax = 0, leqMaxTime = 0, peakMax = 0, peakMaxTime = 0, leqKMax = 0, leqKMaxTime = 0;
  std::int32_t graphRange = 0, graphTop = 0, leqDuration = 0, leqKDuration = 0, peakSamples = 0;
  std::int32_t numBlock = 0, numWerte = 0;
  QString copyKalFrom, copyKorFrom, copyDataFrom;
  std::int32_t copyState = 0;
  std::int64_t programVersion = 0;
  double calTimeVMic = 0, calValVMic = 0;
  std::int32_t decimals = 0, freeDuration = 0;
  double leqFull = 0;
  std::int32_t protocolStatus = 0, numSms = 0;
};

// Size of the fixed header of versions 2 to 9; 0 for any other version.
int OldHeaderSize(int version);
// Decodes the fixed header of version 2 to 9 from exactly OldHeaderSize(version) bytes at p.
TOldHeader2to9 DecodeOldHeader(int version, const char* p);

// Versions 10 and 11 keep the first 344 bytes of the current fixed header (Version up to and
// including ProtokollStatus); version 12 keeps 344 bytes of its own layout.
constexpr int kHeader10Size = 344;

// The 344-byte fixed header of version 12 (the current header without the three reference levels).
constexpr int kHeader12Size = 344;
struct TOldHeader12 {
  std::int32_t Version = 0;
  double start = 0;
  std::int32_t LIMITLEQ = 0, LIMITPEAK = 0;
  double STOP = 0, KALTIME = 0, kalVal = 0, offValNach = 0, offValVor = 0;
  double korrTimeA = 0, korrTimeC = 0, korrTimeZ = 0, offTimeVor = 0, offTimeNach = 0, korrEMess = 0, korrA = 0,
         korrC = 0, KORRF = 0;
  std::int32_t KORRTYP = 0;
  double MAXVAL = 0;
  std::int32_t WARNPEAK = 0, WARNLEQ = 0, INTERVAL = 0, MODUSID = 0, PRECISION = 0;
  double LEQMaxVal = 0, PEAKMaxVal = 0, LEQKMaxVal = 0;
  std::int32_t GRANGE = 0, GTOP = 0, DAUERLEQ = 0, DAUERLEQKURZ = 0, PEAKWERTE = 0, NumBlock = 0, NumWerte = 0,
               COPYSTATE = 0;
  std::int64_t VXVERSION = 0;
  double CalTimeVMic = 0, CalValVMic = 0;
  std::int32_t NachKomma = 0, MessDauerFree = 0;
  double LEQFull = 0, LimitLeqK = 0;
  std::int32_t ProtokollStatus = 0, NumSMS = 0, KalGain = 0, statusInfo = 0, minSPLKorr = 0;
};
TOldHeader12 DecodeHeader12(const char* p);

// A block record of versions 2 to 11 (version 12 keeps the current 192-byte record).
struct TOldBlock {
  std::int32_t id = 0, valDif = 0;  // only in versions 7 to 11
  double dBCMax = 0;
  std::int32_t currentCount = 0;
  double PeakHighTime = 0, leq = 0, start = 0, ende = 0, next = 0, LeqHighTime = 0;
  std::int32_t clipCount = 0;
  QByteArray remark;  // 8-bit characters, at most 100
};
// Size of one block record of the version (2 to 11); 0 for others.
int OldBlockSize(int version);
TOldBlock DecodeOldBlock(int version, const char* p);

// A value record of versions 2 to 5 (36 bytes; versions 7 to 12 keep the current 44-byte record).
constexpr int kOldValueSize = 36;
struct TOldValue {
  double TimeStamp = 0;
  std::int32_t clipCount = 0;
  double Peak = 0, LeqK = 0, leq = 0;
};
TOldValue DecodeOldValue(const char* p);

// A message of versions 8 and 9 (112 bytes): time and text[103].
constexpr int kOldMessageSize = 112;
struct TOldMessage {
  double zeitpunkt = 0;
  QString meldung;
};
TOldMessage DecodeOldMessage(const char* p);

}  // namespace vx

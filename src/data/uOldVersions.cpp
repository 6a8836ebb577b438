#include "data/uOldVersions.h"

#include <cmath>
#include <cstring>

#include "common/uMainStrings.h"
#include "data/uDaten.h"
#include "data/uOldVersionFormats.h"
#include "platform/uRound.h"

namespace vx {

namespace {

// Weighting ids and the bit positions of the three measurements in GEWICHTUNG.
constexpr int kWeightA = 1, kWeightC = 2, kWeightZ = 4;
constexpr int kShowBits = 0x700;  // show Leq, LeqK, Peak in GRANGE
constexpr int kTextUserDefined = 826;

// GEWICHTUNG with the weighting of one measurement (0 Leq, 1 LeqK, 2 Peak) replaced.
std::int32_t WithFilter(std::int32_t weighting, int measurement, int id) {
  static constexpr int kShift[3] = {4, 8, 0};
  const int shift = kShift[measurement];
  return (weighting & ~(0xF << shift)) | (id << shift);
}

// The unsigned LeqK warning level takes the Leq warning level; a negative one does not fit.
std::uint32_t LeqKWarnFrom(std::int32_t warnLeq) { return CheckedCast<std::uint32_t>(warnLeq); }

// The remark of an old block: up to 100 characters, nothing behind them.
TRemark RemarkFrom(const QByteArray& chars) {
  TRemark r;
  const int n = static_cast<int>(std::min<qsizetype>(chars.size(), kRemarkLength));
  r.raw[0] = static_cast<std::uint8_t>(n);
  std::memcpy(r.raw.data() + 1, chars.constData(), static_cast<std::size_t>(n));
  return r;
}

// The header of versions 2 to 9, converted into h (fields the version lacks keep their values).
void ConvertHeader2to9(const TOldHeader2to9& o, int v, std::int64_t programVersion, TsaveItHeader13& h) {
  h.Version = kCurrentFileVersion;
  h.LocationText = o.location;
  h.start = o.start;
  h.Soundkarte = o.soundCard;
  h.Ort = o.place;
  h.Plz = o.postcode;
  h.Adresse = o.address;
  h.Veranstaltung = o.event;
  h.Veranstalter = o.organiser;
  h.Verantwortlicher = o.responsible;
  h.ZEITRAUM = o.period;
  if (v >= 7) {
    h.Verordnung = o.regulation;
  } else if (v == 5) {
    h.Verordnung = o.mode == 0 ? QStringLiteral("DIN 15905-5") : GetUiText(kTextUserDefined);
  }
  if (v <= 3) {
    // These versions had a choice of the peak weighting only; Leq and LeqK were always A.
    const int peak = o.peakWeighting == 0 ? kWeightC : o.peakWeighting == 1 ? kWeightA : kWeightZ;
    h.GEWICHTUNG = WithFilter(h.GEWICHTUNG, 2, peak);
    h.GEWICHTUNG = WithFilter(h.GEWICHTUNG, 0, kWeightA);
    h.GEWICHTUNG = WithFilter(h.GEWICHTUNG, 1, kWeightA);
  }
  h.LIMITLEQ = o.limitLeq;
  h.LIMITPEAK = o.limitPeak;
  h.STOP = o.stop;
  h.KALTIME = o.kalTime;
  h.KALTEXT = o.kalText;
  h.KALOFF = o.kalText;
  h.kalVal = o.kalVal;
  h.korrTimeA = o.korrTime;
  h.korrEMess = o.korrTime;
  h.korrTimeC = v >= 7 ? o.korrTime : 0.0;
  h.korrTimeZ = v >= 7 ? o.korrTime : 0.0;
  h.korrC = o.korrC;
  h.korrA = o.korrA;
  h.KORRTYP = o.korrTyp;
  h.textKorrIA = o.korrTextA;
  if (v <= 3) {
    h.textKorrIC.clear();
    h.textKorrIF.clear();
  } else if (v == 8) {
    h.textKorrIC.clear();  // and the Z text stays as it was
  } else {
    h.textKorrIC = o.korrTextA;
    h.textKorrIF = o.korrTextA;
  }
  h.KORRE = o.korrNote;
  h.KORRCALC = o.korrCalc;
  h.LimitText = o.limitText;
  h.MAXVAL = o.maxVal;
  h.PAFIRMA = o.company;
  h.UNTERSCHREIB = o.signatory;
  h.PAKONTAKT = o.contact;
  h.HINWEIS = o.note;
  h.PA = o.protocolResponsible;
  h.KORMAXPos = o.maxPosition;
  h.KORMESSPos = o.measuringPosition;
  h.WARNPEAK = o.warnPeak;
  h.WARNLEQ = o.warnLeq;
  h.INTERVAL = o.interval;
  h.MODUSID = o.mode;
  h.myOwnName = o.ownName;
  h.LEQMaxVal = o.leqMax;
  h.LEQKMaxVal = o.leqKMax;
  if (v == 2) {
    h.LEQMaxTime = o.leqMaxTime;
    h.PEAKMaxTime = o.peakMaxTime;
    h.LEQKMaxTime = o.leqKMaxTime;
  }
  if (v <= 5) {
    // The peak maximum is a linear ratio; in dB it takes the file's calibration and C correction.
    h.PEAKMaxVal = o.peakMax > 0 ? 20.0 * std::log10(o.peakMax) + o.kalVal + o.korrC : 0.0;
  } else {
    h.PEAKMaxVal = o.peakMax;
  }
  h.GRANGE = v == 3 ? (o.graphRange | kShowBits) : o.graphRange;
  h.GTOP = o.graphTop;
  h.DAUERLEQ = o.leqDuration;
  h.DAUERLEQKURZ = o.leqKDuration;
  h.PEAKWERTE = o.peakSamples;
  h.NumBlock = o.numBlock;
  h.NumWerte = o.numWerte;
  h.COPYKALFROM = o.copyKalFrom;  // empty before version 4
  h.COPYKORFROM = o.copyKorFrom;
  h.COPYDATAFROM = o.copyDataFrom;
  if (v <= 3) {
    h.COPYSTATE = 0;
  } else if (v != 5) {
    h.COPYSTATE = o.copyState;  // version 5 does not interpret its copy state
  }
  h.VXVERSION = v <= 4 ? programVersion : o.programVersion;
  h.CalTimeVMic = v <= 3 ? 0.0 : o.calTimeVMic;
  h.CalValVMic = v <= 3 ? -200.0 : o.calValVMic;
  if (v <= 3) h.LEQ120 = 0.0;
  h.NachKomma = o.decimals;  // 0 before version 7
  h.MessDauerFree = o.freeDuration;
  h.LEQFull = o.leqFull;
  h.NumSMS = o.numSms;  // 0 before version 8
  h.offValNach = h.offValVor = h.offTimeVor = h.offTimeNach = h.KORRF = 0.0;
  h.kalRefSpl = h.offVRefSpl = h.offNRefSpl = -1.0;
  h.minSPLKorr = -60;
  if (v >= 5) {
    h.LimitLeqK = o.limitLeq;
    h.leqKWarn = LeqKWarnFrom(o.warnLeq);
    h.PRECISION = -1;
    h.KalGain = -200;
  }
  if (v == 5 || v == 7) h.ProtokollStatus = 37;  // report Leq and Peak, LeqK for information
  if (v >= 8) {
    h.ProtokollStatus = o.protocolStatus;
    h.statusInfo = 0;
  }
}

// The fixed part of version 12, converted into h.
void ConvertHeader12(const TOldHeader12& o, TsaveItHeader13& h) {
  h.Version = kCurrentFileVersion;
  h.start = o.start;
  h.LIMITLEQ = o.LIMITLEQ;
  h.LIMITPEAK = o.LIMITPEAK;
  h.STOP = o.STOP;
  h.KALTIME = o.KALTIME;
  h.kalVal = o.kalVal;
  h.offValNach = o.offValNach;
  h.offValVor = o.offValVor;
  h.korrTimeA = o.korrTimeA;
  h.korrTimeC = o.korrTimeC;
  h.korrTimeZ = o.korrTimeZ;
  h.offTimeVor = o.offTimeVor;
  h.offTimeNach = o.offTimeNach;
  h.korrEMess = o.korrEMess;
  h.korrA = o.korrA;
  h.korrC = o.korrC;
  h.KORRF = o.KORRF;
  h.KORRTYP = o.KORRTYP;
  h.MAXVAL = o.MAXVAL;
  h.WARNPEAK = o.WARNPEAK;
  h.WARNLEQ = o.WARNLEQ;
  h.INTERVAL = o.INTERVAL;
  h.MODUSID = o.MODUSID;
  h.PRECISION = o.PRECISION;
  h.LEQMaxVal = o.LEQMaxVal;
  h.PEAKMaxVal = o.PEAKMaxVal;
  h.LEQKMaxVal = o.LEQKMaxVal;
  h.GRANGE = o.GRANGE;
  h.GTOP = o.GTOP;
  h.DAUERLEQ = o.DAUERLEQ;
  h.DAUERLEQKURZ = o.DAUERLEQKURZ;
  h.PEAKWERTE = o.PEAKWERTE;
  h.NumBlock = o.NumBlock;
  h.NumWerte = o.NumWerte;
  h.COPYSTATE = o.COPYSTATE;
  h.VXVERSION = o.VXVERSION;
  h.CalTimeVMic = o.CalTimeVMic;
  h.CalValVMic = o.CalValVMic;
  h.NachKomma = o.NachKomma;
  h.MessDauerFree = o.MessDauerFree;
  h.LEQFull = o.LEQFull;
  h.LimitLeqK = o.LimitLeqK;
  h.ProtokollStatus = o.ProtokollStatus;
  h.NumSMS = o.NumSMS;
  h.KalGain = o.KalGain;
  h.statusInfo = o.statusInfo;
  h.minSPLKorr = o.minSPLKorr;
}

// Versions 10 and 11: their 344 bytes take the place of the first 344 bytes of the fixed header;
// the fields behind them keep their values.
void Overlay344(const char* p, TsaveItHeader13& h) {
  QByteArray bytes = EncodeSaveData13(h);
  std::memcpy(bytes.data(), p, kHeader10Size);
  TByteReader r(bytes);
  static_cast<TSaveData13&>(h) = ReadSaveData13(r);
}

TBlockDaten7 BlockFrom(const TOldBlock& o, int version, int index) {
  TBlockDaten7 b;
  // Versions 2 to 5 have no id; version 9 numbers its blocks anew although they carry one.
  const bool renumber = version <= 5 || version == 9;
  b.id = renumber ? index + 1 : o.id;
  b.valDif = renumber ? 0 : o.valDif;
  b.dBCMax = o.dBCMax;
  b.currentCount = o.currentCount;
  b.PeakHighTime = o.PeakHighTime;
  b.leq = o.leq;
  b.leqK = -1.0;  // no LeqK per block before version 12
  b.start = o.start;
  b.ende = o.ende;
  b.next = o.next;
  b.LeqHighTime = o.LeqHighTime;
  b.LeqKHighTime = 0.0;
  b.clipCount = o.clipCount;
  b.remark = RemarkFrom(o.remark);
  return b;
}

// Blocks, values and messages of load mode 1. Each count is checked against the bytes that remain
// before its list is sized. Versions 10 to 12 take a count of 0 or less as no records; the older
// versions take a negative count as damage.
void ReadRecords(TByteReader& r, int v, TOldVersionData& d) {
  const TsaveItHeader13& h = d.header;
  const bool lenient = v >= 10;
  auto count = [&](std::int32_t n) -> std::int32_t { return lenient && n <= 0 ? 0 : n; };

  const std::int32_t nBlocks = count(h.NumBlock);
  const int blockSize = v == 12 ? kBlockDaten7Size : OldBlockSize(v);
  RequireRecords(r, nBlocks, blockSize, "blocks");
  d.blocks.clear();
  d.blocks.reserve(static_cast<std::size_t>(nBlocks));
  for (std::int32_t i = 0; i < nBlocks; ++i) {
    if (v == 12) {
      d.blocks.push_back(ReadBlockDaten7(r));
    } else {
      const char* p = r.Data() + r.Position();
      r.Skip(blockSize);
      d.blocks.push_back(BlockFrom(DecodeOldBlock(v, p), v, i));
    }
  }

  const std::int32_t nValues = count(h.NumWerte);
  const int valueSize = v <= 5 ? kOldValueSize : kSaveIT6Size;
  RequireRecords(r, nValues, valueSize, "values");
  d.values.clear();
  d.values.reserve(static_cast<std::size_t>(nValues));
  for (std::int32_t i = 0; i < nValues; ++i) {
    if (v <= 5) {
      const char* p = r.Data() + r.Position();
      r.Skip(valueSize);
      const TOldValue o = DecodeOldValue(p);
      d.values.push_back(TSaveIT6{i + 1, 0, o.TimeStamp, o.clipCount, o.Peak, o.LeqK, o.leq});
    } else {
      d.values.push_back(ReadSaveIT6(r));
    }
  }

  // Messages: versions 8 and 9 in 112-byte records, 11 and 12 as time and stream string. Versions
  // 10 and 11 have no message count in their header, so theirs stay unread.
  d.sms.clear();
  const std::int32_t nSms = h.NumSMS > 0 ? h.NumSMS : 0;
  if (v == 8 || v == 9 || v == 10) {
    RequireRecords(r, nSms, kOldMessageSize, "messages");
    d.sms.reserve(static_cast<std::size_t>(nSms));
    for (std::int32_t i = 0; i < nSms; ++i) {
      const char* p = r.Data() + r.Position();
      r.Skip(kOldMessageSize);
      const TOldMessage m = DecodeOldMessage(p);
      d.sms.push_back(TSMS{m.zeitpunkt, m.meldung});
    }
  } else if (v >= 11) {
    RequireRecords(r, nSms, 8 + 4, "messages");  // at least time and count each
    d.sms.reserve(static_cast<std::size_t>(nSms));
    for (std::int32_t i = 0; i < nSms; ++i) d.sms.push_back(ReadSms(r));
  }
}

}  // namespace

TOldVersionOutcome ConvertOldVersion(TByteReader& r, int loadMode, std::int32_t v, std::int64_t programVersion,
                                     TOldVersionData& d) {
  d.sms.clear();
  d.header.NumSMS = 0;
  d.blocksKept = false;
  const bool known = (v >= 2 && v <= 12 && v != 6);
  if (!known) return TOldVersionOutcome::UnknownVersion;

  r.Seek(0);
  const qsizetype fixedSize = v <= 9 ? OldHeaderSize(v) : kHeader10Size;
  if (r.Remaining() < fixedSize) return TOldVersionOutcome::ShortHeader;
  const char* fixed = r.Data();
  r.Skip(fixedSize);

  TsaveItHeader13& h = d.header;
  try {
    if (v <= 9) {
      ConvertHeader2to9(DecodeOldHeader(v, fixed), v, programVersion, h);
    } else if (v == 12) {
      ConvertHeader12(DecodeHeader12(fixed), h);
      h.leqKWarn = LeqKWarnFrom(h.WARNLEQ);
      h.kalRefSpl = h.offVRefSpl = h.offNRefSpl = -1.0;
    } else {
      Overlay344(fixed, h);
      // The version stays 10 or 11 until the measurement is saved again.
      if (v == 10) h.LimitLeqK = h.LIMITLEQ;
      h.leqKWarn = LeqKWarnFrom(h.WARNLEQ);
      h.kalRefSpl = h.offVRefSpl = h.offNRefSpl = -1.0;
    }
    if (v >= 10) ReadHeaderStrings(r, h);

    if (loadMode == 1) {
      // Version 3 checks its block count against the size of the whole file first.
      if (v == 3 && r.Size() <= std::int64_t{h.NumBlock} * OldBlockSize(3)) return TOldVersionOutcome::Rejected;
      ReadRecords(r, v, d);
    } else {
      h.NumBlock = 0;
      h.NumWerte = 0;
      d.values.clear();
      d.blocks.clear();
      d.blocksKept = (v == 2);
    }
  } catch (const EStreamReadError&) {
    // Version 3 guards the reading of its records and rejects the file on any error.
    return v == 3 ? TOldVersionOutcome::Rejected : TOldVersionOutcome::Damaged;
  }
  return TOldVersionOutcome::Converted;
}

int LoadOldVersion(TDaten& daten, TByteReader& stream, int loadMode, std::int32_t version) {
  // The whole conversion holds the write side of the object's lock, as the load of the current
  // version does: other threads never see a header half converted, or lists that do not match
  // their counts. The conversion works on copies, which take the object's place at the end.
  TWriteLock lock(daten.DataSync);
  daten.ClearSms();
  TOldVersionData d;
  d.header = daten.DatenLatch;
  const TOldVersionOutcome outcome = ConvertOldVersion(stream, loadMode, version, TDaten::ProgramVersion(), d);
  switch (outcome) {
    case TOldVersionOutcome::Converted:
      daten.AssignHeaderUnlocked(std::move(d.header));
      daten.aW6 = std::move(d.values);
      if (!d.blocksKept) daten.aB7 = std::move(d.blocks);
      daten.aSms = std::move(d.sms);
      return kOldVersionLoaded;
    case TOldVersionOutcome::ShortHeader: return kOldVersionNotLoaded;  // the measurement stays as it was
    case TOldVersionOutcome::UnknownVersion:
    case TOldVersionOutcome::Rejected: daten.InitValues(); return kOldVersionNotLoaded;
    case TOldVersionOutcome::Damaged: break;
  }
  // A count or record beyond the bytes present: the loader treats the file as damaged.
  daten.InitValues();
  throw EStreamReadError("Older measurement file damaged: its counts do not fit its size");
}

}  // namespace vx

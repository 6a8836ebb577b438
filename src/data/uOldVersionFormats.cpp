/*
 * Turns the raw bytes of old measurement headers, blocks, values and messages into plain
 * structures. Numbers are assembled little-endian byte by byte, and texts are a length byte
 * followed by 8-bit characters. The headers of versions 2 to 9 share one offset table with a
 * column per version, read through THeaderView, so DecodeOldHeader is a single list of fields; the
 * other records use offsets written in their decoders. The decoders get a bare pointer and test no
 * length, so the caller must hold the whole record in memory first, with RequireRecords as the
 * test for a stored count.
 */
#include "data/uOldVersionFormats.h"

#include "common/uCp1252.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace vx {

// The division rounds down, so only whole records count: with 100 bytes left and records of 36
// bytes, 100 / 36 is 2, so a count of 2 passes and 3 throws. A recordSize of 0 skips this test,
// which also avoids dividing by zero; a caller must refuse an unknown size itself.
void RequireRecords(const TByteReader& r, std::int64_t count, std::int64_t recordSize, const char* what) {
  if (count < 0) throw EStreamReadError(std::string("Negative count of ") + what);
  // Compared by division: count * recordSize could overflow for a damaged count.
  if (recordSize > 0 && count > r.Remaining() / recordSize)
    throw EStreamReadError(std::string("Count of ") + what + " beyond the end of the file");
}

// Built from single bytes because fields may lie at odd offsets (fStart of version 2 is at 105)
// and the host's byte order must not matter. The bytes 2C 01 00 00 give 0x2C + 0x01 * 256 = 300.
std::int32_t GetInt32LE(const char* p) {
  // Without unsigned char a byte from 0x80 up could be sign-extended and set all the higher bits
  // of the result.
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  const std::uint32_t v =
      std::uint32_t(u[0]) | std::uint32_t(u[1]) << 8 | std::uint32_t(u[2]) << 16 | std::uint32_t(u[3]) << 24;
  return static_cast<std::int32_t>(v);
}

std::int64_t GetInt64LE(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  std::uint64_t v = 0;
  // Runs from the highest byte down, so that u[0] is shifted in last and ends up as the lowest
  // byte.
  for (int i = 7; i >= 0; --i) v = v << 8 | u[i];
  return static_cast<std::int64_t>(v);
}

// Takes the eight bytes as an integer first and then copies the bit pattern, not the numeric
// value. NaN and infinity pass through untested.
double GetDoubleLE(const char* p) {
  const std::uint64_t bits = static_cast<std::uint64_t>(GetInt64LE(p));
  double d;
  static_assert(sizeof d == sizeof bits && std::numeric_limits<double>::is_iec559);
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// --- texts ---------------------------------------------------------------------------------------

QByteArray ShortTextBytes(const char* p, int n) {
  // The length byte is read as unsigned, otherwise 200 could become negative and slip below n. In
  // a field of 100 characters, a length byte of 200 gives 100 and one of 0 an empty text.
  const int len = std::min<int>(static_cast<unsigned char>(p[0]), n);
  return QByteArray(p + 1, len);
}

// Same length rule as ShortTextBytes, but the characters are converted from code page 1252.
QString ShortText(const char* p, int n) {
  const int len = std::min<int>(static_cast<unsigned char>(p[0]), n);
  return Cp1252ToString(p + 1, len);
}

// An empty first line keeps the text empty, so the lines after it are dropped too: "A", "", "C"
// become "A", CR LF, "C", while "", "B", "C" stay empty.
void AppendShortStringLine(QString& text, const QString& line, bool firstLine) {
  if (firstLine) {
    text = line;
  } else if (!line.isEmpty() && !text.isEmpty()) {
    text += QStringLiteral("\r\n");
    text += line;
  }
}

QString JoinShortTextLines(const char* p, int n, int k, int use) {
  QString text;
  // Each field takes n + 1 bytes with its length byte, so with n = 60 the second line starts at p
  // + 61. Fields from use onward are skipped, although they still occupy space in the record.
  for (int i = 0; i < k && i < use; ++i) AppendShortStringLine(text, ShortText(p + i * (n + 1), n), i == 0);
  return text;
}

// --- fixed header of versions 2 to 9 ---------------------------------------------------------------

namespace {

// The fields of the old fixed header, in file order.
enum OldField {
  // The values are the row numbers of kOffsets, so a new name needs its row at the same position
  // there. LayoutConsistent also relies on this order, since it expects offsets to rise from name
  // to name.
  fLoc1,
  fStart,
  fSoundCard,
  fPlace,
  fPlz,
  fLoc2,
  fAddress,
  fEvent,
  fOrganiser,
  fResponsible,
  fPeriod,
  fRegulation,
  fPeakWeight,
  fLimitLeq,
  fLimitPeak,
  fStop,
  fKalTime,
  fKalText,
  fKalVal,
  fKorrTime,
  fKorrC,
  fKorrA,
  fKorrTyp,
  fKorrTextA,
  fKorrNote,
  fKorrCalc,
  fLimitText,
  fMaxVal,
  fCompany,
  fSignatory,
  fContact,
  fNote,
  fPa,
  fKorMax,
  fKorMess,
  fWarnPeak,
  fWarnLeq,
  fInterval,
  fMode,
  fOwnName,
  fLeqMax,
  fLeqMaxTime,
  fPeakMax,
  fPeakMaxTime,
  fLeqKMax,
  fLeqKMaxTime,
  fGrange,
  fGtop,
  fDauerLeq,
  fDauerLeqKurz,
  fPeakWerte,
  fNumBlock,
  fNumWerte,
  fCopyKal,
  fCopyKor,
  fCopyData,
  fCopyState,
  fVxVersion,
  fCalTimeVMic,
  fCalValVMic,
  fNachKomma,
  fMessDauerFree,
  fLeqFull,
  fProtStatus,
  fNumSms,
  // Must stay last: it is the number of fields and sizes kOffsets.
  kOldFieldCount
};

// Position links this list with kSizes and the columns of kOffsets: version 7 is entry 4, so its
// header has 7968 bytes. Version 6 has no entry and is treated as unknown.
constexpr int kVersions[7] = {2, 3, 4, 5, 7, 8, 9};
// A header may be longer than its last known field: in version 9 fNumSms ends at 8008 of 8016
// bytes.
constexpr int kSizes[7] = {5292, 7009, 7356, 7852, 7968, 8012, 8016};
constexpr int N = -1;  // the version has no such field

// Offsets per field for versions 2, 3, 4, 5, 7, 8, 9.
constexpr int kOffsets[kOldFieldCount][7] = {
    /* fLoc1 */ {4, 4, 4, 12, 12, 12, 12},
    /* fStart */ {105, 105, 108, 116, 116, 116, 116},
    /* fSoundCard */ {113, 113, 116, 124, 124, 124, 124},
    /* fPlace */ {174, 174, 177, 185, 185, 225, 225},
    /* fPlz */ {235, 235, 238, 246, 246, 286, 286},
    /* fLoc2 */ {242, 242, 245, 253, 253, 293, 293},
    /* fAddress */ {343, 343, 346, 354, 354, 394, 394},
    /* fEvent */ {444, 444, 447, 455, 455, 495, 495},
    /* fOrganiser */ {545, 545, 548, 556, 556, 596, 596},
    /* fResponsible */ {646, 646, 649, 657, 657, 697, 697},
    /* fPeriod */ {747, 747, 750, 758, 758, 798, 798},
    /* fRegulation */ {N, N, N, N, 859, 899, 899},
    /* fPeakWeight */ {848, 848, 852, 860, 960, 1000, 1000},
    /* fLimitLeq */ {852, 852, 856, 864, 964, 1004, 1004},
    /* fLimitPeak */ {856, 856, 860, 868, 968, 1008, 1008},
    /* fStop */ {860, 860, 864, 872, 972, 1012, 1012},
    /* fKalTime */ {868, 868, 872, 880, 980, 1020, 1020},
    /* fKalText */ {884, 884, 888, 896, 996, 1036, 1036},
    /* fKalVal */ {1006, 1006, 1012, 1020, 1120, 1160, 1160},
    /* fKorrTime */ {1026, 1026, 1032, 1040, 1140, 1180, 1180},
    /* fKorrC */ {1034, 1034, 1040, 1048, 1148, 1188, 1188},
    /* fKorrA */ {1042, 1042, 1048, 1056, 1156, 1196, 1196},
    /* fKorrTyp */ {1050, 1050, 1056, 1064, 1164, 1204, 1204},
    /* fKorrTextA */ {1054, 1054, 1060, 1068, 1168, 1208, 1208},
    /* fKorrNote */ {1378, 1378, 1384, 1392, 1492, 1532, 1532},
    /* fKorrCalc */ {1702, 1702, 1708, 1716, 1816, 1856, 1856},
    /* fLimitText */ {2026, 2026, 2032, 2040, 2140, 2180, 2180},
    /* fMaxVal */ {2209, 2209, 2216, 2224, 2324, 2364, 2364},
    /* fCompany */ {2217, 2217, 2224, 2232, 2332, 2372, 2372},
    /* fSignatory */ {2318, 2318, 2325, 2333, 2433, 2473, 2473},
    /* fContact */ {2419, 2419, 2426, 2434, 2534, 2574, 2574},
    /* fNote */ {2520, 2520, 2527, 2535, 2635, 2675, 2675},
    /* fPa */ {3328, 5045, 5052, 5060, 5160, 5200, 5200},
    /* fKorMax */ {4136, 5853, 5860, 5868, 5968, 6008, 6008},
    /* fKorMess */ {4540, 6257, 6264, 6272, 6372, 6412, 6412},
    /* fWarnPeak */ {4944, 6661, 6668, 6676, 6776, 6816, 6816},
    /* fWarnLeq */ {4948, 6665, 6672, 6680, 6780, 6820, 6820},
    /* fInterval */ {4952, 6669, 6676, 6684, 6784, 6824, 6824},
    /* fMode */ {4956, 6673, 6680, 6688, 6788, 6828, 6828},
    /* fOwnName */ {4960, 6677, 6684, 6692, 6792, 6832, 6832},
    /* fLeqMax */ {5216, 6933, 6940, 6948, 7048, 7088, 7088},
    /* fLeqMaxTime */ {5224, 6941, 6948, 6956, 7056, 7096, 7096},
    /* fPeakMax */ {5232, 6949, 6956, 6964, 7064, 7104, 7104},
    /* fPeakMaxTime */ {5240, 6957, 6964, 6972, 7072, 7112, 7112},
    /* fLeqKMax */ {5248, 6965, 6972, 6980, 7080, 7120, 7120},
    /* fLeqKMaxTime */ {5256, 6973, 6980, 6988, 7088, 7128, 7128},
    /* fGrange */ {5264, 6981, 6988, 6996, 7096, 7136, 7136},
    /* fGtop */ {5268, 6985, 6992, 7000, 7100, 7140, 7140},
    /* fDauerLeq */ {5272, 6989, 6996, 7004, 7104, 7144, 7144},
    /* fDauerLeqKurz */ {5276, 6993, 7000, 7008, 7108, 7148, 7148},
    /* fPeakWerte */ {5280, 6997, 7004, 7012, 7112, 7152, 7152},
    /* fNumBlock */ {5284, 7001, 7008, 7016, 7116, 7156, 7156},
    /* fNumWerte */ {5288, 7005, 7012, 7020, 7120, 7160, 7160},
    /* fCopyKal */ {N, N, 7016, 7024, 7124, 7164, 7164},
    /* fCopyKor */ {N, N, 7117, 7280, 7380, 7420, 7420},
    /* fCopyData */ {N, N, 7218, 7536, 7636, 7676, 7676},
    /* fCopyState */ {N, N, 7320, 7792, 7892, 7932, 7932},
    /* fVxVersion */ {N, N, 7324, 7796, 7896, 7936, 7936},
    /* fCalTimeVMic */ {N, N, 7332, 7804, 7904, 7944, 7944},
    /* fCalValVMic */ {N, N, 7340, 7812, 7912, 7952, 7952},
    /* fNachKomma */ {N, N, N, N, 7928, 7968, 7968},
    /* fMessDauerFree */ {N, N, N, N, 7932, 7972, 7972},
    /* fLeqFull */ {N, N, N, N, 7936, 7976, 7976},
    /* fProtStatus */ {N, N, N, N, N, 8000, 8000},
    /* fNumSms */ {N, N, N, N, N, 8004, 8004},
};

// Gives -1 for a version outside the table, such as 6 or 10. Callers must test for that before
// using the result as an index.
constexpr int ColumnOf(int version) {
  for (int c = 0; c < 7; ++c)
    if (kVersions[c] == version) return c;
  return -1;
}

// Bytes that a field occupies in the version (a text of k lines counts k fields).
constexpr int FieldBytes(int f, int version) {
  // Text sizes include the length byte, so 101 stands for 100 characters. The sizes must agree
  // with the text lengths used in DecodeOldHeader.
  switch (f) {
    case fLoc1:
    case fLoc2:
    case fAddress:
    case fEvent:
    case fOrganiser:
    case fResponsible:
    case fPeriod:
    case fRegulation:
    case fCompany:
    case fSignatory:
    case fContact: return 101;
    // The wider field moves everything behind it by 40 bytes: fPlace lies at 185 in version 7 and
    // at 225 in version 8.
    case fSoundCard: return version >= 8 ? 101 : 61;
    case fPlace: return 61;
    case fPlz: return 7;
    case fKalText: return 2 * 61;
    case fKorrTextA:
    case fKorrNote:
    case fKorrCalc: return 4 * 81;
    case fLimitText: return 3 * 61;
    // Version 2 has 8 lines, 808 bytes, so fPa follows at 2520 + 808 = 3328; with 25 lines in
    // version 3 it follows at 5045.
    case fNote: return (version == 2 ? 8 : 25) * 101;
    case fPa: return 8 * 101;
    case fKorMax:
    case fKorMess: return 4 * 101;
    case fOwnName: return 256;
    case fCopyKal:
    case fCopyKor:
    case fCopyData: return version == 4 ? 101 : 256;
    case fStart:
    case fStop:
    case fKalTime:
    case fKalVal:
    case fKorrTime:
    case fKorrC:
    case fKorrA:
    case fMaxVal:
    case fLeqMax:
    case fLeqMaxTime:
    case fPeakMax:
    case fPeakMaxTime:
    case fLeqKMax:
    case fLeqKMaxTime:
    case fVxVersion:
    case fCalTimeVMic:
    case fCalValVMic:
    case fLeqFull: return 8;
    // The remaining fields are 32-bit integers. A new field of another width needs its own case,
    // or the layout check works with the wrong size.
    default: return 4;
  }
}

// Every field lies inside its header, and consecutive fields do not overlap.
constexpr bool LayoutConsistent() {
  for (int c = 0; c < 7; ++c) {
    int end = 4;  // behind the version number
    for (int f = 0; f < kOldFieldCount; ++f) {
      const int off = kOffsets[f][c];
      // A missing field takes no space, so end stays where the last existing field left it.
      if (off == N) continue;
      // Only overlap is refused, gaps are allowed: fLoc1 of version 4 ends at 4 + 101 = 105 and
      // fStart begins at 108.
      if (off < end) return false;
      end = off + FieldBytes(f, kVersions[c]);
      if (end > kSizes[c]) return false;
    }
  }
  return true;
}
// Evaluated by the compiler, so a bad table entry stops the build and no offset needs testing at
// run time. The text lengths passed by DecodeOldHeader are not covered by it.
static_assert(LayoutConsistent(), "offsets of the old fixed headers overlap or leave the header");

// Reads fields of one header in place, without copying or owning the bytes, which must outlive the
// view. A field the version lacks reads as 0 or empty, which spares DecodeOldHeader a test per
// field.
class THeaderView {
 public:
  // The version must be one of kVersions, because a column of -1 would index outside the table.
  THeaderView(int version, const char* p) : v_(version), c_(ColumnOf(version)), p_(p) {}
  bool Has(int f) const { return kOffsets[f][c_] != N; }
  // Valid only when Has(f) is true; for a missing field the offset -1 would point in front of the
  // header.
  const char* At(int f) const { return p_ + kOffsets[f][c_]; }
  std::int32_t Int(int f) const { return Has(f) ? GetInt32LE(At(f)) : 0; }
  std::int64_t Int64(int f) const { return Has(f) ? GetInt64LE(At(f)) : 0; }
  double Dbl(int f) const { return Has(f) ? GetDoubleLE(At(f)) : 0.0; }
  QString Text(int f, int n) const { return Has(f) ? ShortText(At(f), n) : QString(); }
  QString Lines(int f, int n, int k, int use) const {
    return Has(f) ? JoinShortTextLines(At(f), n, k, use) : QString();
  }

 private:
  int v_;
  int c_;
  const char* p_;
};

}  // namespace

// A result of 0 tells the caller that the version has no header of this kind: 9 gives 8016, 6 and
// 10 give 0.
int OldHeaderSize(int version) {
  const int c = ColumnOf(version);
  return c < 0 ? 0 : kSizes[c];
}

// The version argument alone selects the layout. It is tested before the view is built, since the
// view does not test it.
TOldHeader2to9 DecodeOldHeader(int version, const char* p) {
  if (ColumnOf(version) < 0) throw EStreamReadError("Not a version with a fixed text header");
  const THeaderView h(version, p);
  TOldHeader2to9 r;
  // Taken from the bytes and not compared with the argument.
  r.version = GetInt32LE(p);
  // The location's second line lies far from its first but is joined like any further line.
  AppendShortStringLine(r.location, h.Text(fLoc1, 100), true);
  AppendShortStringLine(r.location, h.Text(fLoc2, 100), false);
  r.start = h.Dbl(fStart);
  // The length must be one less than FieldBytes gives for the version; 100 in version 7 could read
  // on into fPlace at 185.
  r.soundCard = h.Text(fSoundCard, version >= 8 ? 100 : 60);
  r.place = h.Text(fPlace, 60);
  r.postcode = h.Text(fPlz, 6);
  r.address = h.Text(fAddress, 100);
  r.event = h.Text(fEvent, 100);
  r.organiser = h.Text(fOrganiser, 100);
  r.responsible = h.Text(fResponsible, 100);
  r.period = h.Text(fPeriod, 100);
  r.regulation = h.Text(fRegulation, 100);
  r.peakWeighting = h.Int(fPeakWeight);
  r.limitLeq = h.Int(fLimitLeq);
  r.limitPeak = h.Int(fLimitPeak);
  r.stop = h.Dbl(fStop);
  r.kalTime = h.Dbl(fKalTime);
  r.kalText = h.Lines(fKalText, 60, 2, 2);
  r.kalVal = h.Dbl(fKalVal);
  r.korrTime = h.Dbl(fKorrTime);
  r.korrC = h.Dbl(fKorrC);
  r.korrA = h.Dbl(fKorrA);
  r.korrTyp = h.Int(fKorrTyp);
  // Version 2 has room for four lines as well, but only the first is taken from it.
  r.korrTextA = h.Lines(fKorrTextA, 80, 4, version == 2 ? 1 : 4);
  r.korrNote = h.Lines(fKorrNote, 80, 4, 4);
  r.korrCalc = h.Lines(fKorrCalc, 80, 4, 4);
  r.limitText = h.Lines(fLimitText, 60, 3, 3);
  r.maxVal = h.Dbl(fMaxVal);
  r.company = h.Text(fCompany, 100);
  r.signatory = h.Text(fSignatory, 100);
  r.contact = h.Text(fContact, 100);
  const int noteLines = version == 2 ? 8 : 25;
  r.note = h.Lines(fNote, 100, noteLines, noteLines);
  // Eight lines are stored and six are taken; the last two are ignored.
  r.protocolResponsible = h.Lines(fPa, 100, 8, 6);
  r.maxPosition = h.Lines(fKorMax, 100, 4, 4);
  r.measuringPosition = h.Lines(fKorMess, 100, 4, 4);
  r.warnPeak = h.Int(fWarnPeak);
  r.warnLeq = h.Int(fWarnLeq);
  r.interval = h.Int(fInterval);
  r.mode = h.Int(fMode);
  r.ownName = h.Text(fOwnName, 255);
  r.leqMax = h.Dbl(fLeqMax);
  r.leqMaxTime = h.Dbl(fLeqMaxTime);
  r.peakMax = h.Dbl(fPeakMax);
  r.peakMaxTime = h.Dbl(fPeakMaxTime);
  r.leqKMax = h.Dbl(fLeqKMax);
  r.leqKMaxTime = h.Dbl(fLeqKMaxTime);
  r.graphRange = h.Int(fGrange);
  r.graphTop = h.Int(fGtop);
  r.leqDuration = h.Int(fDauerLeq);
  r.leqKDuration = h.Int(fDauerLeqKurz);
  r.peakSamples = h.Int(fPeakWerte);
  // The counts are passed on as stored, even when negative, so they need a test such as
  // RequireRecords before they size anything.
  r.numBlock = h.Int(fNumBlock);
  r.numWerte = h.Int(fNumWerte);
  // Versions 2 and 3 also get 255 here, which has no effect because they lack the three copy
  // fields.
  const int copyLen = version == 4 ? 100 : 255;
  r.copyKalFrom = h.Text(fCopyKal, copyLen);
  r.copyKorFrom = h.Text(fCopyKor, copyLen);
  r.copyDataFrom = h.Text(fCopyData, copyLen);
  r.copyState = h.Int(fCopyState);
  r.programVersion = h.Int64(fVxVersion);
  r.calTimeVMic = h.Dbl(fCalTimeVMic);
  r.calValVMic = h.Dbl(fCalValVMic);
  r.decimals = h.Int(fNachKomma);
  r.freeDuration = h.Int(fMessDauerFree);
  r.leqFull = h.Dbl(fLeqFull);
  r.protocolStatus = h.Int(fProtStatus);
  r.numSms = h.Int(fNumSms);
  return r;
}

// --- fixed headers of versions 10 to 12 ------------------------------------------------------------

TOldHeader12 DecodeHeader12(const char* p) {
  // The caller must supply 344 bytes. The last field read starts at 332 and ends at 336; the bytes
  // behind it are left out, as are the gaps between some offsets, such as 4 to 11.
  TOldHeader12 h;
  h.Version = GetInt32LE(p + 0);
  h.start = GetDoubleLE(p + 12);
  h.LIMITLEQ = GetInt32LE(p + 24);
  h.LIMITPEAK = GetInt32LE(p + 28);
  h.STOP = GetDoubleLE(p + 32);
  h.KALTIME = GetDoubleLE(p + 40);
  h.kalVal = GetDoubleLE(p + 48);
  h.offValNach = GetDoubleLE(p + 56);
  h.offValVor = GetDoubleLE(p + 64);
  h.korrTimeA = GetDoubleLE(p + 76);
  h.korrTimeC = GetDoubleLE(p + 84);
  h.korrTimeZ = GetDoubleLE(p + 92);
  h.offTimeVor = GetDoubleLE(p + 100);
  h.offTimeNach = GetDoubleLE(p + 108);
  h.korrEMess = GetDoubleLE(p + 116);
  h.korrA = GetDoubleLE(p + 124);
  h.korrC = GetDoubleLE(p + 132);
  h.KORRF = GetDoubleLE(p + 140);
  h.KORRTYP = GetInt32LE(p + 148);
  h.MAXVAL = GetDoubleLE(p + 152);
  h.WARNPEAK = GetInt32LE(p + 160);
  h.WARNLEQ = GetInt32LE(p + 164);
  h.INTERVAL = GetInt32LE(p + 168);
  h.MODUSID = GetInt32LE(p + 172);
  h.PRECISION = GetInt32LE(p + 176);
  // Each of the three maxima is followed by eight bytes that are not decoded, hence the steps of
  // 16 from 180 to 196 and 212.
  h.LEQMaxVal = GetDoubleLE(p + 180);
  h.PEAKMaxVal = GetDoubleLE(p + 196);
  h.LEQKMaxVal = GetDoubleLE(p + 212);
  h.GRANGE = GetInt32LE(p + 228);
  h.GTOP = GetInt32LE(p + 232);
  h.DAUERLEQ = GetInt32LE(p + 236);
  h.DAUERLEQKURZ = GetInt32LE(p + 240);
  h.PEAKWERTE = GetInt32LE(p + 244);
  h.NumBlock = GetInt32LE(p + 248);
  h.NumWerte = GetInt32LE(p + 252);
  h.COPYSTATE = GetInt32LE(p + 256);
  h.VXVERSION = GetInt64LE(p + 260);
  h.CalTimeVMic = GetDoubleLE(p + 268);
  h.CalValVMic = GetDoubleLE(p + 276);
  h.NachKomma = GetInt32LE(p + 292);
  h.MessDauerFree = GetInt32LE(p + 296);
  h.LEQFull = GetDoubleLE(p + 300);
  h.LimitLeqK = GetDoubleLE(p + 308);
  h.ProtokollStatus = GetInt32LE(p + 316);
  h.NumSMS = GetInt32LE(p + 320);
  h.KalGain = GetInt32LE(p + 324);
  h.statusInfo = GetInt32LE(p + 328);
  h.minSPLKorr = GetInt32LE(p + 332);
  return h;
}

// --- records ---------------------------------------------------------------------------------------

int OldBlockSize(int version) {
  // The fields up to the remark's last character take 64 + 1 + 100 = 165 bytes. Versions 4 and 5
  // store 3 bytes more, and versions 7 to 11 put another 8 in front: 168 + 8 = 176. Treat 0 as an
  // unknown version before calling RequireRecords, which does not limit the count for that size.
  switch (version) {
    case 2:
    case 3: return 165;
    case 4:
    case 5: return 168;
    case 7:
    case 8:
    case 9:
    case 10:
    case 11: return 176;
    default: return 0;
  }
}

TOldBlock DecodeOldBlock(int version, const char* p) {
  TOldBlock b;
  // In versions 2 to 5 id and valDif keep their 0.
  if (version >= 7) {
    b.id = GetInt32LE(p);
    b.valDif = GetInt32LE(p + 4);
    p += 8;  // the rest lies 8 bytes further than in versions 2 to 5
  }
  b.dBCMax = GetDoubleLE(p + 0);
  b.currentCount = GetInt32LE(p + 8);
  b.PeakHighTime = GetDoubleLE(p + 12);
  b.leq = GetDoubleLE(p + 20);
  b.start = GetDoubleLE(p + 28);
  b.ende = GetDoubleLE(p + 36);
  b.next = GetDoubleLE(p + 44);
  b.LeqHighTime = GetDoubleLE(p + 52);
  b.clipCount = GetInt32LE(p + 60);
  // Kept as raw bytes, unlike the message text below, so any conversion from the 8-bit characters
  // is left to the caller.
  b.remark = ShortTextBytes(p + 64, 100);
  return b;
}

// The last field ends at 28 + 8 = 36, which is kOldValueSize; consecutive records therefore lie
// that far apart.
TOldValue DecodeOldValue(const char* p) {
  TOldValue w;
  w.TimeStamp = GetDoubleLE(p + 0);
  w.clipCount = GetInt32LE(p + 8);
  w.Peak = GetDoubleLE(p + 12);
  w.LeqK = GetDoubleLE(p + 20);
  w.leq = GetDoubleLE(p + 28);
  return w;
}

TOldMessage DecodeOldMessage(const char* p) {
  TOldMessage m;
  m.zeitpunkt = GetDoubleLE(p);
  // The time takes 8 bytes, the length byte 1 and the text 103, together the 112 of
  // kOldMessageSize.
  m.meldung = ShortText(p + 8, 103);
  return m;
}

}  // namespace vx

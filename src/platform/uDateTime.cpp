#include "platform/uDateTime.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>

#include "platform/uRound.h"

namespace vx {
namespace {

// Days from 1970-01-01 for a civil date (proleptic Gregorian), after H. Hinnant's algorithms.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

constexpr std::int64_t kEpochOffsetMs = 25569LL * 86400000LL;

}  // namespace

TDateTime UnixMsToDateTime(std::int64_t ms) { return MsToDateTime(ms + kEpochOffsetMs); }

std::int64_t DateTimeToUnixMs(TDateTime t) { return DateTimeToMs(t) - kEpochOffsetMs; }

std::int64_t DateTimeToMs(TDateTime t) {
  // Before 1899-12-30 the framework stores the date part negative and the time part positive;
  // the day part and the time part are then taken apart.
  if (std::isnan(t)) throw ERangeError("DateTimeToMs: not a date");
  if (t >= 0) return Round(t * kMSecsPerDay);
  const double day = std::trunc(t);
  const double frac = std::fabs(t - day);
  return CheckedAdd(CheckedMul(Trunc(day), std::int64_t{86400000}), Round(frac * kMSecsPerDay));
}

TDateTime MsToDateTime(std::int64_t ms) {
  if (ms >= 0) return static_cast<double>(ms) / kMSecsPerDay;
  std::int64_t days = ms / 86400000LL;
  std::int64_t rest = ms % 86400000LL;
  if (rest < 0) {
    days -= 1;
    rest += 86400000LL;
  }
  return static_cast<double>(days) - static_cast<double>(rest) / kMSecsPerDay;
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  out = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day))) +
        kUnixEpochDays;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime t;
  if (!TryEncodeDate(year, month, day, t)) throw ERangeError("Invalid date");
  return t;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
    throw ERangeError("Invalid time");
  return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / kMSecsPerDay;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  const TDateTime d = EncodeDate(year, month, day);
  const TDateTime t = EncodeTime(hour, minute, second, msec);
  return d >= 0 ? d + t : d - t;
}

void DecodeDateTime(TDateTime t, int& year, int& month, int& day, int& hour, int& minute, int& second, int& msec) {
  const std::int64_t ms = DateTimeToMs(t);
  std::int64_t days = ms / 86400000LL;
  std::int64_t rest = ms % 86400000LL;
  if (rest < 0) {
    days -= 1;
    rest += 86400000LL;
  }
  CivilFromDays(days - 25569, year, month, day);
  hour = static_cast<int>(rest / 3600000);
  minute = static_cast<int>(rest / 60000 % 60);
  second = static_cast<int>(rest / 1000 % 60);
  msec = static_cast<int>(rest % 1000);
}

void DecodeDate(TDateTime t, int& year, int& month, int& day) {
  int h, n, s, z;
  DecodeDateTime(t, year, month, day, h, n, s, z);
}

void DecodeTime(TDateTime t, int& hour, int& minute, int& second, int& msec) {
  int y, m, d;
  DecodeDateTime(t, y, m, d, hour, minute, second, msec);
}

int DayOfWeek(TDateTime t) {
  const std::int64_t ms = DateTimeToMs(t);
  std::int64_t days = ms / 86400000LL;
  if (ms % 86400000LL < 0) days -= 1;
  // 1899-12-30 was a Saturday (7).
  std::int64_t w = (days + 6) % 7;
  if (w < 0) w += 7;
  return static_cast<int>(w) + 1;
}

std::int64_t UtcNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

TDateTime NowUtc() { return UnixMsToDateTime(UtcNowMs()); }

namespace {

// The zone's offset from UTC in seconds at the second secs (since 1970), or nothing when the
// system cannot say.
bool ZoneOffsetAt(std::int64_t secs, std::int64_t& offsetSec) {
  const std::time_t tt = static_cast<std::time_t>(secs);
  std::tm lt{};
  if (!localtime_r(&tt, &lt)) return false;
  offsetSec = static_cast<std::int64_t>(lt.tm_gmtoff);
  return true;
}

std::int64_t FloorSeconds(std::int64_t ms) {
  std::int64_t secs = ms / 1000;
  if (ms % 1000 < 0) secs -= 1;
  return secs;
}

// The offset of the hour of UTC that a thread converted last: a thread that reads the local time
// again and again (a calculation tick, 20 times a second) asks the zone rules once an hour. It is
// kept only when it is the same at the first and the last second of that hour (no change of the
// rule falls within it), and only while the process's zone stays the one it was found for.
struct HourOffset {
  std::int64_t hour = std::numeric_limits<std::int64_t>::min();  // seconds since 1970 / 3600
  std::int64_t offsetSec = 0;
  long zone = 0;
  const char* names[2] = {nullptr, nullptr};

  bool Matches(std::int64_t h) const {
    return h == hour && zone == ::timezone && names[0] == ::tzname[0] && names[1] == ::tzname[1];
  }
};
thread_local HourOffset tHourOffset;

}  // namespace

TDateTime Now() {
  const std::int64_t ms = UtcNowMs();
  const std::int64_t secs = FloorSeconds(ms);
  std::int64_t h = secs / 3600;
  if (secs % 3600 < 0) h -= 1;
  HourOffset& c = tHourOffset;
  if (!c.Matches(h)) {
    std::int64_t first = 0, last = 0;
    if (!ZoneOffsetAt(h * 3600, first) || !ZoneOffsetAt(h * 3600 + 3599, last) || first != last)
      return UtcToLocal(UnixMsToDateTime(ms));  // the rule changes within this hour
    c.hour = h;
    c.offsetSec = first;
    c.zone = ::timezone;
    c.names[0] = ::tzname[0];
    c.names[1] = ::tzname[1];
  }
  return UnixMsToDateTime(ms + c.offsetSec * 1000);
}

TDateTime UtcToLocal(TDateTime utc) {
  const std::int64_t ms = DateTimeToUnixMs(utc);
  std::int64_t offsetSec = 0;
  if (!ZoneOffsetAt(FloorSeconds(ms), offsetSec)) return utc;
  return UnixMsToDateTime(ms + offsetSec * 1000);
}

TDateTime LocalToUtc(TDateTime local) {
  // Find the offset valid at the UTC instant that the local time stands for: start with the
  // offset at the local value read as UTC, then correct once with the offset at the result.
  const std::int64_t localMs = DateTimeToUnixMs(local);
  auto offsetAt = [](std::int64_t utcMs) -> std::int64_t {
    std::int64_t offsetSec = 0;
    return ZoneOffsetAt(FloorSeconds(utcMs), offsetSec) ? offsetSec * 1000 : 0;
  };
  std::int64_t guess = localMs - offsetAt(localMs);
  guess = localMs - offsetAt(guess);
  return UnixMsToDateTime(guess);
}

}  // namespace vx

#pragma once
// TDateTime: a double holding days since 1899-12-30 00:00, the fraction being the time of day.
// Values are in local time unless a name says UTC; 0 means "not set".
#include <cstdint>

namespace vx {

using TDateTime = double;

constexpr double kMSecsPerDay = 86400000.0;
constexpr double kSecsPerDay = 86400.0;
constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01 as TDateTime
constexpr double kOneSecond = 1.0 / kSecsPerDay;
constexpr double kOneMinute = 1.0 / 1440.0;
constexpr double kOneMillisecond = 1.0 / kMSecsPerDay;

// Milliseconds since the Unix epoch <-> TDateTime, with no time-zone conversion.
TDateTime UnixMsToDateTime(std::int64_t ms);
std::int64_t DateTimeToUnixMs(TDateTime t);  // rounded to the nearest millisecond

// Whole milliseconds since 1899-12-30 (the time stamp a TDateTime stands for).
std::int64_t DateTimeToMs(TDateTime t);
TDateTime MsToDateTime(std::int64_t ms);

// Calendar encoding and decoding. EncodeDate/EncodeTime raise ERangeError for invalid parts.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
void DecodeDate(TDateTime t, int& year, int& month, int& day);
void DecodeTime(TDateTime t, int& hour, int& minute, int& second, int& msec);
void DecodeDateTime(TDateTime t, int& year, int& month, int& day, int& hour, int& minute, int& second, int& msec);
int DayOfWeek(TDateTime t);  // 1 = Sunday .. 7 = Saturday, as the framework counts

// The system clock.
std::int64_t UtcNowMs();  // milliseconds since the Unix epoch, UTC
TDateTime NowUtc();
TDateTime Now();  // local time

// Conversion between UTC and local time by the operating system's rule for the current time zone
// (TZ or /etc/localtime), including daylight-saving time at that moment.
TDateTime UtcToLocal(TDateTime utc);
TDateTime LocalToUtc(TDateTime local);

}  // namespace vx

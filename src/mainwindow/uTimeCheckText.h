#pragma once
// The message of the clock comparison with the time server at start-up: not available, the
// same time, or by how many whole seconds (rounded) and in which direction the two clocks differ.
#include <QString>

#include <cstdint>

namespace vx {

// host: the time server as set; answered: whether it gave its time; offsetMs: its time minus
// the PC's (positive: the server is ahead). Text in the current user-interface language.
QString TimeComparisonText(const QString& host, bool answered, std::int64_t offsetMs);

}  // namespace vx

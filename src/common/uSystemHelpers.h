#pragma once
// The key filter of single-line edit fields.
#include <QChar>

namespace vx {

// #0 for Enter (#13) and Escape (#27); every other key unchanged.
inline QChar SuppressEnterEscape(QChar key) { return key == QChar(13) || key == QChar(27) ? QChar(0) : key; }

}  // namespace vx

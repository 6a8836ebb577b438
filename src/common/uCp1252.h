#pragma once
// Windows-1252, the 8-bit code page of the texts in older measurement files and in the remark of
// a block record. Qt 6 offers no codec for it, so a table does the work.
#include <QByteArray>
#include <QString>

namespace vx {

// The character of one Windows-1252 byte. The five bytes without a character in the code page
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) give the control character of the same number, as the system's
// own conversion does.
QChar Cp1252ToChar(unsigned char b);
// The text of bytes in Windows-1252.
QString Cp1252ToString(const char* data, int size);
QString Cp1252ToString(const QByteArray& bytes);
// The Windows-1252 bytes of text; a character the code page lacks becomes '?'.
QByteArray StringToCp1252(const QString& text);

}  // namespace vx

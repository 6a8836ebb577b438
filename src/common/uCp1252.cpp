#include "common/uCp1252.h"

#include <array>

namespace vx {

namespace {

// Characters of the bytes 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

char CharToCp1252(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (std::size_t i = 0; i < kHigh.size(); ++i)
    if (kHigh[i] == c) return static_cast<char>(0x80 + i);
  return '?';
}

}  // namespace

QChar Cp1252ToChar(unsigned char b) {
  if (b >= 0x80 && b < 0xA0) return QChar(kHigh[b - 0x80]);
  return QChar(static_cast<char16_t>(b));
}

QString Cp1252ToString(const char* data, int size) {
  QString s;
  if (size <= 0) return s;
  s.resize(size);
  QChar* out = s.data();
  for (int i = 0; i < size; ++i) out[i] = Cp1252ToChar(static_cast<unsigned char>(data[i]));
  return s;
}

QString Cp1252ToString(const QByteArray& bytes) { return Cp1252ToString(bytes.constData(), bytes.size()); }

QByteArray StringToCp1252(const QString& text) {
  QByteArray b;
  b.resize(text.size());
  for (int i = 0; i < text.size(); ++i) b[i] = CharToCp1252(text[i].unicode());
  return b;
}

}  // namespace vx

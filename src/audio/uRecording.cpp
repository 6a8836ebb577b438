#include "audio/uRecording.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

#include "common/uCp1252.h"

namespace vx {

namespace {

void PutU32(QByteArray& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutU16(QByteArray& b, std::uint16_t v) {
  b.append(static_cast<char>(v & 0xFF));
  b.append(static_cast<char>((v >> 8) & 0xFF));
}

// One INFO item: its id, its size (the text with its terminating 0) and the text, followed by a
// pad byte when the size is odd, as RIFF requires of every chunk; the size field does not count
// the pad byte.
void PutInfoItem(QByteArray& b, const char* id, const QByteArray& text) {
  b.append(id, 4);
  const std::uint32_t size = static_cast<std::uint32_t>(text.size()) + 1;
  PutU32(b, size);
  b.append(text);
  b.append('\0');
  if (size % 2 != 0) b.append('\0');
}

}  // namespace

std::int16_t ClipSample(double x) {
  if (std::isnan(x)) return 0;
  const double v = std::nearbyint(std::clamp(x * 32767.0, -32768.0, 32767.0));
  return static_cast<std::int16_t>(v);
}

QByteArray BuildWavFile(const std::vector<std::int16_t>& samples, const QString& eventText, int trackId) {
  QByteArray list;
  list.append("INFO", 4);
  // an INAM text of an odd size would be followed by a pad byte; an empty name leaves it out
  if (!eventText.isEmpty()) PutInfoItem(list, "INAM", StringToCp1252(eventText));
  PutInfoItem(list, "ITRK", QByteArray::number(trackId));
  PutInfoItem(list, "IART", QByteArray(kClipArtist));

  const std::uint32_t d = static_cast<std::uint32_t>(samples.size() * 2);
  QByteArray out;
  out.reserve(static_cast<qsizetype>(44 + d + 8 + list.size()));
  out.append("RIFF", 4);
  PutU32(out, 4 + 24 + 8 + d + 8 + static_cast<std::uint32_t>(list.size()));
  out.append("WAVE", 4);
  out.append("fmt ", 4);
  PutU32(out, 16);
  PutU16(out, 1);                    // PCM
  PutU16(out, 1);                    // mono
  PutU32(out, kClipSampleRate);      // samples per second
  PutU32(out, kClipSampleRate * 2);  // bytes per second
  PutU16(out, 2);                    // block alignment
  PutU16(out, 16);                   // bits per sample
  out.append("data", 4);
  PutU32(out, d);
  for (std::int16_t s : samples) PutU16(out, static_cast<std::uint16_t>(s));
  // the data size is even (two bytes a sample), so the LIST chunk follows without a pad byte
  out.append("LIST", 4);
  PutU32(out, static_cast<std::uint32_t>(list.size()));
  out.append(list);
  return out;
}

TRecordIt::TRecordIt(std::shared_ptr<TRecordingRing> ring, TPoster poster)
    : ring_(std::move(ring)), poster_(std::move(poster)) {}

TRecordIt::~TRecordIt() {
  Terminate();
  WaitFor();
}

void TRecordIt::Init(const QString& fileName, std::int32_t preRunSamples, std::int32_t runTimeS, std::int32_t trackId,
                     std::int32_t maxTimeS, const QString& eventText) {
  fnl_ = fileName;
  prl_ = std::clamp<std::int32_t>(preRunSamples, 0, kMaxPreTriggerSamples);
  rtl_ = std::clamp<std::int32_t>(runTimeS, 0, 1000000) * 4;
  tidl_ = trackId;
  mzl_ = std::clamp<std::int32_t>(maxTimeS, 0, 1000000) * 4;
  eventText_ = eventText;
}

void TRecordIt::StopRec() {
  stopIt_.store(true);
  wake_.SetEvent();
}

void TRecordIt::Append(std::int32_t from, std::int32_t count) {
  const std::int32_t len = ring_->Length();
  const double* data = ring_->Data();
  samples_.reserve(samples_.size() + static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t p = from + i;
    if (p >= len) p -= len;
    samples_.push_back(ClipSample(data[p]));
  }
}

bool TRecordIt::Begin() {
  if (begun_ || ended_.load()) return begun_;
  if (!ring_) return false;
  try {
    const std::int32_t len = ring_->Length();
    const std::int32_t w = ring_->GetWriteIndex();
    std::int32_t from = w - prl_;
    if (from < 0) from += len;
    samples_.clear();
    Append(from, prl_);
    lastRead_ = w;
    InterlockedExchange(cdc_, rtl_);
    begun_ = true;
  } catch (...) {
    failed_ = true;
    return false;
  }
  return true;
}

bool TRecordIt::Pass() {
  if (!begun_ || ended_.load()) return false;
  try {
    const std::int32_t w = ring_->GetWriteIndex();
    if (w != lastRead_) {
      std::int32_t n = w - lastRead_;
      if (n < 0) n += ring_->Length();
      Append(lastRead_, n);
      lastRead_ = w;
    }
  } catch (...) {
    failed_ = true;
    return false;
  }
  const std::int32_t left = cdc_.fetch_sub(1) - 1;
  mzl_ -= 1;
  if (left < 0 || mzl_ < 0 || Terminated()) stopIt_.store(true);
  return !stopIt_.load();
}

bool TRecordIt::Finish() {
  if (ended_.load()) return result_;
  bool ok = false;
  if (begun_ && !failed_) {
    try {
      const QByteArray bytes = BuildWavFile(samples_, eventText_, tidl_);
      // QSaveFile writes a temporary file and renames it only after every byte reached it
      QSaveFile f(fnl_);
      if (f.open(QIODevice::WriteOnly)) {
        constexpr qsizetype kPiece = 1 << 20;
        bool written = true;
        for (qsizetype at = 0; at < bytes.size() && written; at += kPiece) {
          const qsizetype n = std::min(kPiece, bytes.size() - at);
          written = f.write(bytes.constData() + at, n) == n;
        }
        ok = written && f.commit();
        if (!ok) f.cancelWriting();
      }
    } catch (...) {
      ok = false;
    }
    if (!ok) failed_ = true;
  }
  std::vector<std::int16_t>().swap(samples_);
  EndWith(ok);
  return ok;
}

void TRecordIt::EndWith(bool ok) {
  result_ = ok;
  ended_.store(true);
  if (!poster_) return;
  // a clip that failed says so first; every end lets the owner forget its reference
  if (failed_) poster_(kRecordProblemCode, kRecordProblemArg);
  poster_(kRecordDoneCode, tidl_);
}

void TRecordIt::Execute() {
  SetCurrentThreadName("vx-clip");
  if (Begin()) {
    while (true) {
      wake_.WaitFor(kClipPassMs);
      if (!Pass()) break;
    }
  }
  Finish();
}

}  // namespace vx

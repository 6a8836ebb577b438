// WAV clips: the file layout read back by Python's wave and chunk modules, the samples taken from
// the recording ring around the trigger, and every way a clip ends telling its owner so.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "audio/uRecording.h"
#include "support/TestFiles.h"

using namespace vx;

namespace {

struct Posts {
  std::mutex m;
  std::vector<std::pair<int, std::intptr_t>> codes;
  TRecordIt::TPoster Poster() {
    return [this](int code, std::intptr_t arg) {
      std::lock_guard<std::mutex> g(m);
      codes.emplace_back(code, arg);
    };
  }
  std::vector<std::pair<int, std::intptr_t>> Get() {
    std::lock_guard<std::mutex> g(m);
    return codes;
  }
};

QJsonObject ReadWav(const QString& wav, const QString& expected = QString()) {
  QStringList args{wav};
  if (!expected.isEmpty()) args << expected;
  const vxtest::TPythonRun r = vxtest::RunPythonScript(QStringLiteral("audio/wav_check.py"), args);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return QJsonDocument::fromJson(r.out).object();
}

void WriteDoubles(const QString& path, const std::vector<double>& v) {
  QByteArray b(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size() * sizeof(double)));
  vxtest::WriteAll(path, b);
}

// A signal that differs from sample to sample, with values beyond full scale now and then.
double Signal(std::int64_t i) {
  if (i % 9973 == 0) return 1.7;
  if (i % 9967 == 0) return -2.5;
  return 0.9 * std::sin(0.001 * static_cast<double>(i)) * std::cos(0.00037 * static_cast<double>(i));
}

// Appends samples first .. first+n-1 of Signal to the ring, in blocks of one 25-ms tick.
void Feed(TRecordingRing& ring, std::int64_t first, std::int64_t n) {
  std::vector<double> block(1200);
  for (std::int64_t at = 0; at < n; at += 1200) {
    const std::int64_t k = std::min<std::int64_t>(1200, n - at);
    for (std::int64_t j = 0; j < k; ++j) block[j] = Signal(first + at + j);
    ring.Append(block.data(), static_cast<std::int32_t>(k));
  }
}

}  // namespace

TEST(ClipSample, RoundsTiesToEvenAndSaturates) {
  struct Case {
    double x;
    int want;
  } cases[] = {
      {0.0, 0},        {1.0, 32767},      {-1.0, -32767}, {1.5 / 32767.0, 2}, {2.5 / 32767.0, 2}, {-2.5 / 32767.0, -2},
      {1.0001, 32767}, {-1.0001, -32768}, {5.0, 32767},   {-1e300, -32768},   {std::nan(""), 0},  {INFINITY, 32767},
  };
  for (const Case& c : cases) EXPECT_EQ(ClipSample(c.x), c.want) << c.x;
}

// The layout read back by the standard library: every INFO item is found whatever the lengths of
// the texts before it (RIFF pads an odd-sized item to an even size).
TEST(WavFile, InfoItemsArePaddedAndSizesAreExact) {
  QTemporaryDir dir;
  struct Case {
    QString event;
    int track;
  } cases[] = {
      {QStringLiteral("Open Air"), 7},            // INAM size 9 (odd), ITRK size 2
      {QStringLiteral("Rock am See"), 12},        // INAM size 12 (even), ITRK size 3 (odd)
      {QString(), 3},                             // no INAM
      {QStringLiteral("Straßenfest Café"), 123},  // Windows-1252 text, ITRK size 4
  };
  const std::vector<std::int16_t> samples{0, 1, -1, 32767, -32768, 100};
  int n = 0;
  for (const Case& c : cases) {
    const QString path = dir.filePath(QStringLiteral("c%1.WAV").arg(n++));
    vxtest::WriteAll(path, BuildWavFile(samples, c.event, c.track));
    const QJsonObject o = ReadWav(path);
    EXPECT_EQ(o["channels"].toInt(), 1);
    EXPECT_EQ(o["sampwidth"].toInt(), 2);
    EXPECT_EQ(o["rate"].toInt(), 48000);
    EXPECT_EQ(o["frames"].toInt(), 6);
    EXPECT_EQ(o["riff_id"].toString(), "RIFF");
    EXPECT_EQ(o["wave_id"].toString(), "WAVE");
    EXPECT_EQ(o["riff_size"].toInt(), o["file_size"].toInt() - 8);
    EXPECT_EQ(o["list_kind"].toString(), "INFO");
    // the LIST chunk ends the file: its size field at 48 + d, its data to the end
    EXPECT_EQ(o["list_size"].toInt(), o["file_size"].toInt() - (48 + 12) - 4);
    const QJsonObject info = o["info"].toObject();
    EXPECT_EQ(info.contains("INAM"), !c.event.isEmpty());
    if (!c.event.isEmpty()) {
      EXPECT_EQ(info["INAM"].toObject()["text"].toString(), c.event);
      EXPECT_EQ(info["INAM"].toObject()["size"].toInt(), c.event.size() + 1);
    }
    EXPECT_EQ(info["ITRK"].toObject()["text"].toString(), QString::number(c.track));
    EXPECT_EQ(info["ITRK"].toObject()["size"].toInt(), QString::number(c.track).size() + 1);
    EXPECT_TRUE(info["ITRK"].toObject()["terminated"].toBool());
    EXPECT_EQ(info["IART"].toObject()["size"].toInt(), 12);
    EXPECT_EQ(info["IART"].toObject()["text"].toString(), QString::fromLatin1(kClipArtist));
  }
}

// A clip cut right after the ring wrapped: the pre-trigger comes in two pieces in the right order,
// the passes add what follows, samples beyond full scale saturate, and the clip is extended by a
// re-trigger until its run time after the last trigger is used up.
TEST(RecordIt, PreTriggerAcrossTheWrapThenPassesUntilTheRunTimeEnds) {
  QTemporaryDir dir;
  TRecordingRing ring;
  const std::int64_t len = ring.Length();
  // the ring has wrapped and its write index stands 2 s past its start
  std::int64_t written = len + 2 * 48000;
  Feed(ring, 0, written);
  ASSERT_EQ(ring.GetWriteIndex(), 2 * 48000);

  Posts posts;
  TRecordIt clip(std::shared_ptr<TRecordingRing>(&ring, [](TRecordingRing*) {}), posts.Poster());
  const QString wav = dir.filePath(QStringLiteral("Test_REC_1.WAV"));
  clip.Init(wav, 5 * 48000, 2, 1, 30, QStringLiteral("Test"));
  ASSERT_TRUE(clip.Begin());
  const std::int64_t first = written - 5 * 48000;

  // 250-ms passes; a re-trigger after 1 s restarts the 2 s of run time
  int passes = 0;
  bool running = true;
  while (running && passes < 100) {
    Feed(ring, written, 12000);
    written += 12000;
    if (passes == 3) clip.ReTrigger();
    running = clip.Pass();
    ++passes;
  }
  // 3 passes before the re-trigger, then the 8 of the run time and one more that finds it used up
  EXPECT_EQ(passes, 3 + 9);
  ASSERT_TRUE(clip.Finish());
  EXPECT_EQ(posts.Get(), (std::vector<std::pair<int, std::intptr_t>>{{74, 1}}));

  std::vector<double> expected;
  for (std::int64_t i = first; i < written; ++i) expected.push_back(Signal(i));
  const QString raw = dir.filePath(QStringLiteral("expected.f64"));
  WriteDoubles(raw, expected);
  const QJsonObject o = ReadWav(wav, raw);
  EXPECT_EQ(o["frames"].toInt(), static_cast<int>(expected.size()));
  EXPECT_LE(o["max_step_diff"].toDouble(), 0.5);
  EXPECT_EQ(o["info"].toObject()["INAM"].toObject()["text"].toString(), "Test");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << "no temporary file stays behind";
}

// However a clip ends, its owner hears code 74 with the clip number (and 72 first when it failed),
// and no file that claims to be a whole clip is left where the clip was to be.
TEST(RecordIt, EveryEndIsReportedAndAFailedWriteLeavesNoClip) {
  QTemporaryDir dir;
  auto ring = std::make_shared<TRecordingRing>();
  Feed(*ring, 0, 3 * 48000);
  const QString blocked = dir.filePath(QStringLiteral("blocked"));
  vxtest::WriteAll(blocked, "a file where a folder should be");

  struct Case {
    const char* what;
    bool withRing;
    QString file;
    std::int32_t preRun;
    bool wantFile;
    std::vector<std::pair<int, std::intptr_t>> want;
  } cases[] = {
      {"written", true, dir.filePath("a.WAV"), 48000, true, {{74, 4}}},
      {"no recording ring", false, dir.filePath("b.WAV"), 48000, false, {{74, 4}}},
      {"folder cannot exist", true, blocked + "/c.WAV", 48000, false, {{72, 2}, {74, 4}}},
      {"pre-trigger beyond the ring", true, dir.filePath("d.WAV"), 30 * 48000, true, {{74, 4}}},
  };
  for (const Case& c : cases) {
    Posts posts;
    TRecordIt clip(c.withRing ? ring : nullptr, posts.Poster());
    clip.Init(c.file, c.preRun, 1, 4, 10, QStringLiteral("x"));
    EXPECT_LE(clip.PreRunSamples(), kMaxPreTriggerSamples) << c.what;
    if (clip.Begin()) {
      while (clip.Pass()) {
      }
    }
    clip.Finish();
    clip.Finish();  // a second end reports nothing more
    EXPECT_TRUE(clip.Ended()) << c.what;
    EXPECT_EQ(posts.Get(), c.want) << c.what;
    EXPECT_EQ(QFileInfo::exists(c.file), c.wantFile) << c.what;
  }
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3) << "a.WAV, d.WAV and the blocking file";
}

// The thread: StopRec ends the clip at its next pass, the file is written, code 74 arrives.
TEST(RecordIt, ThreadStopsOnRequestAndWritesTheClip) {
  QTemporaryDir dir;
  auto ring = std::make_shared<TRecordingRing>();
  Feed(*ring, 0, 48000);
  Posts posts;
  const QString wav = dir.filePath(QStringLiteral("t.WAV"));
  {
    TRecordIt clip(ring, posts.Poster());
    clip.Init(wav, 24000, 60, 9, 120, QString());
    clip.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    clip.StopRec();
    clip.WaitFor();
    EXPECT_TRUE(clip.Ended());
  }
  EXPECT_EQ(posts.Get(), (std::vector<std::pair<int, std::intptr_t>>{{74, 9}}));
  const QJsonObject o = ReadWav(wav);
  EXPECT_EQ(o["frames"].toInt(), 24000);
  EXPECT_FALSE(o["info"].toObject().contains("INAM"));
}

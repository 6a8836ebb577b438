// Conversion of driver samples into the rings and of the test-signal table into driver samples,
// the driver's small tables, and the pink-noise table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/uAsio.h"
#include "audio/uAsioIn.h"
#include "audio/uTestSignal.h"
#include "common/uMainStrings.h"
#include "engine/uAudioRings.h"

using namespace vx;

// Checks the conversions between raw driver sample bytes and doubles without starting a driver or
// server. Input bytes go through AsioConvertInput into a TSampleRings, where the tests read the
// values and the write index. Output blocks are filled from a table by FillAsioOutBlock and read
// back through that same input conversion. The remaining tests cover sample sizes, result texts,
// the message target and the noise table with its play position. The interface language and the
// message target outlive a call, so the test that changes them also puts them back.
TEST(AsioConvert, OneSampleOfEachType) {
  struct Case {
    int type;
    std::vector<unsigned char> bytes;
    // 24-bit samples are expected at 32-bit scale: 0x800000 is -8388608, times 256 gives
    // -2147483648, and divided by 2147483647 that lies just below -1. The positive end, 8388607 *
    // 256 / 2147483647, stays just under 1.
    double expected;
  } cases[] = {
      {ASIOSTInt24LSB, {0x00, 0x00, 0x80}, -1.0000000004656613},
      {ASIOSTInt24LSB, {0xFF, 0xFF, 0x7F}, 0.9999998812563717},
      {ASIOSTInt16LSB, {0x00, 0x80}, -32768.0 / 32767.0},
      {ASIOSTInt16LSB, {0xFF, 0x7F}, 1.0},
      {ASIOSTInt32LSB, {0x00, 0x00, 0x00, 0xC0}, -1073741824.0 / 2147483647.0},
      {ASIOSTFloat32LSB, {0x00, 0x00, 0x00, 0x3F}, 0.5},    // JACK's samples
      {ASIOSTFloat32MSB, {0x00, 0x00, 0x80, 0xBE}, -0.25},  // read in little-endian order
      {ASIOSTFloat64LSB, {0, 0, 0, 0, 0, 0, 0xE8, 0x3F}, 0.75},
  };
  for (const auto& c : cases) {
    // Fresh rings for each case, so that index 1 and slot 0 can only come from this conversion.
    auto rings = std::make_unique<TSampleRings>();
    ASSERT_TRUE(AsioConvertInput(c.bytes.data(), nullptr, c.type, 1, false, *rings)) << c.type;
    EXPECT_EQ(rings->GetWriteIndex(), 1);
    EXPECT_DOUBLE_EQ(rings->Ring1()[0], c.expected) << c.type;
  }
  // An unknown type writes nothing and publishes nothing.
  auto rings = std::make_unique<TSampleRings>();
  const unsigned char b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Having a known size does not make a type convertible: 0, 1, 2, 8 and 32 have a size in
  // AsioSampleSize, yet the conversion refuses them.
  for (int type : {0, 1, 2, 8, 21, 32}) {
    EXPECT_FALSE(AsioConvertInput(b, nullptr, type, 2, false, *rings)) << type;
    EXPECT_EQ(rings->GetWriteIndex(), 0);
  }
}

TEST(AsioConvert, PairsAveragedAt96kAndBothChannelsAcrossTheRingEnd) {
  auto rings = std::make_unique<TSampleRings>();
  // Starting two slots before the end, the eight frames become four averaged samples in slots
  // length-2, length-1, 0 and 1, which leaves the write index at 2.
  rings->PublishWriteIndex(kSampleRingLength - 2);
  const float in1[8] = {0.1f, 0.3f, -1.0f, 1.0f, 0.5f, 0.25f, 0.0f, 0.75f};
  const float in2[8] = {1, 1, 2, 2, 3, 3, 4, 4};
  ASSERT_TRUE(AsioConvertInput(in1, in2, ASIOSTFloat32LSB, 8, true, *rings));
  EXPECT_EQ(rings->GetWriteIndex(), 2);
  // The floats are widened before adding, because 0.1f and 0.3f are not exactly 0.1 and 0.3. The
  // third pair gives (0.5 + 0.25) / 2 = 0.375.
  const double expected1[4] = {(double(0.1f) + double(0.3f)) * 0.5, 0.0, 0.375, 0.375};
  const double got1[4] = {rings->Ring1()[kSampleRingLength - 2], rings->Ring1()[kSampleRingLength - 1],
                          rings->Ring1()[0], rings->Ring1()[1]};
  const double got2[4] = {rings->Ring2()[kSampleRingLength - 2], rings->Ring2()[kSampleRingLength - 1],
                          rings->Ring2()[0], rings->Ring2()[1]};
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(got1[i], expected1[i]) << i;
    EXPECT_DOUBLE_EQ(got2[i], i + 1.0) << i;
  }
  // Integer pairs: each sample weighted by half its full scale; one frame at 96 kHz writes none.
  const std::int16_t pcm[2] = {32767, -32767};
  ASSERT_TRUE(AsioConvertInput(pcm, nullptr, ASIOSTInt16LSB, 2, true, *rings));
  EXPECT_EQ(rings->Ring1()[2], 32767 * (1.0 / 65534.0) + -32767 * (1.0 / 65534.0));
  // A lone frame has no partner to average with. The call still succeeds, unlike one with an
  // unknown type, but the index stays at 3.
  ASSERT_TRUE(AsioConvertInput(pcm, nullptr, ASIOSTInt16LSB, 1, true, *rings));
  EXPECT_EQ(rings->GetWriteIndex(), 3);
}

TEST(AsioConvert, OutputBlockOfEachType) {
  const double table[3] = {1.0, -0.5, 0.25};
  struct Case {
    int type;
    int bytes;
  } cases[] = {
      {ASIOSTInt16LSB, 2}, {ASIOSTInt24LSB, 3}, {ASIOSTInt32LSB, 4}, {ASIOSTFloat32LSB, 4}, {ASIOSTFloat64LSB, 8}};
  for (const auto& c : cases) {
    // Filled with a non-zero pattern, so that bytes left unwritten would not pass for silence.
    std::vector<unsigned char> block(static_cast<size_t>(c.bytes * 4), 0xAA);
    std::int32_t pos = 1;
    ASSERT_TRUE(FillAsioOutBlock(block.data(), 4, c.type, 0.5, table, 3, pos)) << c.type;
    EXPECT_EQ(pos, 2);  // 1, 2, 0, 1 played: the position wraps at the table's end
    // Read the block back through the input conversion: the same values, scaled by the gain.
    auto rings = std::make_unique<TSampleRings>();
    // An error of scale made alike in both directions would cancel out here; the fixed byte
    // patterns of the first test pin the input side for these five types.
    ASSERT_TRUE(AsioConvertInput(block.data(), nullptr, c.type, 4, false, *rings));
    // From position 1 the table yields -0.5, 0.25, 1.0, -0.5, each halved by the gain of 0.5.
    const double expect[4] = {-0.25, 0.125, 0.5, -0.25};
    // One step of the 16-bit format, or of the 24-bit one, the coarsest of the other types.
    const double tol = c.type == ASIOSTInt16LSB ? 1.0 / 32767 : 1.0 / 8388607;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(rings->Ring1()[i], expect[i], tol) << c.type << " " << i;
  }
  std::int32_t pos = 0;
  unsigned char dummy[16];
  EXPECT_FALSE(FillAsioOutBlock(dummy, 2, 21, 1.0, table, 3, pos));
}

TEST(AsioDriverTables, SampleSizesAndResultTexts) {
  // Pairs of type and bytes per sample; a type that is not known gives 0.
  const std::pair<int, int> sizes[] = {{0, 2}, {16, 2}, {1, 3}, {17, 3}, {2, 4},  {18, 4}, {3, 4},  {19, 4},
                                       {8, 4}, {27, 4}, {4, 8}, {20, 8}, {32, 1}, {40, 1}, {21, 0}, {-1, 0}};
  for (auto [type, bytes] : sizes) EXPECT_EQ(AsioSampleSize(type), bytes) << type;
  // The results read in the interface language.
  const struct {
    int lang, code;
    const char* text;
  } texts[] = {
      {kLangEnglish, ASE_NoClock, "Sample clock or rate cannot be determined or is not present."},
      {kLangEnglish, 7, "Unknown JACK error, ID: 7"},
      {kLangGerman, ASE_NotPresent, "Der Eingang oder Ausgang der Hardware ist nicht vorhanden oder nicht verfügbar."},
      {kLangGerman, 7, "Unbekannter JACK-Fehler, ID: 7"},
  };
  // The language is shared by the whole process. The loop uses EXPECT, which does not leave the
  // test on a failure, so the language is restored even then.
  const int was = GetUiLanguage();
  for (const auto& t : texts) {
    SetUiLanguage(t.lang);
    EXPECT_EQ(AsioErrorText(t.code), QString::fromUtf8(t.text)) << t.lang << " " << t.code;
  }
  SetUiLanguage(was);
  std::vector<QString> shown;
  SetAsioMessageTarget(
      [&](const QString& text, const QString& caption, bool) { shown.push_back(caption + ":" + text); });
  EXPECT_TRUE(CheckAsioError(ASE_SUCCESS, false, QStringLiteral("x"), false));
  EXPECT_TRUE(CheckAsioError(ASE_OK, false, QStringLiteral("x"), false));
  // The last argument only keeps the message from being shown; the result is still false.
  EXPECT_FALSE(CheckAsioError(ASE_NotPresent, false, QStringLiteral("Start ASIO"), true));
  EXPECT_TRUE(shown.empty());
  EXPECT_FALSE(CheckAsioError(ASE_NotPresent, false, QStringLiteral("Start ASIO"), false));
  ASSERT_EQ(shown.size(), 1u);
  // The expected text is English, so the language restored above has to be English.
  EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Start ASIO:Hardware input")));
  SetAsioMessageTarget(nullptr);
}

TEST(PinkNoise, FixedSeedNormalisedAndDoubledForTheHigherRate) {
  std::vector<double> a(kTestSignalLength), b(kTestSignalLength);
  MakePinkNoise(a, false);
  MakePinkNoise(b, false);
  EXPECT_EQ(a, b);
  double m = 0;
  for (double v : a) m = std::max(m, std::fabs(v));
  // Exact equality is meant: the table is scaled so that its largest magnitude is 1.
  EXPECT_EQ(m, 1.0);
  std::vector<double> d(kTestSignalLengthDoubled);
  MakePinkNoise(d, true);
  // The doubled table holds each value twice, then low-passed: neighbours stay close, and the
  // level of the signal is near the undoubled one's.
  double diff = 0, sumDiff = 0, energyA = 0, energyD = 0;
  // Steps by two to compare the two copies of one value, (0,1), (2,3) and so on, not neighbours
  // that come from different values.
  for (size_t k = 0; k + 1 < d.size(); k += 2) {
    diff = std::max(diff, std::fabs(d[k] - d[k + 1]));
    sumDiff += std::fabs(d[k] - d[k + 1]);
  }
  EXPECT_LT(sumDiff / (d.size() / 2), 0.12);
  for (double v : a) energyA += v * v;
  for (double v : d) energyD += v * v;
  EXPECT_LT(diff, 0.5);
  // Mean power per sample in decibels, as the tables differ in length and their plain sums could
  // not be compared.
  EXPECT_NEAR(10 * std::log10(energyD / d.size()), 10 * std::log10(energyA / a.size()), 1.0);

  auto shared = std::make_unique<TAudioShared>();
  // Any position other than 0 will do, to show that building a table starts playing from its
  // beginning.
  shared->tadPlayPos = 77;
  MakeNoiseBuffer(*shared, true);
  EXPECT_TRUE((shared->tadTable.size() == static_cast<size_t>(kTestSignalLengthDoubled)));
  EXPECT_EQ(shared->tadPlayPos.load(), 0);
  MakeNoiseBuffer(*shared, false);
  EXPECT_FALSE((shared->tadTable.size() == static_cast<size_t>(kTestSignalLengthDoubled)));
  // Going back to the lower rate gives the very same table as a direct call, so nothing of the
  // doubled one remains.
  EXPECT_EQ(shared->tadTable, a);
}

// Print choices: the 8-bit masks, reading and writing them in the program's key, and when
// printing is possible.
#include <gtest/gtest.h>

#include "common/uPrintVars.h"
#include "platform/uRegistry.h"
#include "support/TempRegistry.h"

using namespace vx;

namespace {
class PrintVars : public ::testing::Test {
 protected:
  // The print choices are globals that outlive a test, so each test starts from cleared ones. The
  // printer check is replaced by one that says yes, which leaves the stored choices to decide what
  // CanPrint() returns.
  void SetUp() override {
    ASSERT_TRUE(registry_.IsValid());
    InfoPrint = GrafikPrint = EinzelPrint = TPrintInfo{};
    PrintOutLangId = 1;
    PrinterName.clear();
    SetPrinterSelectedCheck([] { return true; });
  }
  // An empty function takes the test's own check out again, so that it does not reach later tests.
  void TearDown() override { SetPrinterSelectedCheck({}); }
  test::TempRegistry registry_;
};
}  // namespace

TEST(PrintInfoMask, BitsInOrder) {
  // 0x85 is 128 + 4 + 1, that is bits 7, 2 and 0: valSet, leq and option.
  const TPrintInfo p = PrintInfoFromMask(0x85);
  EXPECT_TRUE(p.option && p.leq && p.valSet);
  EXPECT_FALSE(p.selected || p.leqK || p.peak || p.l120 || p.lFull);
  // Each bit is one field, in declaration order.
  for (int bit = 0; bit < 8; ++bit) {
    const TPrintInfo q = PrintInfoFromMask(1 << bit);
    const bool fields[8] = {q.option, q.selected, q.leq, q.leqK, q.peak, q.l120, q.lFull, q.valSet};
    for (int f = 0; f < 8; ++f) EXPECT_EQ(fields[f], f == bit) << bit;
    EXPECT_EQ(PrintInfoToMask(q), 1 << bit);
  }
  // Bits above the eighth are dropped, so 0x1FF comes back as 0xFF.
  EXPECT_EQ(PrintInfoToMask(PrintInfoFromMask(0x1FF)), 0xFF);
}

// A missing key leaves the globals alone, unlike a key that exists but lacks values, which resets
// them.
TEST_F(PrintVars, WithoutTheKeyTheGlobalsStay) {
  InfoPrint = PrintInfoFromMask(0xFF);
  PrintOutLangId = 2;
  EXPECT_EQ(ReadPrintSettings(), QStringLiteral("DefaultPrinter"));
  EXPECT_EQ(PrintInfoToMask(InfoPrint), 0xFF);
  EXPECT_EQ(PrintOutLangId, 2);
}

TEST_F(PrintVars, AbsentValuesReadAsNothingChosen) {
  {
    // The inner block closes the key before ReadPrintSettings() opens it.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kRegistryKey, true));
    reg.WriteInteger(QStringLiteral("GrafikPrint"), 0x85);
  }
  InfoPrint = EinzelPrint = PrintInfoFromMask(0xFF);
  PrintOutLangId = 2;
  EXPECT_EQ(ReadPrintSettings(), QStringLiteral("DefaultPrinter"));
  EXPECT_EQ(PrintOutLangId, 1);
  EXPECT_EQ(InfoPrint, TPrintInfo{});
  EXPECT_EQ(EinzelPrint, TPrintInfo{});
  EXPECT_EQ(PrintInfoToMask(GrafikPrint), 0x85);
  EXPECT_FALSE(CanPrint());  // "InfoPrint" absent
}

TEST_F(PrintVars, WrittenChoicesReadBackAndAllowPrinting) {
  InfoPrint = PrintInfoFromMask(0x81);
  GrafikPrint = PrintInfoFromMask(0x9C);
  EinzelPrint = PrintInfoFromMask(0xC0);
  PrintOutLangId = 2;
  EXPECT_TRUE(CanPrint());
  WritePrintSettings(QStringLiteral("Office Laser"));
  EXPECT_EQ(PrinterName, QStringLiteral("Office Laser"));

  // The globals are cleared so that the values compared below can only come from the stored
  // settings.
  InfoPrint = GrafikPrint = EinzelPrint = TPrintInfo{};
  PrintOutLangId = 1;
  registry_.Reload();  // read the file afresh
  EXPECT_EQ(ReadPrintSettings(), QStringLiteral("Office Laser"));
  EXPECT_EQ(PrintOutLangId, 2);
  EXPECT_EQ(PrintInfoToMask(InfoPrint), 0x81);
  EXPECT_EQ(PrintInfoToMask(GrafikPrint), 0x9C);
  EXPECT_EQ(PrintInfoToMask(EinzelPrint), 0xC0);
  EXPECT_TRUE(CanPrint());

  SetPrinterSelectedCheck([] { return false; });  // no printer selected in the system
  EXPECT_FALSE(CanPrint());
  SetPrinterSelectedCheck([] { return true; });
  // Only valSet is taken back. The other choices remain, as the last check shows, yet printing is
  // refused.
  ClearPrintValSet();  // program end
  EXPECT_FALSE(CanPrint());
  EXPECT_TRUE(InfoPrint.option && GrafikPrint.leq && EinzelPrint.lFull);
}

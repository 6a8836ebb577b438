// The command interface of the web pages against a host with fake wizards: which reply each
// command gets, which codes it posts and to whom, the status block's layout (the documented
// example and the wizard tails), and that a failure gives the reply of no text, never an empty one.
#include <gtest/gtest.h>

#include <QString>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/uWebCommands.h"

using namespace vx;

namespace {

struct Posted {
  char to;  // 'm' main window, 'k' calibration wizard, 'r' correction wizard
  int code;
  std::intptr_t arg;
  bool operator==(const Posted&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Posted& p) { return o << p.to << ':' << p.code << ',' << p.arg; }

class FakeHost : public IWebCommandHost {
 public:
  std::shared_ptr<TWebStatus> status = std::make_shared<TWebStatus>();
  std::vector<Posted> posted;
  int peakResets = 0;
  bool failStatus = false;

  std::shared_ptr<const TWebStatus> Status() const override {
    if (failStatus) throw std::runtime_error("no snapshot");
    return status;
  }
  void PostToMain(int code, std::intptr_t arg) override { posted.push_back({'m', code, arg}); }
  void PostToKal(int code, std::intptr_t arg) override { posted.push_back({'k', code, arg}); }
  void PostToKorr(int code, std::intptr_t arg) override { posted.push_back({'r', code, arg}); }
  void PeakReset() override { ++peakResets; }
};

void FillFields(TWebStatus& s) {
  for (int i = 0; i < 8; ++i) {
    s.feldWert[static_cast<std::size_t>(i)] = QStringLiteral("%1.5;dB(A)").arg(90 + i);
    s.feldLabel[static_cast<std::size_t>(i)] = QStringLiteral("LAeq %1").arg(i);
  }
}

std::shared_ptr<const TKalWebSnapshot> Kal(bool ipEnabled) {
  auto k = std::make_shared<TKalWebSnapshot>();
  k->ipEnabled = ipEnabled;
  return k;
}

TEST(WebCommands, ValueAndLabelRequestsReadTheFieldOfTheLastCharacter) {
  FakeHost h;
  FillFields(*h.status);
  const struct {
    const char* path;
    std::string reply;
  } cases[] = {
      {"/GETWERT3", "93.5;dB(A)"},
      {"/js/GETWERT3", "93.5;dB(A)"},
      {"/JS/getwert3", "93.5;dB(A)"},
      {"/GETWERT12", "92.5;dB(A)"},  // only the last character counts
      {"/GETWERT9", "Invalid Wert Request: 9"},
      {"/GETWERT8", "Invalid Wert Request: 8"},
      {"/GETWERT", "90.5;dB(A)"},  // no digit: field 0
      {"/GETWERTx", "90.5;dB(A)"},
      {"/GETLABEL7", "LAeq 7"},
      {"/js/getlabel0", "LAeq 0"},
      {"/GETLABEL9", "Invalid Label Request: 9"},
      {"/GETWERT3?t=12345", "93.5;dB(A)"},  // a query is no part of the command
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HandleWebCommand(c.path, h), c.reply) << c.path;
  }
  EXPECT_TRUE(h.posted.empty());
  // A field without text answers "---", never an empty reply.
  h.status->feldWert[4].clear();
  EXPECT_EQ(HandleWebCommand("/GETWERT4", h), "---");
}

TEST(WebCommands, EmptyAndUnknownCommandsAnswerNoTextAndPostNothing) {
  FakeHost h;
  FillFields(*h.status);
  h.status->statusMessung = 1;
  h.status->kal = Kal(true);
  h.status->korr = {true, true, true, QStringLiteral("x")};
  for (const char* path : {"/", "/js/", "", "/GETSTATUS2", "/js/GETSTATUSX", "/NOTHING", "/STATUS", "/../GETWERT1"})
    EXPECT_EQ(HandleWebCommand(path, h), "---") << path;
  EXPECT_TRUE(h.posted.empty());
  EXPECT_EQ(h.peakResets, 0);
}

TEST(WebCommands, EventNameComesInUtf8) {
  FakeHost h;
  h.status->veranstaltung = QStringLiteral("Bühne Süd");
  EXPECT_EQ(HandleWebCommand("/GETHEADER", h),
            "B\xC3\xBChne S\xC3\xBC"
            "d");
  h.status->veranstaltung.clear();
  EXPECT_EQ(HandleWebCommand("/js/getheader", h), "---");
}

// The test signal and the peak reset act only in the states the table gives, and are always
// answered "---".
TEST(WebCommands, TestSignalAndPeakResetFollowTheActivityState) {
  const struct {
    const char* path;
    int state;
    std::vector<Posted> posts;
    int peakResets;
  } cases[] = {
      {"/STARTPINK", 1, {{'m', 18, 1}, {'m', 45, 7}}, 0},
      {"/js/startpink", 1, {{'m', 18, 1}, {'m', 45, 7}}, 0},
      {"/STARTPINK", 4, {}, 0},
      {"/STARTPINK", 2, {}, 0},
      {"/STOPPINK", 4, {{'m', 18, 0}, {'m', 45, 7}}, 0},
      {"/STOPPINK", 1, {}, 0},
      {"/PEAKRESET", 1, {}, 1},
      {"/PEAKRESET", 4, {}, 1},
      {"/PEAKRESET", 2, {}, 0},
      {"/PEAKRESET", 0, {}, 0},
  };
  for (const auto& c : cases) {
    FakeHost h;
    h.status->statusMessung = c.state;
    EXPECT_EQ(HandleWebCommand(c.path, h), "---") << c.path << " in state " << c.state;
    EXPECT_EQ(h.posted, c.posts) << c.path << " in state " << c.state;
    EXPECT_EQ(h.peakResets, c.peakResets) << c.path << " in state " << c.state;
  }
}

// The wizards' buttons: each command's code, argument and target, with the wizard open and its
// remote control allowed, with the tick off, and with no wizard.
TEST(WebCommands, WizardButtonsPostTheirCodesOnlyUnderRemoteControl) {
  enum Setup { KalIp, KalNoTick, KorrIp, KorrNoTick, None };
  const struct {
    const char* path;
    Setup setup;
    std::vector<Posted> posts;
  } cases[] = {
      {"/KALNEXT", KalIp, {{'k', 267, 0}}},
      {"/js/kalnext", KalIp, {{'k', 267, 0}}},
      {"/KALCANCEL", KalIp, {{'k', 262, 0}}},
      {"/KALREPEAT", KalIp, {{'k', 263, 0}}},
      {"/KALNEXT", KalNoTick, {}},
      {"/KALNEXT", None, {}},
      {"/KALNEXT", KorrIp, {}},
      {"/KORNEXT", KorrIp, {{'r', 303, 1}}},
      {"/KORCANCEL", KorrIp, {{'r', 305, 0}}},
      {"/KORVPLUS", KorrIp, {{'r', 306, 1}}},
      {"/KORVMINUS", KorrIp, {{'r', 306, 0}}},
      {"/INOISEON", KorrIp, {{'r', 307, 1}}},
      {"/INOISEOFF", KorrIp, {{'r', 307, 0}}},
      {"/KORREPEAT", KorrIp, {{'r', 302, 0}}},
      {"/KORNEXT", KorrNoTick, {}},
      {"/KORREPEAT", KorrNoTick, {}},
      {"/KORNEXT", KalIp, {}},
      {"/INOISEON", None, {}},
  };
  for (const auto& c : cases) {
    FakeHost h;
    if (c.setup == KalIp || c.setup == KalNoTick) h.status->kal = Kal(c.setup == KalIp);
    if (c.setup == KorrIp || c.setup == KorrNoTick) h.status->korr = {true, c.setup == KorrIp, false, QString()};
    EXPECT_EQ(HandleWebCommand(c.path, h), "---") << c.path << " setup " << c.setup;
    EXPECT_EQ(h.posted, c.posts) << c.path << " setup " << c.setup;
  }
}

// The fixed volumes need only the open correction wizard; the free form needs its remote control
// and sends the 8th and 9th characters; a free form too short or not a number sends nothing.
TEST(WebCommands, VolumeCommands) {
  enum Setup { Closed, OpenNoTick, OpenIp };
  const struct {
    const char* path;
    Setup setup;
    std::vector<Posted> posts;
  } cases[] = {
      {"/ABSVOL30", OpenNoTick, {{'r', 19, -30}}},
      {"/ABSVOL30", OpenIp, {{'r', 19, -30}}},
      {"/js/absvol10", OpenNoTick, {{'r', 19, -10}}},
      {"/ABSVOL50", OpenNoTick, {{'r', 19, -50}}},
      {"/ABSVOL30", Closed, {}},
      {"/ABSVOL-15", OpenIp, {{'r', 306, 15}}},
      {"/ABSVOL-15", OpenNoTick, {}},
      {"/ABSVOL-15", Closed, {}},
      {"/ABSVOL-5", OpenIp, {{'r', 306, 5}}},
      {"/ABSVOL-", OpenIp, {}},
      {"/ABSVOL", OpenIp, {}},
      {"/ABSVOL-x5", OpenIp, {}},
      {"/ABSVOL-1x", OpenIp, {}},
      {"/ABSVOL60", OpenIp, {{'r', 306, 0}}},  // "ABSVOL6" then "0": the 8th character alone
  };
  for (const auto& c : cases) {
    FakeHost h;
    if (c.setup != Closed) h.status->korr = {true, c.setup == OpenIp, false, QString()};
    EXPECT_EQ(HandleWebCommand(c.path, h), "---") << c.path << " setup " << c.setup;
    EXPECT_EQ(h.posted, c.posts) << c.path << " setup " << c.setup;
  }
}

// The documented example: a running measurement (state 2).
TEST(WebCommands, StatusBlockLayoutOfTheExample) {
  FakeHost h;
  TWebStatus& s = *h.status;
  s.statusWert = {71, 4, 0, 9, 0, 0, 0, 0};
  s.statusMessung = 2;
  s.statusColor = {3, 1, 0, 0, 0, 0, 0, 0};
  s.statusLabel = {5, 5, 5, 5, 0, 0, 0, 0};
  s.numBlocks = 12;
  s.statusInfo = 7;
  // Tails of other states stay out.
  s.kalStatus = 4;
  s.kal = Kal(true);
  s.korr = {true, true, true, QStringLiteral("w")};
  const std::string expected = "55;71;4;0;9;0;0;0;0;2;3;1;0;0;0;0;0;0;5;5;5;5;0;0;0;0;12;7";
  EXPECT_EQ(HandleWebCommand("/GETSTATUS", h), expected);
  EXPECT_EQ(HandleWebCommand("/js/getstatus", h), expected);
  EXPECT_TRUE(h.posted.empty());
}

std::string Tail(const std::string& reply, int skipFields) {
  std::size_t p = 0;
  for (int i = 0; i < skipFields; ++i) p = reply.find(';', p) + 1;
  return reply.substr(p);
}

TEST(WebCommands, StatusBlockTailsOfTheWizards) {
  // Calibration wizard open (state 3): crest x 10 rounded to even, maximum truncated toward zero,
  // progress, microphone id, and the information text while the status is 4. The length counts
  // characters, not bytes.
  FakeHost h;
  TWebStatus& s = *h.status;
  s.statusMessung = 3;
  s.kalStatus = 4;
  auto k = std::make_shared<TKalWebSnapshot>();
  k->crest = 12.25;
  k->maxDb = -3.7;
  k->proz = 40;
  k->micId = 257;
  k->infoText = QStringLiteral("Prüfen");
  s.kal = k;
  std::string r = HandleWebCommand("/GETSTATUS", h);
  // 1 length + 8 + 1 + 8 + 8 + 1 fields before statusInfo.
  EXPECT_EQ(Tail(r, 27),
            "0;4;122;-3;40;257;Pr\xC3\xBC"
            "fen");
  const QString text = QString::fromStdString(r);
  const QString body = text.section(QLatin1Char(';'), 1);
  EXPECT_EQ(text.section(QLatin1Char(';'), 0, 0).toInt(), body.size());
  EXPECT_NE(static_cast<std::size_t>(body.size()), r.size() - r.find(';') - 1) << "bytes differ from characters";

  // Without the information text when the status is not 4; ties of the crest go to even.
  s.kalStatus = 2;
  k->crest = 0.25;  // 2.5 -> 2
  k->maxDb = 3.9;
  r = HandleWebCommand("/GETSTATUS", h);
  EXPECT_EQ(Tail(r, 27), "0;2;2;3;40;257");

  // No wizard, the calibration log present: its average rounded, the warning peak, the value
  // count and the verification difference x 100 rounded.
  s.kal.reset();
  s.kalStatus = 1;
  s.calLogPresent = true;
  s.calLogAverage = 93.5;
  s.warnPeak = 135;
  s.werteAnzahl = 8;
  s.offDif = -0.125;
  r = HandleWebCommand("/GETSTATUS", h);
  EXPECT_EQ(Tail(r, 27), "0;1;94;135;8;-12");
  // Neither wizard nor log: the status alone.
  s.calLogPresent = false;
  EXPECT_EQ(Tail(HandleWebCommand("/GETSTATUS", h), 27), "0;1");

  // Correction wizard with its web status (state 5).
  s.statusMessung = 5;
  s.korr = {true, false, true, QStringLiteral("3;1;-2.5")};
  EXPECT_EQ(Tail(HandleWebCommand("/GETSTATUS", h), 27), "0;3;1;-2.5");
  s.korr.useIp = false;
  EXPECT_EQ(Tail(HandleWebCommand("/GETSTATUS", h), 27), "0");
}

TEST(WebCommands, FailuresGiveTheReplyOfNoText) {
  FakeHost h;
  h.failStatus = true;
  EXPECT_EQ(HandleWebCommand("/GETSTATUS", h), "---");
  h.failStatus = false;
  // A value the block cannot convert.
  h.status->statusMessung = 3;
  auto k = std::make_shared<TKalWebSnapshot>();
  k->maxDb = std::numeric_limits<double>::quiet_NaN();
  h.status->kal = k;
  EXPECT_EQ(HandleWebCommand("/GETSTATUS", h), "---");
  k->maxDb = -std::numeric_limits<double>::infinity();
  EXPECT_EQ(HandleWebCommand("/GETSTATUS", h), "---");
  // Bytes that are no UTF-8 are a command like any other.
  EXPECT_EQ(HandleWebCommand(std::string("/\xFF\xFEGETWERT1"), h), "---");
  EXPECT_TRUE(h.posted.empty());
}

}  // namespace

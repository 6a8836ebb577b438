// The logic of the measurement-definition editor: what its controls show of the user's own
// definition, and how each change reaches the preset handler at once.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/uMainStrings.h"
#include "settings/uOptionenMessung.h"

using namespace vx;
using M = TOptionenMessungModel;

namespace {

constexpr TDateTime kEditTime = 46000.5;

class EditorModel : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUiLanguage(kLangEnglish);
    ASSERT_TRUE(dir_.isValid());
    QDir(dir_.path()).mkpath(QStringLiteral("VX_PRESETS"));
    handler_ = std::make_unique<TVXPresetHandler>(dir_.filePath(QStringLiteral("Presets")),
                                                  dir_.filePath(QStringLiteral("VX_PRESETS")));
    user_ = DinPreset();
    user_.InfoD = user_.InfoE = user_.vor = QStringLiteral("User preset: ");
    user_.isUser = true;
    handler_->SetPreset(kPresetUser, user_);
  }
  // The editor over the user definition p.
  std::unique_ptr<M> Open(const TVXPreset& p) {
    handler_->SetPreset(kPresetUser, p);
    return std::make_unique<M>(*handler_, [] { return kEditTime; });
  }
  TVXPreset Stored() const { return handler_->GetPreset(kPresetUser); }
  QString ItemText(const M& m, M::TList l) const { return m.Items(l)[m.ItemIndex(l)].text; }

  QTemporaryDir dir_;
  std::unique_ptr<TVXPresetHandler> handler_;
  TVXPreset user_;
};

}  // namespace

// The Leq period: an old list index is translated, shown and stored; a period the list lacks
// gets its own item and stays; a value that is no period shows (and stores) "30 Minutes, Moving".
TEST_F(EditorModel, LeqPeriodIsShownAndStoredAsShown) {
  struct Case {
    std::int32_t stored;
    std::int32_t shown;
    const char* text;
  };
  const Case cases[] = {
      {0, 1800, "30 Minutes, Fixed"},
      {1, 3600, "60 Minutes, Fixed"},
      {2, -60, "1 Minute, Moving"},
      {3, -300, "5 Minutes, Moving"},
      {4, -600, "10 Minutes, Moving"},
      {5, -1800, "30 Minutes, Moving"},
      {-2, -2, "LEQ of the whole measurement"},
      {6, -3600, "60 Minutes, Moving"},
      {-30, -3600, "60 Minutes, Moving"},
      {1200, 1200, "20 Minutes, Fixed"},
      {-45, -45, "45 Seconds, Moving"},
      {7200, 7200, "120 Minutes, Fixed"},
      {100000, -1800, "30 Minutes, Moving"},
      {INT32_MIN, -1800, "30 Minutes, Moving"},
  };
  for (const Case& c : cases) {
    TVXPreset p = user_;
    p.messungen[0].Dauer = c.stored;
    auto m = Open(p);
    EXPECT_EQ(m->GetLeqTime(), c.shown) << c.stored;
    EXPECT_EQ(ItemText(*m, M::cbLEQTime), QString::fromUtf8(c.text)) << c.stored;
    EXPECT_EQ(Stored().messungen[0].Dauer, c.shown) << c.stored;
    // only a period the list lacks adds an item
    const bool own = c.stored == 1200 || c.stored == -45;
    EXPECT_EQ(m->Items(M::cbLEQTime).size(), own ? 16u : 15u) << c.stored;
    // a stored value that needed no change is not touched
    EXPECT_EQ(Stored().lastModDate == kEditTime, c.stored != c.shown) << c.stored;
  }
  // SetLeqTime itself only selects; a later value drops the item made for an earlier one.
  TVXPreset p = user_;
  p.messungen[0].Dauer = 1200;
  auto m = Open(p);
  m->SetLeqTime(3);
  EXPECT_EQ(m->GetLeqTime(), -300);
  EXPECT_EQ(m->Items(M::cbLEQTime).size(), 15u);
  EXPECT_EQ(Stored().messungen[0].Dauer, 1200);
  m->SetLeqTime(31);
  EXPECT_EQ(m->ItemIndex(M::cbLEQTime), 15);
  EXPECT_EQ(ItemText(*m, M::cbLEQTime), QStringLiteral("31 Seconds, Fixed"));
}

// The time weighting: each item stores its length; an unknown length shows and stores impulse.
TEST_F(EditorModel, TimeWeightingItems) {
  auto m = Open(user_);
  EXPECT_EQ(ItemText(*m, M::cbMittelung), GetUiText(395));  // a copy of the built-in one: peak
  const std::int32_t lengths[] = {2, 1680, 6000, 48000};
  for (int i = 3; i >= 0; --i) {
    m->SelectItem(M::cbMittelung, i);
    EXPECT_EQ(Stored().messungen[2].Dauer, lengths[i]);
    EXPECT_EQ(Stored().lastModDate, kEditTime);
  }
  TVXPreset odd = user_;
  odd.messungen[2].Dauer = 1000;
  m = Open(odd);
  EXPECT_EQ(ItemText(*m, M::cbMittelung), GetUiText(396));
  EXPECT_EQ(Stored().messungen[2].Dauer, 1680);
}

// The spin rule keeps every warning level at least 1 dB below its limit, also at the ends of
// the range, where the edited value moves; the fields hold the whole numbers.
TEST_F(EditorModel, WarningStaysBelowLimit) {
  struct Case {
    M::TSpin spin;
    int warn, limit;  // before
    int set;
    int wantWarn, wantLimit;
  };
  const Case cases[] = {
      {M::seAGelb, 95, 99, 105, 105, 106}, {M::seARot, 95, 99, 90, 89, 90},       {M::seAGelb, 95, 170, 170, 169, 170},
      {M::seARot, 30, 99, 30, 30, 31},     {M::seCGelb, 130, 135, 140, 140, 141}, {M::seCrot, 130, 135, 120, 119, 120},
      {M::seKGelb, 95, 99, 99, 99, 100},   {M::seKRot, 95, 99, 200, 95, 170},     {M::seAGelb, 95, 99, 20, 30, 99},
  };
  for (const Case& c : cases) {
    TVXPreset p = user_;
    p.linkLeqK = false;
    const int entry = c.spin == M::seAGelb || c.spin == M::seARot   ? 0
                      : c.spin == M::seKGelb || c.spin == M::seKRot ? 1
                                                                    : 2;
    p.messungen[entry].Gelb = c.warn;
    p.messungen[entry].Rot = c.limit;
    auto m = Open(p);
    m->SetSpin(c.spin, c.set);
    const TPresetMessung e = Stored().messungen[entry];
    EXPECT_EQ(e.Gelb, c.wantWarn) << c.spin << " " << c.set;
    EXPECT_EQ(e.Rot, c.wantLimit) << c.spin << " " << c.set;
    const bool warnSpin = c.spin == M::seAGelb || c.spin == M::seKGelb || c.spin == M::seCGelb;
    const M::TSpin other = M::TSpin(warnSpin ? c.spin + 1 : c.spin - 1);
    EXPECT_EQ(m->SpinValue(warnSpin ? c.spin : other), c.wantWarn);
    EXPECT_EQ(m->SpinValue(warnSpin ? other : c.spin), c.wantLimit);
  }
}

// Linking copies the Leq's weighting, warning level and limit into the short-term Leq and
// disables its controls; the Leq's later changes follow.
TEST_F(EditorModel, LinkCopiesAndDisables) {
  TVXPreset p = user_;
  p.linkLeqK = false;
  p.messungen[0] = {1, 2, 1800, 90, 100, 2};
  p.messungen[1] = {1, 1, 10, 95, 99, 1};
  auto m = Open(p);
  EXPECT_TRUE(m->ShortTermEnabled());
  m->ClickCheck(M::CheckLinkLeq);
  EXPECT_FALSE(m->ShortTermEnabled());
  EXPECT_TRUE(m->Check(M::CheckLinkLeq).GetIsSelected());
  TPresetMessung k = Stored().messungen[1];
  EXPECT_EQ(k.Filter, 2);
  EXPECT_EQ(k.Gelb, 90);
  EXPECT_EQ(k.Rot, 100);
  EXPECT_EQ(m->SpinValue(M::seKRot), 100);
  m->SetSpin(M::seARot, 110);
  m->SelectItem(M::cbLEQFilter, 2);  // Z
  m->SetSpin(M::seKGelb, 50);        // disabled: nothing
  m->SelectItem(M::cbLeqKFilter, 0);
  k = Stored().messungen[1];
  EXPECT_EQ(k.Rot, 110);
  EXPECT_EQ(k.Gelb, 90);
  EXPECT_EQ(k.Filter, 4);
  EXPECT_EQ(m->ItemIndex(M::cbLeqKFilter), 2);
  EXPECT_EQ(k.Dauer, 10);  // the period is the short-term Leq's own
}

// The monitoring rule keeps the Leq monitored when nothing else is; the two boxes of an entry
// exclude each other; the verification after the measurement disables "End directly".
TEST_F(EditorModel, CheckBoxRules) {
  auto m = Open(user_);  // entries 1 and 3 monitored, 2 for information
  m->ClickCheck(M::CheckUeLeq);
  EXPECT_EQ(Stored().messungen[0].Status, 0);
  m->ClickCheck(M::CheckUePeak);  // the last monitored one: the Leq is monitored again
  EXPECT_EQ(Stored().messungen[0].Status, 2);
  EXPECT_EQ(Stored().messungen[2].Status, 0);
  EXPECT_TRUE(m->Check(M::CheckUeLeq).GetIsSelected());
  m->ClickCheck(M::CheckPLeq);  // information only: monitored cleared, then the rule again
  EXPECT_EQ(Stored().messungen[0].Status, 2);
  m->ClickCheck(M::CheckUeLeqK);
  m->ClickCheck(M::CheckPLeq);
  EXPECT_EQ(Stored().messungen[0].Status, 1);
  EXPECT_EQ(Stored().messungen[1].Status, 2);
  EXPECT_TRUE(m->Check(M::CheckPLeq).GetIsSelected());
  EXPECT_FALSE(m->Check(M::CheckUeLeq).GetIsSelected());
  EXPECT_FALSE(m->Check(M::CheckPLeqK).GetIsSelected());

  TVXPreset p = user_;
  p.offCheck = false;
  p.endDirect = true;
  m = Open(p);
  EXPECT_TRUE(m->Check(M::CheckAutoEnd).GetIsEnabled());
  EXPECT_TRUE(m->Check(M::CheckAutoEnd).GetIsSelected());
  m->ClickCheck(M::CheckKalEnde);
  EXPECT_TRUE(Stored().offCheck);
  EXPECT_FALSE(Stored().endDirect);
  EXPECT_FALSE(m->Check(M::CheckAutoEnd).GetIsEnabled());
  m->ClickCheck(M::CheckAutoEnd);
  EXPECT_FALSE(Stored().endDirect);
  m->ClickCheck(M::CheckUsePreV);
  EXPECT_EQ(Stored().leqColorMode, 2);
  m->ClickCheck(M::CheckKalStart);
  m->ClickCheck(M::CheckMaxHeadroom);
  EXPECT_FALSE(m->IsKalStart());
  EXPECT_FALSE(m->IsMaxHeadroom());
  EXPECT_TRUE(m->IsKalEnde());
}

// A definition the controls cannot show as it stands is stored as shown when the editor opens,
// so that OK without edits keeps exactly what the user saw; one they can show is not touched.
TEST_F(EditorModel, OpeningStoresWhatIsShown) {
  auto m = Open(user_);
  EXPECT_EQ(Stored(), user_);
  TVXPreset odd = user_;
  odd.linkLeqK = false;
  odd.messungen[0] = {1, 7, 3, 94.5, 94.5, 0};
  odd.messungen[1] = {1, 3, 7, 300.0, 20.0, 5};
  odd.messungen[2] = {2, 9, 1000, 135.0, 135.0, 1};
  odd.naKoS = 5;
  odd.offCheck = true;
  odd.endDirect = true;
  m = Open(odd);
  const TVXPreset s = Stored();
  EXPECT_EQ(s.messungen[0], (TPresetMessung{1, 1, -300, 93, 94, 2}));
  EXPECT_EQ(s.messungen[1], (TPresetMessung{1, 1, 10, 30, 31, 0}));
  EXPECT_EQ(s.messungen[2], (TPresetMessung{2, 2, 1680, 134, 135, 1}));
  EXPECT_EQ(s.naKoS, 0);
  EXPECT_FALSE(s.endDirect);
  EXPECT_EQ(s.lastModDate, kEditTime);
  EXPECT_EQ(s, m->Preset());
  EXPECT_EQ(m->SpinValue(M::seAGelb), 93);
  EXPECT_EQ(m->ItemIndex(M::cbNKS), 0);
  // the description edit sets all three texts
  m->SetInfoText(QStringLiteral("Hall A"));
  EXPECT_EQ(Stored().vor, QStringLiteral("Hall A"));
  EXPECT_EQ(Stored().InfoD, QStringLiteral("Hall A"));
  EXPECT_EQ(Stored().InfoE, QStringLiteral("Hall A"));
}

// The suggested file name never names a folder or a reserved character.
TEST(EditorFileName, SuggestedNameIsOneFile) {
  const std::pair<const char*, const char*> cases[] = {
      {"LAeq 99/135", "LAeq 99_135"},
      {"Hall A: \"main\" <stage>|*?\\", "Hall A_ _main_ _stage_____"},
      {"..", "_."},
      {"", "_"},
      {"Bühne 1", "Bühne 1"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(M::SafeFileName(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST_F(EditorModel, SaveWritesTheFileAndReportsAFailure) {
  TVXPreset p = user_;
  p.vor = QStringLiteral("A description longer than thirty/characters");
  auto m = Open(p);
  EXPECT_EQ(m->SuggestedFileName(), QStringLiteral("A description longer than thir.vup"));
  const QString file = QDir(m->PresetDir()).filePath(m->SuggestedFileName());
  QString error;
  ASSERT_TRUE(m->Save(file, &error)) << error.toStdString();
  EXPECT_TRUE(QFile::exists(file));
  EXPECT_EQ(Stored().fn, QStringLiteral("A description longer than thir.vup"));
  ASSERT_EQ(handler_->GetPresetCount(), 1);
  EXPECT_EQ(handler_->GetPreset(0).messungen, p.messungen);
  EXPECT_FALSE(m->Save(dir_.filePath(QStringLiteral("missing/x.vup")), &error));
  EXPECT_FALSE(error.isEmpty());
  // Loading the file again fills the editor from it.
  m->SetSpin(M::seARot, 120);
  EXPECT_EQ(m->Load(file), TVXPresetHandler::TLoadResult::Loaded);
  EXPECT_EQ(m->SpinValue(M::seARot), 99);
}

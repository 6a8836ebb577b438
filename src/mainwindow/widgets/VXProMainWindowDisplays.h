#pragma once
// The main window's live displays (TWindowDisplays), shared by the VXProMainWindow*.cpp files.
#include <cstdint>

#include "common/uMainStrings.h"
#include "common/widgets/uControlStyle.h"
#include "mainwindow/uMainDisplays.h"
#include "mainwindow/widgets/VXProMainWindow.h"

namespace vx {

// The live displays with what only the window has: its palette and captions, and the picker
// that the value fields open.
class TWindowDisplays : public TMainDisplays {
 public:
  TWindowDisplays(TVXProMasterWindow& w, TVXProMaster& m) : TMainDisplays(m), w_(w) {}
  void SetDisplayColors(std::int32_t layout, bool forceIt) override {
    if (!forceIt && layout == DisplayLayout) return;
    TMainDisplays::SetDisplayColors(layout, true);
    w_.ApplyPalette();
    // the windows beside the main window (the protocol viewer) follow the scheme as well
    TellSchemeChanged();
  }
  void RefreshCaptions(std::int32_t lang) override {
    if (lang != kLangGerman && lang != kLangEnglish) return;
    TMainDisplays::RefreshCaptions(lang);
    w_.ApplyPalette();
    w_.SetGuiCaptions();
  }
  void DisplayChosen(std::int32_t arg) override {
    TMainDisplays::DisplayChosen(arg);
    w_.ClosePicker();
  }
  void ApplyDpiScale(int pixelsPerInch) override { w_.ApplyDpiScale(pixelsPerInch); }
  // The event list's menu follows the events and the measurement information.
  void EventListChanged() override {
    TMainDisplays::EventListChanged();
    w_.EventMenuPopup();
  }
  void SummaryChanged() override {
    TMainDisplays::SummaryChanged();
    w_.EventMenuPopup();
  }
  void BlockTableChanged(bool reset) override {
    TMainDisplays::BlockTableChanged(reset);
    w_.EventMenuPopup();
  }

 private:
  TVXProMasterWindow& w_;
};

}  // namespace vx

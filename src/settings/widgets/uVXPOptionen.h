#pragma once
// TvxpOptionen: the modal options dialog. It paints a TvxpOptionenLogic on nine pages with
// owner-drawn tabs and hands the model every click; the DMX page is a TvxpOptionenDmxPage over
// the model's DMX part. Apply (button or Enter) ends it with Accepted, Cancel (button, Escape or
// closing) with Rejected. The dialog keeps no values of its own.
#include <QDialog>

#include "settings/uVXPOptionen.h"

namespace vx {

class TvxpOptionen : public QDialog {
 public:
  TvxpOptionen(TvxpOptionenLogic& logic, QWidget* owner = nullptr);
  // Lays every page out for the display scale (pixels per inch / 96).
  void ApplyScale(double sf);
  // Shows the model's state in every control (after the Set operations).
  void Refresh();
  TvxpOptionenLogic& Logic() { return logic_; }

 private:
  TvxpOptionenLogic& logic_;
};

}  // namespace vx

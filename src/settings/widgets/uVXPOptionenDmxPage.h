#pragma once
// The DMX page of the options dialog: the scene buttons, the use and control check boxes, the
// Art-Net address fields with their context menus, the node list with Copy and the trademark
// line. It paints a TvxpOptionenDmx and hands it every click and edit; the model acts on the live
// DMX data at once.
#include <QWidget>

#include "settings/uVXPOptionenDmx.h"

namespace vx {

class TvxpOptionenDmxPage : public QWidget {
 public:
  // model null: the page is shown disabled (no DMX data).
  TvxpOptionenDmxPage(TvxpOptionenDmx* model, QWidget* parent = nullptr);
  void ApplyScale(double sf);
  void Refresh();
};

}  // namespace vx

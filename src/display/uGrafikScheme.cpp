// The scheme colours the screen drawing of the level graph uses.
#include "common/uVxDrawCommon.h"
#include "display/uGrafik.h"

namespace vx {

TGraphSchemeColors CurrentGraphSchemeColors() {
  TGraphSchemeColors c;
  c.background = Col32Background;
  c.panel = Col32Panel;
  c.frame = Col32Frame;
  c.outline = DisplayLayout == 1;
  c.text = ColText;
  c.leqLine = DisplayLayout == 1 ? kLeqZoneColor : kLeqLineLightColor;
  return c;
}

}  // namespace vx

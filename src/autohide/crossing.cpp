#include "autohide/crossing.h"

namespace sornel::autohide {

CrossingState after_crossing(CrossingState state, const Crossing& crossing) {
  if (crossing.detail == CrossingDetail::Inferior) return state;
  switch (crossing.mode) {
    case CrossingMode::Grab:
    case CrossingMode::Ungrab:
    case CrossingMode::ToolkitGrab:
    case CrossingMode::ToolkitUngrab:
    case CrossingMode::StateChanged:
      return state;
    case CrossingMode::Normal:
    case CrossingMode::TouchBegin:
    case CrossingMode::TouchEnd:
    case CrossingMode::DeviceSwitch:
      break;
  }
  return crossing.type == CrossingType::Enter;
}

bool pointer_inside(PointerSource source, CrossingState crossings, bool global_inside) {
  switch (source) {
    case PointerSource::Global:
      return global_inside;
    case PointerSource::Crossings:
      // Before the first crossing the pointer has not been seen over the window.
      return crossings.value_or(false);
    case PointerSource::FreezingGlobal:
      // A frozen position keeps the last place the pointer had over our
      // windows, inside ours after a leave onto another client: a leave wins.
      // An enter is confirmed by the position, which is live again over ours.
      return global_inside && crossings.value_or(true);
  }
  return global_inside;
}

}  // namespace sornel::autohide

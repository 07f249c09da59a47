/*
 * Gives the whole program one shared set of hook points, built on first use.
 */
#include "shell/hook_points.h"

namespace sornel::shell {

HookPoints& hook_points() {
  static HookPoints points;
  return points;
}

}  // namespace sornel::shell

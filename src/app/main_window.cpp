#include "app/main_window.h"

namespace sornel::app {

shell::WindowOptions main_window_definition() {
  shell::WindowOptions o;
  o.label = "main";
  o.page = "index.html";
  o.title = "Sornel";
  o.width = 900;
  o.height = 40;
  o.min_width = 160;
  o.min_height = 9;
  o.decorations = false;
  o.transparent = true;
  o.always_on_top = false;
  o.skip_taskbar = false;
  // Not resizable by the system; the page resizes the window itself.
  o.resizable = false;
  o.center = true;
  o.focus = true;
  o.visible = true;
  return o;
}

}  // namespace sornel::app

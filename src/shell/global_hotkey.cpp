/*
 * Registers one system-wide key combination by grabbing it on the X root window. A GDK filter on
 * that window then watches key events and calls on_press once per physical press. The members
 * keycode_, modifiers_ and num_lock_ are shared by set, release and filter. set always releases
 * the previous grab first, and a keycode_ of 0 means nothing is grabbed. The filter is installed
 * on the first successful set and removed only in the destructor. Without an X11 display, any
 * non-empty key text fails.
 */
#include "shell/global_hotkey.h"

#include <array>

#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#endif

namespace sornel::shell {

namespace {

// This is the failure text for every case where no X11 display is available to grab keys on.
constexpr const char* kNoGlobalKeys =
    "此桌面不允许程序注册全局快捷键：请在系统的键盘设置里把命令 sornel --toggle 绑定到一个快捷键。";

#ifdef GDK_WINDOWING_X11
Display* x_display() {
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr && GDK_IS_X11_DISPLAY(display) ? GDK_DISPLAY_XDISPLAY(display) : nullptr;
}

// The modifier bit that Num Lock sets on this keyboard (usually Mod2).
unsigned num_lock_mask(Display* display) {
  const KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
  XModifierKeymap* map = XGetModifierMapping(display);
  unsigned mask = 0;
  if (map != nullptr && num_lock != 0) {
    // All 8 modifier rows are scanned, and the mask comes from the last row holding the Num Lock
    // keycode. When the keyboard has no Num Lock key the mask stays 0, and the four lock variants
    // then repeat pairwise.
    for (int modifier = 0; modifier < 8; ++modifier) {
      for (int k = 0; k < map->max_keypermod; ++k) {
        if (map->modifiermap[modifier * map->max_keypermod + k] == num_lock) mask = 1u << modifier;
      }
    }
  }
  if (map != nullptr) XFreeModifiermap(map);
  return mask;
}

// Every combination of the lock modifiers, so the key works with Caps Lock
// or Num Lock on.
std::array<unsigned, 4> lock_variants(unsigned num_lock) {
  return {0u, static_cast<unsigned>(LockMask), num_lock, num_lock | LockMask};
}
#endif

}  // namespace

GlobalHotkey::GlobalHotkey(std::function<void()> on_press) : on_press_(std::move(on_press)) {}

GlobalHotkey::~GlobalHotkey() {
  release();
#ifdef GDK_WINDOWING_X11
  if (filtering_) gdk_window_remove_filter(gdk_get_default_root_window(), filter, this);
#endif
}

void GlobalHotkey::release() {
#ifdef GDK_WINDOWING_X11
  Display* display = x_display();
  // A keycode_ of 0 means nothing is grabbed. Ungrab errors are trapped and ignored, so releasing
  // a grab that partly failed is harmless.
  if (display == nullptr || keycode_ == 0) return;
  GdkDisplay* gdk = gdk_display_get_default();
  gdk_x11_display_error_trap_push(gdk);
  for (unsigned lock : lock_variants(num_lock_)) {
    XUngrabKey(display, static_cast<int>(keycode_), modifiers_ | lock, DefaultRootWindow(display));
  }
  gdk_x11_display_error_trap_pop_ignored(gdk);
  keycode_ = 0;
#endif
}

Result<std::string> GlobalHotkey::set(const std::string& text) {
  release();
  // An empty text only clears the key and succeeds with an empty string.
  if (text.empty()) return std::string();
  auto hotkey = parse_hotkey(text);
  if (!hotkey) return fail(hotkey.error());
#ifdef GDK_WINDOWING_X11
  Display* display = x_display();
  if (display == nullptr) return fail(kNoGlobalKeys);
  const KeySym keysym = XStringToKeysym(hotkey->keysym.c_str());
  const KeyCode keycode = keysym != NoSymbol ? XKeysymToKeycode(display, keysym) : 0;
  if (keycode == 0) return fail("此键盘上没有这个键：" + hotkey->text);
  unsigned modifiers = 0;
  if (hotkey->ctrl) modifiers |= ControlMask;
  if (hotkey->alt) modifiers |= Mod1Mask;
  if (hotkey->shift) modifiers |= ShiftMask;
  // Alt maps to Mod1 and Super to Mod4.
  if (hotkey->super) modifiers |= Mod4Mask;
  const unsigned num_lock = num_lock_mask(display);

  GdkDisplay* gdk = gdk_display_get_default();
  gdk_x11_display_error_trap_push(gdk);
  for (unsigned lock : lock_variants(num_lock)) {
    XGrabKey(display, keycode, modifiers | lock, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
  }
  // Grab errors arrive asynchronously, so XSync forces them in before the trap is popped and
  // checked.
  XSync(display, False);
  if (gdk_x11_display_error_trap_pop(gdk) != 0) {
    // Another program holds the combination (BadAccess): let go of what we got.
    keycode_ = keycode;
    modifiers_ = modifiers;
    num_lock_ = num_lock;
    release();
    return fail("无法注册老板键：" + hotkey->text + " 已被其他程序占用，请换一个组合键。");
  }
  keycode_ = keycode;
  modifiers_ = modifiers;
  num_lock_ = num_lock;
  held_ = false;
  if (!filtering_) {
    gdk_window_add_filter(gdk_get_default_root_window(), filter, this);
    filtering_ = true;
  }
  // On success the returned value is the parsed hotkey's own text.
  return hotkey->text;
#else
  return fail(kNoGlobalKeys);
#endif
}

GdkFilterReturn GlobalHotkey::filter(GdkXEvent* xevent, GdkEvent*, gpointer self) {
#ifdef GDK_WINDOWING_X11
  auto* hotkey = static_cast<GlobalHotkey*>(self);
  const auto* event = static_cast<XEvent*>(xevent);
  if (hotkey->keycode_ == 0 || (event->type != KeyPress && event->type != KeyRelease)) return GDK_FILTER_CONTINUE;
  if (event->xkey.keycode != hotkey->keycode_) return GDK_FILTER_CONTINUE;
  // The key comes up last, often after its modifiers: any release ends it.
  if (event->type == KeyRelease) {
    hotkey->held_ = false;
    return GDK_FILTER_CONTINUE;
  }
  const unsigned locks = hotkey->num_lock_ | LockMask;
  // Lock bits are ignored, and the 0xff mask drops pointer-button and group bits. For example,
  // Ctrl with Num Lock on Mod2 gives state 4|16 = 20, which is masked to 4 and matches a
  // modifiers_ of ControlMask.
  if ((event->xkey.state & ~locks & 0xffu) != hotkey->modifiers_) return GDK_FILTER_CONTINUE;
  // A held key repeats its press (GDK asks for repeats without releases):
  // one toggle per press.
  const bool repeat = hotkey->held_;
  hotkey->held_ = true;
  if (!repeat && hotkey->on_press_) hotkey->on_press_();
  // The matched press is consumed so no window also receives it; releases continue on.
  return GDK_FILTER_REMOVE;
#else
  return GDK_FILTER_CONTINUE;
#endif
}

}  // namespace sornel::shell

// The Qt side of the window layer: the one Qt application object of the
// process, created on first need. With no display (neither DISPLAY nor
// WAYLAND_DISPLAY set) Qt's offscreen platform is chosen, so programs and
// tests run headless without any set-up.
#pragma once

namespace platform::ui::qt {

// Creates the Qt application object when there is none yet. Answers false
// when Qt could not start.
bool EnsureGuiApplication();
// True when windows are drawn on no real screen (the offscreen platform).
bool IsHeadless();

}  // namespace platform::ui::qt

#include "platform/ui/testing/WindowLook.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "platform/ui/qt/surfaces.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/ui/testing/WindowPixels.h"
#include "platform/ui/window.h"

namespace platform::ui::testing {

namespace {

// A glyph edge less than a pixel past its box is antialiasing, not a cut a
// person sees.
constexpr float kSlack = 1.0f;
// Controls that share no more than this in either direction only touch (the
// soft edges of two pictures side by side).
constexpr float kTouch = 1.0f;

// The window classes' frames that hold other controls.
constexpr LONG_PTR kGroupBoxStyle = 0x7;      // a button of the group-box kind
constexpr LONG_PTR kEtchedFrameStyle = 0x12;  // a static of the etched-frame kind

std::string Utf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string Span(const DrawnRect& r) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "x %.1f..%.1f y %.1f..%.1f", r.left, r.right, r.top, r.bottom);
  return buffer;
}

std::string Describe(const DrawnText& t) {
  char size[32];
  std::snprintf(size, sizeof size, " %gpx%s", t.pixelSize, t.bold ? " bold" : "");
  return "\"" + Utf8(t.text) + "\" (" + Utf8(t.face) + size + ", " + t.path + ")";
}

std::string Describe(const DrawnControl& c) { return c.name + " at " + Span(c.box); }

bool Encloses(const DrawnRect& outer, const DrawnRect& inner) {
  return inner.left >= outer.left - kTouch && inner.right <= outer.right + kTouch && inner.top >= outer.top - kTouch &&
         inner.bottom <= outer.bottom + kTouch;
}

std::string ClassOf(HWND hwnd) {
  char16_t buffer[128];
  int n = GetClassNameW(hwnd, reinterpret_cast<LPWSTR>(buffer), 128);
  return Utf8(std::u16string(buffer, n > 0 ? n : 0));
}

void AddWindowControls(HWND top, HWND hwnd, std::vector<DrawnControl>& controls) {
  // The toolkit's controls of this window, moved into the top-level
  // window's client coordinates.
  POINT origin{0, 0};
  if (hwnd != top) {
    ClientToScreen(hwnd, &origin);
    ScreenToClient(top, &origin);
  }
  std::vector<DrawnControl> listed;
  ListToolkitControls(hwnd, listed);
  for (DrawnControl& c : listed) {
    c.box.left += origin.x;
    c.box.right += origin.x;
    c.box.top += origin.y;
    c.box.bottom += origin.y;
    if (!c.parent && hwnd != top) c.parent = hwnd;
    controls.push_back(std::move(c));
  }
  for (HWND child : platform::ui::ChildWindowsOf(hwnd)) {
    if (!IsWindowVisible(child)) continue;
    RECT r{};
    GetWindowRect(child, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(top, &a);
    ScreenToClient(top, &b);
    DrawnControl c;
    c.id = child;
    c.parent = hwnd == top ? nullptr : hwnd;
    c.box = DrawnRect{static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(b.x),
                      static_cast<float>(b.y)};
    c.name = ClassOf(child);
    const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
    const bool group = (c.name == "Button" && (style & 0xF) == kGroupBoxStyle) ||
                       (c.name == "Static" && (style & 0x1F) == kEtchedFrameStyle);
    c.container = group || !platform::ui::ChildWindowsOf(child).empty();
    controls.push_back(std::move(c));
    AddWindowControls(top, child, controls);
  }
}

void InvalidateAll(HWND hwnd) {
  RedrawToolkitContent(hwnd);
  InvalidateRect(hwnd, nullptr, TRUE);
  for (HWND child : platform::ui::ChildWindowsOf(hwnd))
    if (IsWindowVisible(child)) InvalidateAll(child);
}

}  // namespace

std::vector<std::string> WindowLook::TextFaults(const std::vector<DrawnText>& texts) {
  std::vector<std::string> faults;
  std::set<std::string> seen;
  auto add = [&](const std::string& fault) {
    if (seen.insert(fault).second) faults.push_back(fault);
  };
  for (const DrawnText& t : texts) {
    // A paint of another part of the window (its clip apart from the text)
    // shows none of it.
    const bool shown = std::fmin(t.laidOut.right, t.clip.right) > std::fmax(t.laidOut.left, t.clip.left) &&
                       std::fmin(t.laidOut.bottom, t.clip.bottom) > std::fmax(t.laidOut.top, t.clip.top);
    if (!shown) continue;
    if (IsUnresolvedStringKey(t.text)) add("raw string key " + Describe(t) + ": its table has no entry");
    const DrawnRect& in = t.visible;
    const DrawnRect& laid = t.laidOut;
    const bool wide = laid.left < in.left - kSlack || laid.right > in.right + kSlack;
    const bool tall = laid.top < in.top - kSlack || laid.bottom > in.bottom + kSlack;
    if (wide || tall)
      add(std::string(wide ? "too wide" : "too tall") + ": " + Describe(t) + " lays out over " + Span(laid) +
          " but its box shows " + Span(in) + (t.boxBounded ? "" : " (the clip of its surface)"));
  }
  return faults;
}

std::vector<std::string> WindowLook::ControlFaults(const std::vector<DrawnControl>& controls,
                                                   const std::vector<AllowedOverlap>& allowed) {
  auto isAllowed = [&](const DrawnControl& a, const DrawnControl& b) {
    for (const AllowedOverlap& o : allowed)
      if ((a.name == o.first && (o.second == "*" || b.name == o.second)) ||
          (b.name == o.first && (o.second == "*" || a.name == o.second)))
        return true;
    return false;
  };
  std::map<const void*, const void*> parentOf;
  for (const DrawnControl& c : controls) parentOf[c.id] = c.parent;
  auto descends = [&](const void* child, const void* ancestor) {
    for (const void* p = child; p;) {
      auto it = parentOf.find(p);
      if (it == parentOf.end()) return false;
      p = it->second;
      if (p == ancestor) return true;
    }
    return false;
  };
  std::vector<std::string> faults;
  for (size_t i = 0; i < controls.size(); ++i) {
    const DrawnControl& a = controls[i];
    if (a.box.IsEmpty() || !a.drawn) continue;
    for (size_t j = i + 1; j < controls.size(); ++j) {
      const DrawnControl& b = controls[j];
      if (b.box.IsEmpty() || !b.drawn) continue;
      const float w = std::fmin(a.box.right, b.box.right) - std::fmax(a.box.left, b.box.left);
      const float h = std::fmin(a.box.bottom, b.box.bottom) - std::fmax(a.box.top, b.box.top);
      if (w <= kTouch || h <= kTouch) continue;
      if (descends(a.id, b.id) || descends(b.id, a.id)) continue;
      if ((a.container && Encloses(a.box, b.box)) || (b.container && Encloses(b.box, a.box))) continue;
      if (isAllowed(a, b)) continue;
      faults.push_back("overlap: " + Describe(a) + " and " + Describe(b));
    }
  }
  return faults;
}

std::vector<DrawnControl> WindowLook::ControlsOf(HWND topLevel) {
  std::vector<DrawnControl> controls;
  if (IsWindow(topLevel)) AddWindowControls(topLevel, topLevel, controls);
  return controls;
}

WindowLook WindowLook::Look(HWND topLevel, const std::string& screenshotName,
                            const std::vector<AllowedOverlap>& allowed) {
  WindowLook look;
  look.fName = screenshotName;
  if (!IsWindow(topLevel)) {
    look.fFaults.push_back("no window to look at");
    return look;
  }
  WindowInput::Pump();
  {
    DrawingRecorder recorder;
    InvalidateAll(topLevel);
    UpdateWindow(topLevel);
    WindowInput::Pump();
    look.fTexts = recorder.Texts();
  }
  WindowPixels::Capture(topLevel, screenshotName);
  look.fControls = ControlsOf(topLevel);
  look.fFaults = TextFaults(look.fTexts);
  for (std::string& fault : ControlFaults(look.fControls, allowed)) look.fFaults.push_back(std::move(fault));
  // A control the window's edge cuts off is a control a person cannot read
  // or reach whole.
  RECT client{};
  GetClientRect(topLevel, &client);
  for (const DrawnControl& c : look.fControls) {
    if (!c.drawn || c.box.IsEmpty()) continue;
    if (c.box.left < client.left - kTouch || c.box.top < client.top - kTouch || c.box.right > client.right + kTouch ||
        c.box.bottom > client.bottom + kTouch)
      look.fFaults.push_back("cut by the window's edge: " + Describe(c) + " in a window of " +
                             std::to_string(client.right) + " x " + std::to_string(client.bottom));
  }
  return look;
}

bool WindowLook::Drew(const std::u16string& text) const {
  for (const DrawnText& t : fTexts)
    if (t.text == text) return true;
  return false;
}

std::string WindowLook::Report() const {
  std::string report = fName + ": " + std::to_string(fFaults.size()) + " fault(s)";
  for (const std::string& fault : fFaults) report += "\n  " + fault;
  return report;
}

}  // namespace platform::ui::testing

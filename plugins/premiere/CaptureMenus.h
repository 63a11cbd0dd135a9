// The popup menus of the capture settings window. Each is a console page
// menu with the skin of the device's look; every item carries the value it
// stands for as its user data, and a menu's value is that of its checked
// item. A choice redraws the menu and tells the window's view.
#pragma once

#include <memory>
#include <vector>

#include "framework/core/UString.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoFormat.h"
#include "videoconsole/controls/PagePopupMenuView.h"

namespace Orvanta {

// The capture settings window's menus have a namespace of their own: the
// video console's library, which the plug-in links, has menus of the same
// names (its PCI audio page's SampleRateMenu).
namespace capture {

// Told when one of its menus was chosen.
class CaptureMenuListener {
 public:
  virtual ~CaptureMenuListener() = default;
  virtual void MenuChanged(PagePopupMenuView* menu) = 0;
};

// One entry of the device's audio input list.
struct AudioInputRecord {
  UString name;
  int32_t id = -1;
};

// The skin of the device's look with the menu's title and width.
std::unique_ptr<PopupMenuSkin> MakeCaptureMenuSkin(const VideoConfigPtr& config, const UString& title, float width);

class CaptureMenu : public PagePopupMenuView {
 public:
  CaptureMenu(View& parent, float x, float y, const VideoConfigPtr& config, const UString& title, float width,
              CaptureMenuListener* listener);
  void MenuItemSelected(DynamicMenu* menu, int index, ULONG_PTR userData) override;

  // The checked item's user data; 0 when none is checked.
  int32_t GetCheckedValue() const;
  // Checks the item with the value; false, nothing changed, when none has it.
  bool CheckValue(int32_t value);
  // The user data of every item, in order (separators included).
  std::vector<int32_t> ItemValues() const;
  std::vector<UString> ItemTexts() const;

 protected:
  CaptureMenuListener* fListener;
};

class SelectInputMenu : public CaptureMenu {
 public:
  SelectInputMenu(View& parent, float x, float y, const VideoConfigPtr& config, float width,
                  CaptureMenuListener* listener);
  void Populate(const VideoFormat& format, uint32_t rateValue);

 private:
  VideoConfigPtr fConfig;
};

class FrameRateMenu : public CaptureMenu {
 public:
  FrameRateMenu(View& parent, float x, float y, const VideoConfigPtr& config, float width,
                CaptureMenuListener* listener);
  // wanted 0: the value checked now.
  void Populate(const VideoFormat& format, uint32_t wanted);
  uint32_t GetValue() const { return static_cast<uint32_t>(GetCheckedValue()); }

 private:
  VideoConfigPtr fConfig;
};

class PCIFormatMenu : public CaptureMenu {
 public:
  PCIFormatMenu(View& parent, float x, float y, const VideoConfigPtr& config, const VideoFormat& captureFormat,
                float width, CaptureMenuListener* listener);
  void AddFormat(const VideoFormat& format);
  // Checks the item of an equal format; false when there is none.
  bool SelectFormat(const VideoFormat& format);
  // The checked item's format, the first one when none is checked.
  VideoFormat GetSelectedFormat() const;
  const std::vector<VideoFormat>& GetFormats() const { return fFormats; }

 private:
  VideoConfigPtr fConfig;
  std::vector<VideoFormat> fFormats;
};

class AudioBitDepthMenu : public CaptureMenu {
 public:
  AudioBitDepthMenu(View& parent, float x, float y, const VideoConfigPtr& config, float width,
                    CaptureMenuListener* listener);
};

class AudioPatchThruMenu : public CaptureMenu {
 public:
  AudioPatchThruMenu(View& parent, float x, float y, const VideoConfigPtr& config, float width,
                     CaptureMenuListener* listener);
  int32_t GetValue() const;
};

class SampleRateMenu : public CaptureMenu {
 public:
  SampleRateMenu(View& parent, float x, float y, const VideoConfigPtr& config, float width,
                 CaptureMenuListener* listener);
};

class AudioInputMenu : public CaptureMenu {
 public:
  AudioInputMenu(View& parent, float x, float y, const VideoConfigPtr& config, const UString& title, float width,
                 const std::vector<AudioInputRecord>& inputs, CaptureMenuListener* listener);
  // A value that no entry of the list has becomes -1 (None).
  virtual void SelectValue(int32_t value);

 private:
  std::vector<AudioInputRecord> fInputs;
};

}  // namespace capture

using capture::AudioBitDepthMenu;
using capture::AudioInputRecord;
using capture::MakeCaptureMenuSkin;
using capture::AudioInputMenu;
using capture::AudioPatchThruMenu;
using capture::CaptureMenu;
using capture::CaptureMenuListener;
using capture::FrameRateMenu;
using capture::PCIFormatMenu;
using capture::SampleRateMenu;
using capture::SelectInputMenu;

}  // namespace Orvanta

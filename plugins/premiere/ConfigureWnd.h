// The capture settings window: a modal framework window over the host's
// window that edits the capture settings (video input, frame rate, for PCI
// devices the capture format and audio monitoring, audio sample rate and
// bit depth, the audio input of each of six tracks, and the overlay of the
// settings on the preview), in the FireWire or the PCI console look.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "framework/core/UString.h"
#include "framework/ui/Window.h"
#include "plugins/premiere/CaptureMenus.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoFormat.h"
#include "videoconsole/controls/ViewList.h"

namespace Orvanta {

class CheckButtonViewBase;
class OkCancelBtn;

class ConfigureWnd : public Window::WindowEventClient {
 public:
  class ConfigView;
  using AudioInputs = std::array<int32_t, 6>;

  static std::unique_ptr<ConfigureWnd> Create(const UString& title, const VideoFormat& captureFormat,
                                              const VideoConfigPtr& config, const AudioInputs& defaultInputs,
                                              const std::vector<AudioInputRecord>& inputs, HWND parent);
  ~ConfigureWnd() override;

  // Sets every control from a stored block of `blockSize` bytes (the size
  // the host reports for it; null for none): a refused block leaves the
  // device defaults.
  void LoadSettings(const void* block, uint32_t blockSize);
  // Runs the thread's messages until the view has a result or is gone;
  // true only for OK (or Enter).
  bool RunModal();
  // Writes the controls as stored settings into a block of
  // CaptureSettings::Size bytes; false for a null block.
  bool SaveSettings(void* block) const;

  int32_t GetVideoInput() const;
  int32_t GetAudioBitDepth() const;
  int32_t GetSampleRate() const;
  AudioInputs GetAudioInputs() const;

  void CloseRequested(Window* window) override;

  Window* GetWindow() const { return fWindow.get(); }
  ConfigView* GetView() const { return fView.get(); }

 private:
  ConfigureWnd(const UString& title, const VideoFormat& captureFormat, const VideoConfigPtr& config,
               const AudioInputs& defaultInputs, const std::vector<AudioInputRecord>& inputs, HWND parent);
  void Open(HWND parent, const AudioInputs& defaultInputs, const std::vector<AudioInputRecord>& inputs);
  void Close();

  VideoConfigPtr fConfig;
  VideoFormat fFormat;
  std::unique_ptr<Window> fWindow;
  std::unique_ptr<ConfigView> fView;
  UString fTitle;
};

class ConfigureWnd::ConfigView : public View, public ViewList, public CaptureMenuListener {
 public:
  ConfigView(const VideoConfigPtr& config, const VideoFormat& captureFormat, const AudioInputs& defaultInputs,
             const std::vector<AudioInputRecord>& inputs);
  ~ConfigView() override;

  // Places the view and builds its controls.
  void Build(View& parent);

  bool SupportsFeature(int feature) override;
  void Draw(DrawingContext& context) override;
  bool KeyDown(const UString& text, int modifiers, char keyCode) override;
  void FocusChanged(bool focused) override;
  void MenuChanged(PagePopupMenuView* menu) override;

  int GetResult() const { return fResult; }
  Size GetContentSize() const;
  // The format the menus follow: the chosen Video Format on PCI devices,
  // else the capture format.
  VideoFormat GetFormat() const;

  SelectInputMenu* fInputMenu = nullptr;
  FrameRateMenu* fFrameRateMenu = nullptr;
  PCIFormatMenu* fFormatMenu = nullptr;
  AudioBitDepthMenu* fBitDepthMenu = nullptr;
  AudioPatchThruMenu* fMonitoringMenu = nullptr;
  SampleRateMenu* fSampleRateMenu = nullptr;
  AudioInputMenu* fAudioInputMenus[6] = {};
  CheckButtonViewBase* fOverlayCheck = nullptr;
  OkCancelBtn* fOK = nullptr;
  OkCancelBtn* fCancel = nullptr;

 private:
  friend class ConfigureWnd;
  void BuildPCI();
  void BuildFireWire();

  VideoConfigPtr fConfig;
  VideoFormat fFormat;
  AudioInputs fDefaultInputs;
  std::vector<AudioInputRecord> fInputs;
  int fResult = 0;
  bool fPCI;
};

// A framed group of the PCI look, in the capture window's colours; it adds
// itself to the view list of its parent, which then owns it.
class CaptureConfigSection;

}  // namespace Orvanta

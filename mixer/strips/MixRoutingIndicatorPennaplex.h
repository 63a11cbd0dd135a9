// Where a mix of a USB interface is heard (81 x 77): four blue lights,
// Main, Line and Phones (outputs 0, 2 and 4 fed by the mix) and the host
// (a channel sent to the computer carries the mix's pair), on a light
// rounded panel. It follows the seven Values it reads. Device types 17 and
// 23 only; other devices light nothing. UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/ui/View.h"
#include "mixer/model/values/UIControl.h"

namespace Orvanta {
class Path;
class PngImage;
}  // namespace Orvanta
class Device;
class ScopeTextView;
class Value;

class MixRoutingIndicatorPennaplex : public UIControl, public Orvanta::View {
 public:
  enum Light { kMain = 0, kLine = 1, kPhones = 2, kHost = 3 };

  explicit MixRoutingIndicatorPennaplex(Device* device);
  ~MixRoutingIndicatorPennaplex() override;

  void SetMix(uint32_t mix);
  void Unbind();
  void Refresh();
  bool IsLit(int light) const { return fLights[light] != 0; }
  ScopeTextView& Label(int light) { return *fLabels[light]; }

  void PositionChanged(Value* value, float position) override;
  void Draw(Orvanta::DrawingContext& context) override;

  // What mix m of a device type shows: the kOutputBusAssign code of an
  // output fed by it (0: none) and the first host channel of its pair;
  // false for a type without the indicator.
  static bool RoutingCodes(int32_t deviceType, uint32_t mix, uint32_t* outputCode, uint32_t* hostPair);

  Device* fDevice;
  uint32_t fMix = 0;
  Value* fOutputAssign[3] = {};
  Value* fHostAssign[4] = {};
  uint8_t fLights[4] = {};

 private:
  Orvanta::PngImage* fLight;
  std::unique_ptr<Orvanta::Path> fPanel;
  std::unique_ptr<ScopeTextView> fLabels[4];
};

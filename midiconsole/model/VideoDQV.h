// The synchroniser's video reference and character overlay, on the
// engine's property store: a getter reads the value bytes of a stored
// property, a setter changes them and writes the property. Setters notify
// nobody; the reports that follow raise VideoChanged.
#pragma once

#include <vector>

#include "midiconsole/model/MIDIMediatorDQV.h"
#include "midiconsole/model/VideoProvider.h"

class VideoDQV : public VideoProvider, public MIDIMediatorDQV::GSPropertyListener {
 public:
  explicit VideoDQV(MIDIMediatorDQV* engine);
  ~VideoDQV() override;

  uint8_t GetVideoSource() override;
  void SetVideoSource(uint8_t source) override;
  uint8_t GetVideoFormat() override;
  void SetVideoFormat(uint8_t format) override;
  uint8_t GetOverlayFlags() override;
  void SetOverlayEnabled(uint8_t on) override;
  uint8_t GetTextHorizontalOffset() override;
  uint8_t GetTextVerticalOffset() override;
  void SetTextOffsets(uint8_t horizontal, uint8_t vertical) override;
  uint8_t GetTextAttributes() override;
  void SetTextAttributes(uint8_t attributes) override;
  uint8_t GetDisplayItem(uint8_t position) override;
  void SetDisplayItem(uint8_t position, uint8_t item) override;
  void GetUserText(uint8_t n, char* buffer, size_t size) override;
  void SetUserText(uint8_t n, const char* text) override;

  void GSPropertyReceived(GSProperty* property) override;

 private:
  // The stored property with at least `bytes` value bytes, or none.
  GSProperty* Property(const std::vector<uint8_t>& key, size_t bytes);
  // Sets the auto bit `autoBit` of 02 04 byte 0, or clears it and sets byte i.
  void SetAutoOr(uint8_t autoBit, size_t i, uint8_t value);

  MIDIMediatorDQV* fEngine;
};

// One audio device's copy of its talkback and listenback configuration. The
// numbered operations read and change it; the changes reach the driver model
// in one step when the client applies them. Every model call goes through
// the audio device, which answers 0 or does nothing without a driver model.
#pragma once

#include <cstdint>

#include "drivers/interface/host/MixerRecords.h"
#include "drivers/interface/shell/DriverPool.h"

class AudioDevice;

class TalkbackConfig : public PoolObject {
 public:
  static constexpr uint32_t kMaxDimLevel = 128;

  // Sets the defaults, then has the model fill the record.
  explicit TalkbackConfig(AudioDevice& device);
  virtual ~TalkbackConfig() = default;
  TalkbackConfig(const TalkbackConfig&) = delete;
  TalkbackConfig& operator=(const TalkbackConfig&) = delete;

  uint32_t GetTalkbackInput() const { return fRecord.talkbackInput; }
  uint32_t GetListenbackInput() const { return fRecord.listenbackInput; }
  uint32_t GetTalkbackDimLevel() const { return fRecord.talkbackDimLevel; }
  uint32_t GetListenbackDimLevel() const { return fRecord.listenbackDimLevel; }
  uint32_t GetTalkbackOutput(uint32_t output);
  uint32_t GetListenbackOutput(uint32_t output);

  uint32_t GetTalkbackLink();
  uint32_t GetTalkback();
  uint32_t GetListenback();
  uint32_t IsTalkbackSupported();
  void SetTalkback(bool on);
  void SetListenback(bool on);
  void SetTalkbackLink(bool on);

  void SetTalkbackInput(uint32_t input);
  void SetListenbackInput(uint32_t input);
  void SetTalkbackDimLevel(uint32_t level);
  void SetListenbackDimLevel(uint32_t level);
  void SetTalkbackOutput(uint32_t output, bool on);
  void SetListenbackOutput(uint32_t output, bool on);

  // Sends the record when it changed since the last send.
  void Apply();
  // Reads the record from the model again.
  void Refresh();

  bool IsDirty() const { return fDirty != 0; }
  const TalkbackRecord& Record() const { return fRecord; }

 private:
  static void SetInput(uint32_t* field, uint32_t value, uint32_t* dirty);
  // The table index of a client's output number; above 15: none.
  uint32_t AdjustOutput(uint32_t output);

  AudioDevice& fDevice;
  uint32_t fDirty = 0;
  TalkbackRecord fRecord{};
  uint32_t fTalkbackLink = 0;
};

// The MIDI sources of a multiport interface: it keeps no copy of its own
// but works on the messages of the engine's current setup record. Setters
// change the data image only; the pages send the changes in batches.
#pragma once

#include "midiconsole/model/MIDIMediatorAV.h"
#include "midiconsole/model/SourceListProvider.h"

class SourceListAV : public SourceListProvider,
                     public MIDIMediatorAV::BulkDumpListener,
                     public MIDIMediatorAV::ChannelRoutingListener,
                     public MIDIMediatorAV::SmpteMsgListener,
                     public MIDIMediatorAV::SyncMsgListener {
 public:
  explicit SourceListAV(MIDIMediatorAV* engine);
  ~SourceListAV() override;

  uint32_t GetCableCount() override;
  uint8_t GetInputChannelize(uint8_t cable, uint8_t channel) override;
  void SetInputChannelize(uint8_t cable, uint8_t channel, uint8_t value) override;
  uint8_t GetInputChannelMute(uint8_t cable, uint8_t channel) override;
  void SetInputChannelMute(uint8_t cable, uint8_t channel, uint8_t value) override;
  uint8_t GetInputSystemMute(uint8_t cable) override;
  void SetInputSystemMute(uint8_t cable, uint8_t value) override;
  void SetRoute(uint8_t source, uint8_t destination, bool on) override;
  bool IsRouted(uint8_t source, uint8_t destination) override;
  void SendRoutings() override;
  void SendInputMutes() override;
  void SendInputChannelize() override;

  void BulkDumpReceived(BulkDump* dump) override;
  void ChannelRoutingReceived() override;
  void SmpteMsgReceived() override;
  void MtcTimeReceived(SYNCCOUNT) override {}
  void SyncMsgReceived() override;

 private:
  void Tell(void (SourceListProvider::Listener::*method)());
  // The three-byte mask a source's row to destination d lives in (null
  // when the cell has no mask) and its first byte.
  MidiMsg* MaskOf(uint8_t source, uint8_t destination, size_t* position);
  // The sync-settings byte of a cell routed by value (sources 0-7 and 16
  // to MTC or MMC, MMC to a destination); 0 when none.
  size_t SyncByteOf(uint8_t source, uint8_t destination);

  MIDIMediatorAV* fEngine;
};

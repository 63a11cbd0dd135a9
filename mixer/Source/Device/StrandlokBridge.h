// Strandlok::StrandlokBridge: the PCI card core device's only way to the
// PCI card driver. Each accessor is one numbered operation of the card
// driver's API through the process-wide dispatcher: it builds the
// operation's ParamBlock around a fresh StatusBlock, calls, and raises
// ZARN_Exception when the driver (or the dispatcher, code 15 without the
// card driver) reports an error. Mix arguments are the mix's first output
// channel (2 x mix). The bridge also signs its client in for the driver's
// event notifications and forwards their codes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "framework/core/UString.h"

namespace Strandlok {

#pragma pack(push, 1)
// What GetMixerMeters reads: the mix's output channel and the inputs asked for.
struct MeterRequest {
  uint32_t outputChannel;
  uint32_t count;
  uint32_t channels[48];
};
static_assert(sizeof(MeterRequest) == 200);

// What it fills; the caller zeroes it first.
struct MeterReply {
  int32_t levels[48];
  uint32_t clipStates[48];
  int32_t mixLeft;
  int32_t mixRight;
  uint8_t reserved1[8];
  int32_t outputLeft;
  int32_t outputRight;
  uint8_t reserved2[8];
};
static_assert(sizeof(MeterReply) == 416);
static_assert(offsetof(MeterReply, mixLeft) == 384);
static_assert(offsetof(MeterReply, outputLeft) == 400);
#pragma pack(pop)

class StrandlokBridge {
 public:
  // The signed-in client: told of every driver event, on the card session's
  // notification thread, so it may only set flags.
  class Client {
   public:
    virtual ~Client() = default;
    virtual void OnDriverEvent(uint32_t code) = 0;
  };

  // The client kind of an event client.
  static constexpr uint32_t kEventClient = 1;
  // The capacity of a text buffer, in characters.
  static constexpr uint32_t kTextCapacity = 64;
  // The feature that tells a card is there.
  static constexpr uint32_t kCardPresentFeature = 3;

  explicit StrandlokBridge(Client* client);
  // From here on a notification still on its way for this bridge is dropped.
  ~StrandlokBridge();
  StrandlokBridge(const StrandlokBridge&) = delete;
  StrandlokBridge& operator=(const StrandlokBridge&) = delete;

  // Signs in as an event client (opening the card session first when there
  // is none) and keeps the id.
  uint32_t Register();
  // Signs the kept id out.
  void Unregister();
  // 0 until Register succeeded.
  uint32_t ClientId() const { return fClientId; }
  Client* GetClient() const { return fClient.load(); }
  void SetClient(Client* client) { fClient.store(client); }

  // The callback of the event target: context is the bridge. Never lets an
  // exception out.
  static void OnNotification(uint64_t context, uint32_t code, uint32_t first, uint32_t second);
  // Whether a PCI card is there (feature 3); raises ZARN_Exception without
  // the card driver.
  static bool ProbeCard();

  bool IsFeatureSupported(uint32_t feature);
  void ResyncInterfaces();
  void PollInterfaceConnections();
  void SaveDriverPrefs();
  uint32_t GetSampleRate();
  UString GetInputChannelName(uint32_t channel);
  UString GetOutputChannelName(uint32_t channel);
  UString GetInterfaceSlotName(uint32_t slot);
  void GetInputInfo(uint32_t channel, uint8_t& active, uint8_t& enabled);
  void GetOutputInfo(uint32_t channel, uint8_t& active, int32_t& enabled);
  bool GetInputSwitch(uint32_t channel);
  void SetInputSwitch(uint32_t channel, bool on);
  uint32_t GetInputTrim(uint32_t channel);
  void SetInputTrim(uint32_t channel, uint32_t trim);
  uint32_t GetChannelIndexInBank(uint32_t channel);
  void CommitMixer();
  bool GetMixInputSolo(uint32_t mixOutput, uint32_t input);
  bool GetMixInputMute(uint32_t mixOutput, uint32_t input);
  uint32_t GetMixInputLevel(uint32_t mixOutput, uint32_t input);
  uint32_t GetMixInputPan(uint32_t mixOutput, uint32_t input);
  uint32_t GetMixInputBalance(uint32_t mixOutput, uint32_t input);
  uint32_t GetMixInputWidth(uint32_t mixOutput, uint32_t input);
  bool GetMixInputBalanceWidthPref(uint32_t mixOutput, uint32_t input);
  bool IsMixCellWithinCapacity(uint32_t mixOutput, uint32_t input);
  bool GetMixMute(uint32_t mixOutput);
  uint32_t GetMixFader(uint32_t mixOutput);
  uint32_t GetBusLiveInputCount(uint32_t mixOutput);
  void SetMixInputSolo(uint32_t mixOutput, uint32_t input, bool on);
  void SetMixInputMute(uint32_t mixOutput, uint32_t input, bool on);
  void SetMixInputLevel(uint32_t mixOutput, uint32_t input, uint32_t level);
  void SetMixInputPan(uint32_t mixOutput, uint32_t input, uint32_t pan);
  void SetMixInputBalance(uint32_t mixOutput, uint32_t input, uint32_t balance);
  void SetMixInputWidth(uint32_t mixOutput, uint32_t input, uint32_t width);
  void SetMixInputBalanceWidthPref(uint32_t mixOutput, uint32_t input, bool widthMode);
  void SetMixMute(uint32_t mixOutput, bool on);
  void SetMixFader(uint32_t mixOutput, uint32_t level);
  void GetMixerMeters(const MeterRequest& request, MeterReply& reply);
  void GetMixerCapacity(uint32_t& firstUsage, uint32_t& secondUsage, uint32_t& capacity);
  void GetDSPResourcePercent(uint32_t& firstLoad, uint32_t& secondLoad);
  uint32_t GetInterfaceCount();
  bool IsInterfacePresent(uint32_t slot);
  void SetTalkbackInput(uint32_t input);
  void SetListenbackInput(uint32_t input);
  void SetTalkbackDimLevel(uint32_t level);
  void SetListenbackDimLevel(uint32_t level);
  void SetTalkbackOutput(uint32_t outputPair, bool on);
  void SetListenbackOutput(uint32_t outputPair, bool on);
  uint32_t GetTalkbackInput();
  uint32_t GetListenbackInput();
  uint32_t GetTalkbackDimLevel();
  uint32_t GetListenbackDimLevel();
  bool GetTalkbackOutput(uint32_t outputPair);
  bool GetListenbackOutput(uint32_t outputPair);
  bool GetTalkback();
  bool GetListenback();
  bool GetTalkbackLink();
  void SetTalkback(bool on);
  void SetListenback(bool on);
  void SetTalkbackLink(bool on);
  void SetInputPairing(uint32_t channel, uint32_t pairing);
  uint32_t GetInputPairing(uint32_t channel);
  uint32_t GetCardType();

 private:
  std::atomic<Client*> fClient;
  uint32_t fClientId = 0;
};

}  // namespace Strandlok

// One OSC client of a server: a remote-control application at one IPv4
// endpoint, with its layout's pages, the page it shows, its device-level
// strip window, its packet buffer and its transaction. Outward it turns a
// changed parameter into messages through the current page's bindings;
// inward it applies a received message (ProcessMessage). UI thread only.
// Every packet it sends is a bundle with the immediate time tag.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "framework/core/FileSpecification.h"
#include "framework/core/UString.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/osc/OSCBinding.h"
#include "mixer/osc/OSCEndpoint.h"
#include "mixer/osc/OSCQueuedMessage.h"

namespace Orvanta {
class Item;
}
namespace osc {
class OutboundPacketStream;
}
class OSC_NetworkManager;
class OSCMultiplexor;
class OSCPage;
class OSCServer;

class OSCDevice {
 public:
  static constexpr uint32_t kPacketCapacity = 8000;
  static constexpr uint32_t kUDPTransport = 1;
  using BindingList = std::vector<OSCBinding>;

  // `layoutArgument` is used by the layout-reading subclass only.
  OSCDevice(OSCServer* server, OSC_NetworkManager* network, const OSCEndpoint& endpoint,
            const void* layoutArgument, const UString& name);
  virtual ~OSCDevice();
  OSCDevice(const OSCDevice&) = delete;
  OSCDevice& operator=(const OSCDevice&) = delete;

  void SetEndpoint(const OSCEndpoint& endpoint, uint32_t transportKind, const UString& name);
  const OSCEndpoint& GetEndpoint() const { return fEndpoint; }
  uint32_t GetTransportKind() const { return fTransportKind; }
  const UString& GetName() const { return fName; }
  std::shared_ptr<Orvanta::Item> GetLayout() const { return fLayout; }
  Orvanta::FileSpecification GetLayoutFile() const { return fLayoutFile; }
  bool IsLinked() const { return fLink; }
  void SetLinked(bool link) { fLink = link; }

  // Pages, owned; the first page added with a name replaces an earlier one.
  void AddPage(OSCPage* page);
  OSCPage* FindPage(const UString& name) const;
  OSCPage* GetCurrentPage() const { return fCurrentPage; }
  void SetCurrentPage(OSCPage* page) { fCurrentPage = page; }
  const std::map<UString, OSCPage*>& GetPages() const { return fPages; }

  // --- outward ---
  void BeginTransaction();
  void CompleteTransaction();
  bool InTransaction() const { return fInTransaction; }
  bool SendMessage(const OSCQueuedMessage& message);
  bool SendParameter(ParamID id, const BindingList& bindings, bool useDefault);
  void SendRadioSet(const OSCBinding& binding);
  // A changed parameter: sent through the current page's bindings.
  virtual void ParameterChanged(ParamID id);
  bool IsBindingActive(const OSCBinding& binding) const;
  UString MakeURL(const OSCBinding& binding);

  // --- page state ---
  // Refills the current page's address table; answers the entries made.
  int RebuildURLMap();
  void RefreshPage(OSCPage* page);
  void SendBlankMessages();
  void NotifyPagesStripsChanged();
  // Rebuilds every page for the device's current strips and sends the
  // current page again.
  void DeviceRefresh();
  UString MapIncomingURL(const UString& address) const;
  UString MapOutgoingURL(const UString& address) const;
  OSCQueuedMessage MapIncomingMessage(const OSCQueuedMessage& message) const;
  OSCQueuedMessage MapOutgoingMessage(const OSCQueuedMessage& message) const;
  UString CurrentPageName() const;
  UString PreferenceGroupName() const;

  // --- inward ---
  virtual void ProcessMessage(const OSCQueuedMessage& message);
  void ProcessRadioButtonMessage(float value, ParamID id, const std::vector<UString>& parts,
                                 const BindingList& bindings, const std::map<float, UString>& radioSet);
  void SelectMultiplexorValue(float value, OSCMultiplexor* multiplexor, const UString& variable);
  void NextInputStrips();
  void PreviousInputStrips();
  void NextOutputStrips();
  void PreviousOutputStrips();
  void NextDeviceInputStrip();
  void PreviousDeviceInputStrip();
  void NextDeviceOutputStrip();
  void PreviousDeviceOutputStrip();
  // A linked client touched a parameter: the console shows its strip (and
  // its mix), at most once every 0.1 s.
  void FollowParameter(ParamID id);
  // Resolves a host address whose tokens may name strips relative to the
  // page's or the client's window: writes the parameter ID (0 when
  // unresolved), ORs the address flags into the binding and leaves the
  // address parts, "inout" and "Dinout" replaced, in `parts`. With
  // `anyParameter` a parameter part that names no parameter (the implied
  // widgets' own words, such as "namS") resolves as parameter 0, so that
  // the strip it names is found.
  bool ResolveStripURL(OSCPage* page, const UString& address, std::vector<UString>& parts,
                       OSCBinding& binding, bool anyParameter = false);
  // Maps strip and bus positions to channels and mixes and packs the ID;
  // false when a strip position lies beyond the device's strips.
  bool MakeStripParamID(int32_t kind, int32_t index, int32_t section, int32_t parameter, bool busMapped,
                        bool inputMapped, bool outputMapped, int32_t side, ParamID& id);
  // The reverse for sending: channels and mixes to strip and bus positions;
  // `side` becomes 1 for the second channel of a stereo strip.
  void ChannelToStripPosition(int32_t kind, int32_t& index, int32_t& section, bool busMapped,
                              bool inputMapped, bool outputMapped, int32_t& side);

  int32_t fDeviceInputOffset = 0;
  int32_t fDeviceBusOffset = 0;
  int32_t fDeviceBusInputOffset = 0;
  int32_t fDeviceOutputOffset = 0;
  bool fDeviceFlip = false;

 protected:
  OSCServer* fServer;
  OSC_NetworkManager* fNetwork;
  std::shared_ptr<Orvanta::Item> fLayout;
  Orvanta::FileSpecification fLayoutFile;

 private:
  void SendPacket();
  void WriteMessage(const OSCQueuedMessage& message);
  void SendBundle(const OSCQueuedMessage* messages, size_t count);
  void DispatchParameter(ParamID id, const OSCQueuedMessage& message, const std::vector<UString>& parts);
  void SelectPage(OSCPage* page);
  bool RunCommand(const UString& address);
  void PageRefresh();

  OSCEndpoint fEndpoint;
  uint32_t fTransportKind = kUDPTransport;
  UString fName;
  std::map<UString, OSCPage*> fPages;
  OSCPage* fCurrentPage = nullptr;
  std::unique_ptr<char[]> fPacketBuffer;
  std::unique_ptr<osc::OutboundPacketStream> fPacketStream;
  std::map<UString, OSCQueuedMessage> fTransaction;
  bool fInTransaction = false;
  bool fLink = false;
  double fNextFollowTime = 0.0;
};

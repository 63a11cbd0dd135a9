#include "mixer/osc/OSCDevice.h"

#include <cstdio>
#include <string>
#include <vector>

#include <oscpack/osc/OscException.h>
#include <oscpack/osc/OscOutboundPacketStream.h>

#include "framework/app/TimeBase.h"
#include "mixer/app/DeviceControllerClient.h"
#include "mixer/console/ConsoleUI.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/values/Value.h"
#include "mixer/osc/OSCAddressSpace.h"
#include "mixer/osc/OSCMultiplexor.h"
#include "mixer/osc/OSCPage.h"
#include "mixer/osc/OSCServer.h"
#include "mixer/osc/OSCText.h"
#include "mixer/osc/OSCWidget.h"
#include "mixer/osc/OSC_CS_UDP.h"
#include "mixer/osc/OSC_NetworkManager.h"

namespace {

UString Text(const char* ascii) { return UString(ascii, UString::kASCII); }

bool HasFlag(const OSCBinding& binding, uint32_t flag) { return (binding.flags & flag) != 0; }

}  // namespace

OSCDevice::OSCDevice(OSCServer* server, OSC_NetworkManager* network, const OSCEndpoint& endpoint,
                     const void* /*layoutArgument*/, const UString& name)
    : fServer(server),
      fNetwork(network),
      fEndpoint(endpoint),
      fName(name),
      fPacketBuffer(new char[kPacketCapacity]),
      fPacketStream(new osc::OutboundPacketStream(fPacketBuffer.get(), kPacketCapacity)) {}

OSCDevice::~OSCDevice() {
  for (auto& [name, page] : fPages) delete page;
  fPages.clear();
  fCurrentPage = nullptr;
}

void OSCDevice::SetEndpoint(const OSCEndpoint& endpoint, uint32_t transportKind, const UString& name) {
  fEndpoint = endpoint;
  fTransportKind = transportKind;
  fName = name;
}

void OSCDevice::AddPage(OSCPage* page) {
  auto it = fPages.find(page->GetName());
  if (it != fPages.end()) {
    if (fCurrentPage == it->second) fCurrentPage = page;
    delete it->second;
    it->second = page;
  } else {
    fPages[page->GetName()] = page;
  }
}

OSCPage* OSCDevice::FindPage(const UString& name) const {
  auto it = fPages.find(name);
  return it == fPages.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------- outward

void OSCDevice::SendPacket() {
  if (fTransportKind != kUDPTransport || !fNetwork || !fNetwork->GetUDP()) return;
  fNetwork->GetUDP()->Send(fEndpoint, fPacketStream->Data(), int32_t(fPacketStream->Size()));
}

void OSCDevice::WriteMessage(const OSCQueuedMessage& message) {
  const std::string address = OSCTo7Bit(message.address);
  *fPacketStream << osc::BeginMessage(address.c_str());
  if (message.kind == OSCQueuedMessage::kFloat) {
    *fPacketStream << message.value;
  } else if (message.kind == OSCQueuedMessage::kText) {
    const std::string text = OSCTo7Bit(message.text);
    *fPacketStream << text.c_str();
  }
  *fPacketStream << osc::EndMessage;
}

bool OSCDevice::SendMessage(const OSCQueuedMessage& message) {
  SendBundle(&message, 1);
  return false;
}

// Inside a transaction the messages join it (one per address); otherwise
// they go out at once as one bundle.
void OSCDevice::SendBundle(const OSCQueuedMessage* messages, size_t count) {
  if (fInTransaction) {
    for (size_t i = 0; i < count; ++i) fTransaction[messages[i].address] = messages[i];
    return;
  }
  try {
    fPacketStream->Clear();
    *fPacketStream << osc::BeginBundleImmediate;
    for (size_t i = 0; i < count; ++i) WriteMessage(messages[i]);
    *fPacketStream << osc::EndBundle;
    SendPacket();
  } catch (const osc::Exception&) {
    // a packet larger than the buffer is dropped
  }
  fPacketStream->Clear();
}

void OSCDevice::BeginTransaction() {
  try {
    fPacketStream->Clear();
    fInTransaction = true;
    *fPacketStream << osc::BeginBundleImmediate;
  } catch (const osc::Exception&) {
    fPacketStream->Clear();
    fInTransaction = false;
  }
}

namespace {

size_t Padded(size_t bytes) { return (bytes + 3) & ~size_t(3); }

// The bytes a message takes inside a bundle: its size word, the address,
// the type tags and the argument, each padded to four bytes.
size_t BundleElementSize(const OSCQueuedMessage& message) {
  size_t size = 4 + Padded(OSCTo7Bit(message.address).size() + 1);
  if (message.kind == OSCQueuedMessage::kFloat) size += 4 + 4;  // ",f" and the float
  else if (message.kind == OSCQueuedMessage::kText) size += 4 + Padded(OSCTo7Bit(message.text).size() + 1);
  else size += 4;  // ","
  return size;
}

// "#bundle" and the time tag.
constexpr size_t kBundleHeaderSize = 16;

}  // namespace

void OSCDevice::CompleteTransaction() {
  if (!fInTransaction) return;
  // The collected messages go out in address order, in as many bundles of
  // at most the packet capacity as they need: a transaction larger than
  // one packet must not stall the client. A message that cannot fit any
  // packet is dropped.
  auto send = [&](const std::vector<const OSCQueuedMessage*>& group) {
    try {
      fPacketStream->Clear();
      *fPacketStream << osc::BeginBundleImmediate;
      for (const OSCQueuedMessage* message : group) WriteMessage(*message);
      *fPacketStream << osc::EndBundle;
      SendPacket();
    } catch (const osc::Exception&) {
      // cannot happen for a group that was measured to fit
    }
  };
  const bool empty = fTransaction.empty();
  std::vector<const OSCQueuedMessage*> group;
  size_t size = kBundleHeaderSize;
  for (const auto& [address, message] : fTransaction) {
    const size_t element = BundleElementSize(message);
    if (kBundleHeaderSize + element > kPacketCapacity) continue;
    if (size + element > kPacketCapacity) {
      send(group);
      group.clear();
      size = kBundleHeaderSize;
    }
    group.push_back(&message);
    size += element;
  }
  // An empty transaction still sends its empty bundle.
  if (!group.empty() || empty) send(group);
  fTransaction.clear();
  fPacketStream->Clear();
  fInTransaction = false;
}

bool OSCDevice::SendParameter(ParamID id, const BindingList& bindings, bool useDefault) {
  Device* device = fServer ? fServer->GetDevice() : nullptr;
  if (!device) return false;
  Value* value = device->GetValueByIDChecked(id);
  if (!value) return false;
  std::vector<OSCQueuedMessage> messages;
  const bool isFloat = value->GetKind() == Value::kNumberKind;
  for (const OSCBinding& binding : bindings) {
    const UString url = MakeURL(binding);
    if (HasFlag(binding, OSCBinding::kFloat) && isFloat) {
      messages.emplace_back(url, useDefault ? value->DefaultPosition() : value->GetPositionFromHardware(),
                            fEndpoint);
    } else if (HasFlag(binding, OSCBinding::kFloatAsString) && isFloat) {
      messages.emplace_back(url,
                            useDefault ? value->FormatValue(value->DefaultPosition())
                                       : value->TextOfValue(value->GetValue()),
                            fEndpoint);
    } else if (HasFlag(binding, OSCBinding::kString) && !isFloat) {
      // The model keeps no default text; the default sends an empty text.
      messages.emplace_back(url, useDefault ? UString() : value->GetText(), fEndpoint);
    }
  }
  if (!messages.empty()) SendBundle(messages.data(), messages.size());
  return false;
}

void OSCDevice::SendRadioSet(const OSCBinding& binding) {
  Device* device = fServer ? fServer->GetDevice() : nullptr;
  if (!device || !fCurrentPage) return;
  auto set = fCurrentPage->fRadioSets.find(binding.paramID);
  if (set == fCurrentPage->fRadioSets.end()) return;
  for (const auto& [buttonValue, buttonName] : set->second) {
    UString address = MakeURL(binding) + UString(u"/") + buttonName;
    Value* value = device->GetValueByID(binding.paramID);
    if (!value) continue;
    if (HasFlag(binding, OSCBinding::kRouted)) address = MapOutgoingURL(address);
    SendMessage(OSCQueuedMessage(address, buttonValue == value->GetPositionFromHardware() ? 1.0f : 0.0f,
                                 fEndpoint));
  }
}

void OSCDevice::ParameterChanged(ParamID id) {
  if (!fCurrentPage) return;
  auto it = fCurrentPage->fBindings.find(id);
  if (it == fCurrentPage->fBindings.end()) return;
  const BindingList bindings = it->second;
  for (const OSCBinding& binding : bindings) {
    if (!IsBindingActive(binding)) continue;
    if (HasFlag(binding, OSCBinding::kInRadioSet)) {
      SendRadioSet(binding);
    } else if (HasFlag(binding, OSCBinding::kWidget)) {
      if (binding.widget && fCurrentPage->fWidgets.count(binding.widget))
        binding.widget->ParameterChanged(this, id);
    } else {
      SendParameter(id, bindings, false);
    }
  }
}

bool OSCDevice::IsBindingActive(const OSCBinding& binding) const {
  if (!HasFlag(binding, OSCBinding::kMultiplexed)) return true;
  if (!binding.multiplexor || !binding.output || !fCurrentPage ||
      !fCurrentPage->fMultiplexors.count(binding.multiplexor))
    return false;
  return binding.multiplexor->ActiveOutput() == binding.output;
}

UString OSCDevice::MakeURL(const OSCBinding& binding) {
  const uint32_t flags = binding.flags;
  int32_t kind = int32_t(KindOfParamID(binding.paramID));
  int32_t index = int32_t(ChannelOfParamID(binding.paramID));
  int32_t section = int32_t(SectionOfParamID(binding.paramID));
  const int32_t parameter = int32_t(ParameterOfParamID(binding.paramID));
  const bool inputRelative = flags & (OSCBinding::kInputStripPage | OSCBinding::kInputStripDevice);
  const bool busRelative = flags & (OSCBinding::kBusPage | OSCBinding::kBusDevice);
  const bool outputRelative = flags & (OSCBinding::kOutputStripPage | OSCBinding::kOutputStripDevice);
  int32_t side = -1;
  if (inputRelative || busRelative || outputRelative)
    ChannelToStripPosition(kind, index, section, busRelative, inputRelative, outputRelative, side);
  UString category, indexToken, sectionToken, parameterToken;
  const ParamID adjusted = BuildParamID(uint32_t(kind), uint32_t(index) & 0xFF, uint32_t(section) & 0xFF,
                                        uint32_t(parameter));
  if (!ConvertGlobalIDToOSCUrlParts(adjusted, category, indexToken, sectionToken, parameterToken))
    return UString();
  const bool inout = flags & (OSCBinding::kInOutPage | OSCBinding::kInOutDevice);
  if (kind == 1 || kind == 4) {
    if (HasFlag(binding, OSCBinding::kInOutPage))
      category = Text("inout");
    else if (HasFlag(binding, OSCBinding::kInOutDevice))
      category = Text("Dinout");
  }
  // The position of a strip in a window; false when it lies outside.
  auto position = [&](int32_t strip, bool deviceLevel, int32_t deviceBase, int32_t pageBase, int32_t visible,
                      int32_t& out) {
    int32_t base = deviceBase;
    if (!deviceLevel) {
      if (!fCurrentPage) return false;
      base = pageBase;
      if (strip < base || strip > base + visible - 1) return false;
    }
    out = strip - base;
    return out != -1;
  };
  auto token = [&](const char* prefix, int32_t at, bool stereo) {
    std::string text = prefix + std::to_string(at);
    if (stereo) text += ".1";
    return Text(text.c_str());
  };
  OSCPage* page = fCurrentPage;
  int32_t at = 0;
  if (inputRelative && (kind == 1 || kind == 2)) {
    const bool deviceLevel = HasFlag(binding, OSCBinding::kInputStripDevice);
    const bool pageFlag = HasFlag(binding, OSCBinding::kInputStripPage);
    if (kind == 1 && position(index, deviceLevel, fDeviceInputOffset, page ? page->fInputOffset : 0,
                              page ? page->fVisibleInputs : 0, at)) {
      indexToken = token(inout ? (pageFlag ? "fvIOCS+" : "fvDIOCS+") : (pageFlag ? "fvInCS+" : "fvDInCS+"), at,
                         side == 1);
    } else if (kind == 2 && position(section, deviceLevel, fDeviceBusInputOffset,
                                     page ? page->fBusInputOffset : 0, page ? page->fVisibleBusInputs : 0, at)) {
      sectionToken = token(pageFlag ? "fvInCS+" : "fvDInCS+", at, side == 1);
    }
  }
  if (busRelative && (kind == 3 || kind == 2)) {
    const bool deviceLevel = HasFlag(binding, OSCBinding::kBusDevice);
    if (position(index, deviceLevel, fDeviceBusOffset, page ? page->fBusOffset : 0,
                 page ? page->fVisibleBusses : 0, at))
      indexToken = token(HasFlag(binding, OSCBinding::kBusPage) ? "fvEB+" : "fvDEB+", at, false);
  }
  if (outputRelative && kind == 4) {
    const bool deviceLevel = HasFlag(binding, OSCBinding::kOutputStripDevice);
    const bool pageFlag = HasFlag(binding, OSCBinding::kOutputStripPage);
    if (position(index, deviceLevel, fDeviceOutputOffset, page ? page->fOutputOffset : 0,
                 page ? page->fVisibleOutputs : 0, at))
      indexToken = token(inout ? (pageFlag ? "fvIOCS+" : "fvDIOCS+") : (pageFlag ? "fvOutCS+" : "fvDOutCS+"), at,
                         side == 1);
  }
  const UString slash(u"/");
  UString address = slash + category + slash + indexToken + slash + sectionToken + slash + parameterToken;
  if (HasFlag(binding, OSCBinding::kFloatAsString)) address += Text("/str");
  if (HasFlag(binding, OSCBinding::kRouted)) address = MapOutgoingURL(address);
  return address;
}

// ------------------------------------------------------------- page state

int OSCDevice::RebuildURLMap() {
  if (!fCurrentPage) return 0;
  fCurrentPage->fUrlMap.clear();
  int entered = 0;
  for (const auto& [id, bindings] : fCurrentPage->fBindings) {
    for (const OSCBinding& binding : bindings) {
      if (!IsBindingActive(binding)) continue;
      fCurrentPage->fUrlMap[binding.url] = binding.paramID;  // a later one replaces an earlier
      ++entered;
    }
  }
  return entered;
}

void OSCDevice::RefreshPage(OSCPage* page) {
  if (!page) return;
  BeginTransaction();
  for (const auto& [id, bindings] : page->fBindings) {
    for (const OSCBinding& binding : bindings) {
      if (HasFlag(binding, OSCBinding::kMultiplexed) &&
          !(binding.multiplexor && binding.output && page->fMultiplexors.count(binding.multiplexor) &&
            binding.multiplexor->ActiveOutput() == binding.output))
        continue;
      if (HasFlag(binding, OSCBinding::kInRadioSet)) {
        SendRadioSet(binding);
      } else if (HasFlag(binding, OSCBinding::kWidget)) {
        if (binding.widget && page->fWidgets.count(binding.widget)) binding.widget->ParameterChanged(this, id);
      } else {
        SendParameter(id, bindings, false);
      }
    }
  }
  for (const auto& [key, multiplexor] : page->fMultiplexors)
    for (const auto& [variable, value] : multiplexor->SelectValues())
      SendMessage(MapOutgoingMessage(OSCQueuedMessage(variable, value, fEndpoint)));
  SendMessage(OSCQueuedMessage(MapOutgoingURL(Text("/flip")), page->fFlip ? 1.0f : 0.0f, fEndpoint));
  SendMessage(OSCQueuedMessage(MapOutgoingURL(Text("/Dflip")), fDeviceFlip ? 1.0f : 0.0f, fEndpoint));
  page->AnnounceAPIVersion();
  CompleteTransaction();
}

void OSCDevice::SendBlankMessages() {
  for (const auto& [name, page] : fPages) {
    BeginTransaction();
    for (const OSCQueuedMessage& message : page->fBlankMessages) SendMessage(message);
    CompleteTransaction();
  }
}

void OSCDevice::NotifyPagesStripsChanged() {
  for (const auto& [name, page] : fPages) page->StripsChanged();
}

UString OSCDevice::MapIncomingURL(const UString& address) const {
  return fCurrentPage ? fCurrentPage->fRouter.ClientToHost(address) : address;
}

UString OSCDevice::MapOutgoingURL(const UString& address) const {
  return fCurrentPage ? fCurrentPage->fRouter.HostToClient(address) : address;
}

OSCQueuedMessage OSCDevice::MapIncomingMessage(const OSCQueuedMessage& message) const {
  OSCQueuedMessage mapped = message;
  mapped.address = MapIncomingURL(message.address);
  return mapped;
}

OSCQueuedMessage OSCDevice::MapOutgoingMessage(const OSCQueuedMessage& message) const {
  OSCQueuedMessage mapped = message;
  mapped.address = MapOutgoingURL(message.address);
  return mapped;
}

UString OSCDevice::CurrentPageName() const {
  for (const auto& [name, page] : fPages)
    if (page == fCurrentPage) return name;
  return UString();
}

UString OSCDevice::PreferenceGroupName() const {
  Device* device = fServer ? fServer->GetDevice() : nullptr;
  if (!device) return UString();
  return device->GetUID() + UString(u"_") + fName;
}

// ----------------------------------------------------------------- inward

namespace {

// Reads N (and S when `withSide`) from the text after the token; false when
// the token is not in the part.
bool ReadToken(const UString& part, const char* token, bool withSide, int32_t& n, int32_t& side, bool& readN) {
  const int at = part.Find(UString(token, UString::kASCII));
  if (at < 0) return false;
  const std::string rest = OSCTo7Bit(part.Substring(size_t(at) + std::char_traits<char>::length(token), UString::npos));
  int first = 0, second = 0;
  const int read = withSide ? std::sscanf(rest.c_str(), "%d.%d", &first, &second)
                            : std::sscanf(rest.c_str(), "%d", &first);
  readN = read >= 1;
  if (readN) n = first;
  if (withSide && read >= 2) side = second;
  return true;
}

}  // namespace

bool OSCDevice::ResolveStripURL(OSCPage* page, const UString& address, std::vector<UString>& parts,
                                OSCBinding& binding, bool anyParameter) {
  binding.paramID = 0;
  SplitOSCUrl(address, parts);
  const bool pageFlip = page && page->fFlip;
  auto inout = [&](UString& part) {
    if (part == Text("inout")) {
      binding.flags |= OSCBinding::kInOutPage;
      part = Text(pageFlip ? "out" : "in");
    } else if (part == Text("Dinout")) {
      binding.flags |= OSCBinding::kInOutDevice;
      part = Text(fDeviceFlip ? "out" : "in");
    }
  };
  if (!parts.empty()) inout(parts[0]);
  if (parts.size() >= 4) inout(parts[2]);
  if (parts.size() < 4) return false;
  int32_t kind, index, section, parameter;
  // An address that is no parameter is left to the page's tables.
  if (!ConvertOSCUrlToGlobalID(parts, kind, index, section, parameter)) {
    if (!anyParameter || kind < 0 || section < 0) return false;
    parameter = 0;
  }
  int32_t side = -1;
  bool busMapped = false, inputMapped = false, outputMapped = false;

  const int32_t inputOffset = page ? page->fInputOffset : 0;
  const int32_t busOffset = page ? page->fBusOffset : 0;
  const int32_t outputOffset = page ? page->fOutputOffset : 0;
  const bool currentFlip = fCurrentPage && fCurrentPage->fFlip;
  int32_t n = index;
  bool readN = false;
  auto input = [&](uint32_t flag, int32_t offset) {
    binding.flags |= flag;
    inputMapped = true;
    index = (readN ? n : index) + offset;
  };
  auto output = [&](uint32_t flag, int32_t offset) {
    binding.flags |= flag;
    outputMapped = true;
    index = (readN ? n : index) + offset;
  };
  auto bus = [&](uint32_t flag, int32_t offset) {
    binding.flags |= flag;
    busMapped = true;
    index = (readN ? n : index) + offset;
  };
  const UString& indexPart = parts[1];
  if (ReadToken(indexPart, "fvInCS+", true, n, side, readN)) input(OSCBinding::kInputStripPage, inputOffset);
  else if (ReadToken(indexPart, "fvDInCS+", true, n, side, readN))
    input(OSCBinding::kInputStripDevice, fDeviceInputOffset);
  else if (ReadToken(indexPart, "fvEB+", false, n, side, readN)) bus(OSCBinding::kBusPage, busOffset);
  else if (ReadToken(indexPart, "fvDEB+", false, n, side, readN)) bus(OSCBinding::kBusDevice, fDeviceBusOffset);
  else if (ReadToken(indexPart, "fvOutCS+", true, n, side, readN)) output(OSCBinding::kOutputStripPage, outputOffset);
  else if (ReadToken(indexPart, "fvDOutCS+", true, n, side, readN))
    output(OSCBinding::kOutputStripDevice, fDeviceOutputOffset);
  else if (ReadToken(indexPart, "fvIOCS+", true, n, side, readN)) {
    if (currentFlip) output(OSCBinding::kOutputStripPage, outputOffset);
    else input(OSCBinding::kInputStripPage, inputOffset);
  } else if (ReadToken(indexPart, "fvDIOCS+", true, n, side, readN)) {
    if (fDeviceFlip) output(OSCBinding::kOutputStripDevice, fDeviceOutputOffset);
    else input(OSCBinding::kInputStripDevice, fDeviceInputOffset);
  }

  const UString& sectionPart = parts[2];
  int32_t s = section;
  if (ReadToken(sectionPart, "fvInCS+", true, s, side, readN)) {
    binding.flags |= OSCBinding::kInputStripPage;
    inputMapped = true;
    section = (readN ? s : section) + (page ? page->fBusInputOffset : 0);
  } else if (ReadToken(sectionPart, "fvDInCS+", true, s, side, readN)) {
    binding.flags |= OSCBinding::kInputStripDevice;
    inputMapped = true;
    section = (readN ? s : section) + fDeviceBusInputOffset;
  }
  ParamID id = 0;
  const bool made = MakeStripParamID(kind, index, section, parameter, busMapped, inputMapped, outputMapped,
                                     side, id);
  binding.paramID = made ? id : 0;
  return made;
}

bool OSCDevice::MakeStripParamID(int32_t kind, int32_t index, int32_t section, int32_t parameter,
                                 bool busMapped, bool inputMapped, bool outputMapped, int32_t side,
                                 ParamID& id) {
  Device* device = fServer ? fServer->GetDevice() : nullptr;
  if (!device) return false;
  auto inputChannel = [&](int32_t& position) {
    if (position >= int32_t(device->InputStripCount())) return false;
    position = int32_t(side != 1 ? device->InputStripChannel(uint32_t(position))
                                 : device->InputStripPartnerChannel(uint32_t(position)));
    return true;
  };
  switch (kind) {
    case 1:
      if (inputMapped && !inputChannel(index)) return false;
      break;
    case 2:
      if (busMapped && index < int32_t(device->MixCount())) index = int32_t(device->BusToMix(uint32_t(index)));
      if (inputMapped && !inputChannel(section)) return false;
      break;
    case 3:
      if (busMapped && index < int32_t(device->MixCount())) index = int32_t(device->BusToMix(uint32_t(index)));
      break;
    case 4:
      if (outputMapped) {
        if (index >= int32_t(device->OutputStripCount())) return false;
        index = int32_t(side != 1 ? device->OutputStripChannel(uint32_t(index))
                                  : device->OutputStripPartnerChannel(uint32_t(index)));
      }
      break;
    default:
      break;
  }
  id = BuildParamID(uint32_t(kind) & 0xFF, uint32_t(index) & 0xFF, uint32_t(section) & 0xFF,
                    uint32_t(parameter) & 0xFF);
  return true;
}

void OSCDevice::ChannelToStripPosition(int32_t kind, int32_t& index, int32_t& section, bool busMapped,
                                       bool inputMapped, bool outputMapped, int32_t& side) {
  Device* device = fServer ? fServer->GetDevice() : nullptr;
  if (!device) return;
  auto inputStrip = [&](int32_t& channel) {
    if ((channel & 1) && device->IsStereoInputStrip(uint32_t(channel))) side = 1;
    channel = int32_t(device->InputStripOfChannel(uint32_t(channel)));
  };
  switch (kind) {
    case 1:
      if (inputMapped) inputStrip(index);
      break;
    case 2:
      if (busMapped) index = int32_t(device->MixToBus(uint32_t(index)));
      if (inputMapped) inputStrip(section);
      break;
    case 3:
      if (busMapped) index = int32_t(device->MixToBus(uint32_t(index)));
      break;
    case 4:
      if (outputMapped) {
        if (index & 1) side = 1;
        index = int32_t(device->OutputStripOfChannel(uint32_t(index)));
      }
      break;
    default:
      break;
  }
}

void OSCDevice::ProcessMessage(const OSCQueuedMessage& received) {
  Device* device = fServer ? fServer->GetDevice() : nullptr;
  if (!fCurrentPage || !device) return;
  OSCQueuedMessage message = MapIncomingMessage(received);
  for (const auto& [key, widget] : fCurrentPage->fPreprocessingWidgets) {
    OSCQueuedMessage out;
    if (widget->Preprocess(message, out)) message = out;
  }
  std::vector<UString> parts;
  OSCBinding resolved;
  if (ResolveStripURL(fCurrentPage, message.address, parts, resolved)) {
    DispatchParameter(resolved.paramID, message, parts);
    return;
  }
  auto mapped = fCurrentPage->fUrlMap.find(message.address);
  if (mapped != fCurrentPage->fUrlMap.end()) {
    DispatchParameter(mapped->second, message, parts);
    return;
  }
  if (OSCPage* page = FindPage(message.address)) {
    SelectPage(page);
    return;
  }
  if (message.value == 1.0f && RunCommand(message.address)) return;
  for (const auto& [key, multiplexor] : fCurrentPage->fMultiplexors) {
    if (multiplexor->SelectValues().count(message.address)) {
      SelectMultiplexorValue(message.value, multiplexor, message.address);
      return;
    }
  }
}

void OSCDevice::DispatchParameter(ParamID id, const OSCQueuedMessage& message,
                                  const std::vector<UString>& parts) {
  Device* device = fServer->GetDevice();
  BindingList bindings;
  auto it = fCurrentPage->fBindings.find(id);
  if (it != fCurrentPage->fBindings.end()) bindings = it->second;
  if (bindings.empty()) {
    if (Value* value = device->GetValueByID(id)) {
      value->SetFromControlNoGang(message.value, this);
      value->CommitEdit();
    }
    if (fLink) FollowParameter(id);
    return;
  }
  for (const OSCBinding& binding : bindings) {
    if (!IsBindingActive(binding)) continue;
    if (HasFlag(binding, OSCBinding::kInRadioSet)) {
      auto set = fCurrentPage->fRadioSets.find(binding.paramID);
      if (set != fCurrentPage->fRadioSets.end())
        ProcessRadioButtonMessage(message.value, binding.paramID, parts, bindings, set->second);
    } else if (HasFlag(binding, OSCBinding::kWidget) && binding.widget) {
      if (fCurrentPage->fWidgets.count(binding.widget))
        binding.widget->MessageReceived(this, binding.paramID, message);
    } else {
      if (Value* value = device->GetValueByID(binding.paramID)) {
        value->SetFromControlNoGang(message.value, this);
        value->CommitEdit();
      }
      // The sender hears no echo of its own change, but a text binding
      // shows it the formatted result.
      if (HasFlag(binding, OSCBinding::kFloatAsString)) SendParameter(binding.paramID, {binding}, false);
    }
  }
  if (fLink) FollowParameter(id);
}

namespace {
// The console contents of the server's device, null before its window exists.
ConsoleUI* FollowedConsole(OSCServer* server) {
  DeviceControllerClient* owner = server ? server->GetOwner() : nullptr;
  return owner ? owner->GetConsoleUI() : nullptr;
}
}  // namespace

void OSCDevice::SelectPage(OSCPage* page) {
  fCurrentPage = page;
  RebuildURLMap();
  RefreshPage(page);
  if (!fLink) return;
  ConsoleUI* console = FollowedConsole(fServer);
  if (!console) return;
  // The page's address names what the console shows; the first word found wins.
  static constexpr struct {
    const char16_t* word;
    bool view;
    int which;
  } kWords[] = {{u"input", true, kAreaInputs},    {u"mix", true, kAreaMixes},
                {u"output", true, kAreaOutputs},  {u"eq", false, kPageEQ},
                {u"dynamics", false, kPageDynamics}, {u"reverb", false, kPageReverb},
                {u"channel", false, kPageChannel}};
  const UString& address = page->GetName();
  for (const auto& entry : kWords) {
    if (address.Find(UString(entry.word)) < 0) continue;
    if (entry.view)
      console->ShowArea(entry.which);
    else
      console->ShowPage(entry.which);
    return;
  }
}

void OSCDevice::FollowParameter(ParamID id) {
  if (!fLink) return;
  const double now = Orvanta::GetCurrentTime();
  if (!(now > fNextFollowTime)) return;
  ConsoleUI* console = FollowedConsole(fServer);
  Device* device = fServer ? fServer->GetDevice() : nullptr;
  if (!console || !device) return;
  console->RevealParameter(id);
  const uint32_t kind = KindOfParamID(id);
  if (kind == kBusInputProperty || kind == kBusProperty) {
    if (Value* active = device->GetDeviceValue(kActiveBus)) {
      const float mix = static_cast<float>(ChannelOfParamID(id));
      if (active->GetPositionFromHardware() != mix) active->SetFromControlNoGang(mix, this);
    }
  }
  fNextFollowTime = now + 0.1;
}

void OSCDevice::ProcessRadioButtonMessage(float value, ParamID id, const std::vector<UString>& parts,
                                          const BindingList& bindings,
                                          const std::map<float, UString>& radioSet) {
  if (parts.empty()) return;
  Device* device = fServer->GetDevice();
  auto buttonAddress = [&](const UString& button) {
    UString p[4];
    for (size_t i = 0; i < 4 && i < parts.size(); ++i) p[i] = parts[i];
    return JoinOSCUrl(p[0], p[1], p[2], p[3], button);
  };
  auto setTo = [&](float buttonValue) {
    if (Value* v = device->GetValueByID(id)) {
      v->SetFromControlNoGang(buttonValue, this);
      v->CommitEdit();
    }
  };
  auto answer = [&](const UString& button, float state) {
    for (const OSCBinding& binding : bindings) {
      if (!HasFlag(binding, OSCBinding::kInRadioSet)) continue;
      UString address = buttonAddress(button);
      if (HasFlag(binding, OSCBinding::kRouted)) address = MapOutgoingURL(address);
      SendMessage(OSCQueuedMessage(address, state, fEndpoint));
    }
  };
  const UString& pressed = parts.back();
  if (value == 1.0f) {
    for (const auto& [buttonValue, name] : radioSet)
      if (name == pressed) setTo(buttonValue);
    for (const auto& [buttonValue, name] : radioSet) answer(name, name == pressed ? 1.0f : 0.0f);
  } else if (value == 0.0f) {
    bool hasOff = false;
    for (const auto& [buttonValue, name] : radioSet) {
      if (name == Text("OFF")) {
        hasOff = true;
        setTo(buttonValue);
      }
    }
    if (hasOff)
      for (const auto& [buttonValue, name] : radioSet) answer(name, 0.0f);
  }
}

void OSCDevice::SelectMultiplexorValue(float value, OSCMultiplexor* multiplexor, const UString& variable) {
  if (!fCurrentPage || !multiplexor) return;
  const bool held = fCurrentPage->fMultiplexors.count(multiplexor) != 0;
  BeginTransaction();
  for (const auto& [id, bindings] : fCurrentPage->fBindings) {
    for (const OSCBinding& binding : bindings) {
      if (binding.multiplexor != multiplexor) continue;
      if (HasFlag(binding, OSCBinding::kInRadioSet))
        SendRadioSet(binding);
      else if (HasFlag(binding, OSCBinding::kWidget)) {
        if (binding.widget) binding.widget->Blank(this);
      } else if (held)
        SendParameter(id, bindings, true);
    }
  }
  CompleteTransaction();
  multiplexor->SelectValues()[variable] = value;
  const OSCConditionMap* active = multiplexor->ActiveOutput();
  RebuildURLMap();
  BeginTransaction();
  for (const auto& [id, bindings] : fCurrentPage->fBindings) {
    for (const OSCBinding& binding : bindings) {
      if (binding.multiplexor != multiplexor || binding.output != active || !active) continue;
      if (HasFlag(binding, OSCBinding::kInRadioSet))
        SendRadioSet(binding);
      else if (HasFlag(binding, OSCBinding::kWidget)) {
        if (binding.widget) binding.widget->ParameterChanged(this, id);
      } else if (held)
        SendParameter(id, bindings, false);
    }
  }
  CompleteTransaction();
}

// --------------------------------------------------------------- commands

void OSCDevice::PageRefresh() {
  fCurrentPage->StripsChanged();
  RebuildURLMap();
  RefreshPage(fCurrentPage);
}

void OSCDevice::DeviceRefresh() {
  NotifyPagesStripsChanged();
  RebuildURLMap();
  RefreshPage(fCurrentPage);
}

void OSCDevice::NextInputStrips() {
  OSCPage& page = *fCurrentPage;
  if (page.fInputOffset + page.fVisibleInputs + 1 <= int32_t(fServer->GetDevice()->InputStripCount())) {
    page.fBusInputOffset = ++page.fInputOffset;
    PageRefresh();
  }
}

void OSCDevice::PreviousInputStrips() {
  OSCPage& page = *fCurrentPage;
  if (page.fInputOffset > 0) {
    page.fBusInputOffset = --page.fInputOffset;
    PageRefresh();
  }
}

void OSCDevice::NextOutputStrips() {
  OSCPage& page = *fCurrentPage;
  if (page.fOutputOffset + page.fVisibleOutputs + 1 <= int32_t(fServer->GetDevice()->OutputStripCount())) {
    ++page.fOutputOffset;
    PageRefresh();
  }
}

void OSCDevice::PreviousOutputStrips() {
  if (fCurrentPage->fOutputOffset > 0) {
    --fCurrentPage->fOutputOffset;
    PageRefresh();
  }
}

void OSCDevice::NextDeviceInputStrip() {
  if (fDeviceInputOffset + 1 < int32_t(fServer->GetDevice()->InputStripCount())) {
    fDeviceBusInputOffset = ++fDeviceInputOffset;
    DeviceRefresh();
  }
}

void OSCDevice::PreviousDeviceInputStrip() {
  if (fDeviceInputOffset > 0) {
    fDeviceBusInputOffset = --fDeviceInputOffset;
    DeviceRefresh();
  }
}

void OSCDevice::NextDeviceOutputStrip() {
  if (fDeviceOutputOffset + 1 < int32_t(fServer->GetDevice()->OutputStripCount())) {
    ++fDeviceOutputOffset;
    DeviceRefresh();
  }
}

void OSCDevice::PreviousDeviceOutputStrip() {
  if (fDeviceOutputOffset > 0) {
    --fDeviceOutputOffset;
    DeviceRefresh();
  }
}

bool OSCDevice::RunCommand(const UString& address) {
  OSCPage& page = *fCurrentPage;
  Device& device = *fServer->GetDevice();
  const std::string command = OSCTo7Bit(address);
  if (command == "/fvInCS++") NextInputStrips();
  else if (command == "/fvInCS--") PreviousInputStrips();
  else if (command == "/fvDInCS++") NextDeviceInputStrip();
  else if (command == "/fvDInCS--") PreviousDeviceInputStrip();
  else if (command == "/fvOutCS++") NextOutputStrips();
  else if (command == "/fvOutCS--") PreviousOutputStrips();
  else if (command == "/fvDOutCS++") NextDeviceOutputStrip();
  else if (command == "/fvDOutCS--") PreviousDeviceOutputStrip();
  else if (command == "/fvIOCS++") page.fFlip ? NextOutputStrips() : NextInputStrips();
  else if (command == "/fvIOCS--") page.fFlip ? PreviousOutputStrips() : PreviousInputStrips();
  else if (command == "/fvDIOCS++") fDeviceFlip ? NextDeviceOutputStrip() : NextDeviceInputStrip();
  else if (command == "/fvDIOCS--") fDeviceFlip ? PreviousDeviceOutputStrip() : PreviousDeviceInputStrip();
  else if (command == "/fvInCS+=8") {
    const int32_t count = int32_t(device.InputStripCount());
    if (page.fVisibleInputs < count) {
      page.fInputOffset += 8;
      if (page.fInputOffset + page.fVisibleInputs >= count) page.fInputOffset = count - page.fVisibleInputs;
      page.fBusInputOffset = page.fInputOffset;
      PageRefresh();
    }
  } else if (command == "/fvInCS-=8") {
    page.fInputOffset = std::max(0, page.fInputOffset - 8);
    page.fBusInputOffset = page.fInputOffset;
    PageRefresh();
  } else if (command == "/fvOutCS+=8") {
    const int32_t count = int32_t(device.OutputStripCount());
    if (page.fVisibleOutputs < count) {
      page.fOutputOffset += 8;
      if (page.fOutputOffset + page.fVisibleOutputs >= count) page.fOutputOffset = count - page.fVisibleOutputs;
      PageRefresh();
    }
  } else if (command == "/fvOutCS-=8") {
    page.fOutputOffset = std::max(0, page.fOutputOffset - 8);
    PageRefresh();
  } else if (command == "/fvEB++") {
    if (page.fBusOffset + page.fVisibleBusses + 1 <= int32_t(device.MixCount())) {
      ++page.fBusOffset;
      PageRefresh();
    }
  } else if (command == "/fvEB--") {
    if (page.fBusOffset > 0) {
      --page.fBusOffset;
      PageRefresh();
    }
  } else if (command == "/fvDEB++") {
    if (fDeviceBusOffset + 1 <= int32_t(device.MixCount())) {
      ++fDeviceBusOffset;
      DeviceRefresh();
    }
  } else if (command == "/fvDEB--") {
    if (fDeviceBusOffset > 0) {
      --fDeviceBusOffset;
      DeviceRefresh();
    }
  } else if (command == "/flip") {
    page.fFlip = !page.fFlip;
    PageRefresh();
  } else if (command == "/Dflip") {
    fDeviceFlip = !fDeviceFlip;
    DeviceRefresh();
  } else {
    return false;
  }
  return true;
}

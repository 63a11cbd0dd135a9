#include "drivers/wave/common/FilterDescriptors.h"

#include <cstring>

#include "drivers/wave/common/EndpointPlan.h"
#include "drivers/wave/common/ParentCalls.h"
#include "platform/wdm/pool.h"
#include "platform/wdm/ps.h"
#include "platform/wdm/rtl.h"
#include "platform/wdm/zw.h"

namespace wave {

const GUID IID_WaveFramingSource = {0x5A41524E, 0x5746, 0x4652, {0x41, 0x4D, 0x49, 0x4E, 0x47, 0x00, 0x00, 0x01}};

namespace {

constexpr ULONG kTag = ZARN_POOL_TAG("ZARN");
constexpr uint8_t kPinNameTail[8] = {0xB5, 0x56, 0x0A, 0xC0, 0x15, 0xF2, 0x73, 0x59};
constexpr uint32_t kPairs = 48;

GUID PinGuid(uint32_t data1) {
  GUID g{data1, 0x103B, 0x41D2, {}};
  std::memcpy(g.Data4, kPinNameTail, 8);
  return g;
}

const PCPROPERTY_ITEM kFramingItems[1] = {
    {&KSPROPSETID_Connection, KSPROPERTY_CONNECTION_ALLOCATORFRAMING, PCPROPERTY_ITEM_FLAG_GET,
     &FramingPropertyHandler}};

// The card's rate window: the rates it can switch to without a restart.
void CardRateWindow(ULONG* minimum, ULONG* maximum) {
  StatusBlock status{};
  const ULONG current = CallParent(&SLKernelDispatch, &status, kCardGetSampleRate);
  *minimum = *maximum = current;
  for (uint32_t i = 0;; ++i) {
    const ULONG rate = CallParent(&SLKernelDispatch, &status, kCardGetSampleRateAtIndex, i);
    if (rate == 0) break;
    if (CallParent(&SLKernelDispatch, &status, kCardSampleRateChangeNeedsRestart, rate) != 0) continue;
    if (rate < *minimum) *minimum = rate;
    else if (rate > *maximum) *maximum = rate;
  }
}

// The family of a rate: 44100..48000, 88200..96000, 176400..192000.
bool FamilyOf(WaveParent parent, uint32_t rate, ULONG* minimum, ULONG* maximum) {
  if (rate <= 48000) {
    *minimum = 44100, *maximum = 48000;
  } else if (rate <= 96000) {
    *minimum = 88200, *maximum = 96000;
  } else if (rate <= 192000 || parent == WaveParent::Card) {
    *minimum = 176400, *maximum = 192000;
  } else {
    *minimum = *maximum = 0;
    return false;
  }
  return true;
}

// Whether a client's frequency range overlaps what the pin offers.
bool RatesMatch(const FilterSettings& s, uint32_t rate, const KSDATARANGE_AUDIO& client) {
  ULONG low, high;
  if (s.parent == WaveParent::Card && !s.realTime) {
    CardRateWindow(&low, &high);
  } else if (rate <= 48000) {
    low = 44100, high = 48000;
  } else if (rate <= 96000) {
    low = 88200, high = 96000;
  } else {
    low = 176400, high = 192000;
  }
  return client.MaximumSampleFrequency >= low && client.MinimumSampleFrequency <= high;
}

}  // namespace

uint32_t CurrentRate(WaveParent parent) {
  StatusBlock status{};
  if (parent == WaveParent::Card) return CallParent(&SLKernelDispatch, &status, kCardGetSampleRate);
  const uint32_t rate = CallParent(&ZFWAKernelDispatch, &status, kOpGetSampleRate);
  return status.code != 0 ? 1 : rate;
}

void StreamRateRange(WaveParent parent, bool realTime, ULONG* minimum, ULONG* maximum) {
  if (parent == WaveParent::Card && !realTime) {
    CardRateWindow(minimum, maximum);
    return;
  }
  FamilyOf(parent, CurrentRate(parent), minimum, maximum);
}

GUID PinNameGuid(WaveParent parent, bool capture, uint32_t firstChannel) {
  const uint32_t p = firstChannel / 2;
  if (parent == WaveParent::Interface) {
    if (p >= kPairs) return PinGuid(0xDFFB6B47);
    if (capture) return PinGuid(0xDFFB6B17 + p);
    return PinGuid(p <= 8 ? 0xDFFB6AE6 + p : 0xDFFB6AE7 + p);
  }
  if (p >= kPairs) return PinGuid(0xEEE3C0EB);
  return PinGuid(capture ? 0xEEE3C11C + p : 0xEEE3C0EC + p);
}

void PinNameText(const GUID& g, char16_t text[39]) {
  static const char kHex[] = "0123456789ABCDEF";
  char narrow[40];
  int n = 0;
  auto hex = [&](uint64_t value, int digits) {
    for (int i = digits - 1; i >= 0; --i) narrow[n++] = kHex[(value >> (i * 4)) & 0xF];
  };
  narrow[n++] = '{';
  hex(g.Data1, 8);
  narrow[n++] = '-';
  hex(g.Data2, 4);
  narrow[n++] = '-';
  if (g.Data3 == 0x41D2) {
    std::memcpy(narrow + n, "41d2", 4);
    n += 4;
  } else {
    hex(g.Data3, 4);
  }
  narrow[n++] = '-';
  hex((static_cast<uint32_t>(g.Data4[0]) << 8) | g.Data4[1], 4);
  narrow[n++] = '-';
  for (int i = 2; i < 8; ++i) hex(g.Data4[i], 2);
  narrow[n++] = '}';
  for (int i = 0; i < n; ++i) text[i] = static_cast<char16_t>(narrow[i]);
  text[n] = 0;
}

bool PinNamesShown(WaveParent parent) {
  if (parent == WaveParent::Interface) return WaveOsClass() > 3;
  RTL_OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof(info);
  return NT_SUCCESS(RtlGetVersion(&info)) && info.dwMajorVersion > 5;
}

NTSTATUS RegisterPinName(WaveParent parent, bool capture, uint32_t firstChannel, const char16_t* friendlyName) {
  if (!friendlyName) return STATUS_INVALID_PARAMETER;
  // The default name stands for every pair past the family; a display name
  // there would name only one of them.
  if (firstChannel / 2 >= kPairs) return STATUS_SUCCESS;
  static const char16_t kBase[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\MediaCategories";
  char16_t path[sizeof(kBase) / 2 + 40];
  std::memcpy(path, kBase, sizeof(kBase));
  const size_t baseLength = sizeof(kBase) / 2 - 1;
  path[baseLength] = u'\\';
  PinNameText(PinNameGuid(parent, capture, firstChannel), path + baseLength + 1);

  // The categories key and those above it belong to the system; a fresh
  // machine may not have them yet.
  OBJECT_ATTRIBUTES attributes;
  HANDLE key = nullptr;
  NTSTATUS status = STATUS_SUCCESS;
  const size_t machineLength = sizeof(u"\\Registry\\Machine") / 2 - 1;
  for (size_t end = machineLength + 1; end <= baseLength; ++end) {
    if (end != baseLength && kBase[end] != u'\\') continue;
    char16_t prefix[sizeof(kBase) / 2];
    std::memcpy(prefix, kBase, end * sizeof(char16_t));
    prefix[end] = 0;
    UNICODE_STRING prefixName;
    RtlInitUnicodeString(&prefixName, reinterpret_cast<PCWSTR>(prefix));
    InitializeObjectAttributes(&attributes, &prefixName, OBJ_KERNEL_HANDLE | OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    status = ZwCreateKey(&key, KEY_ALL_ACCESS, &attributes, 0, nullptr, REG_OPTION_NON_VOLATILE, nullptr);
    if (!NT_SUCCESS(status)) return status;
    ZwClose(key);
  }

  UNICODE_STRING name;
  RtlInitUnicodeString(&name, reinterpret_cast<PCWSTR>(path));
  InitializeObjectAttributes(&attributes, &name, OBJ_KERNEL_HANDLE | OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  status = ZwCreateKey(&key, KEY_ALL_ACCESS, &attributes, 0, nullptr, REG_OPTION_VOLATILE, nullptr);
  if (!NT_SUCCESS(status)) return status;
  UNICODE_STRING valueName;
  RtlInitUnicodeString(&valueName, reinterpret_cast<PCWSTR>(u"Name"));
  size_t length = 0;
  while (friendlyName[length]) ++length;
  status = ZwSetValueKey(key, &valueName, 0, REG_SZ, const_cast<char16_t*>(friendlyName),
                         static_cast<ULONG>((length + 1) * sizeof(char16_t)));
  ZwClose(key);
  return status;
}

FilterDescriptorBlock* NewFilterDescriptorBlock(const FilterSettings& s) {
  auto* b = static_cast<FilterDescriptorBlock*>(ExAllocatePoolZero(NonPagedPool, sizeof(FilterDescriptorBlock), kTag));
  if (!b) return nullptr;
  KSDATARANGE& range = b->streamRange.DataRange;
  range.FormatSize = sizeof(KSDATARANGE_AUDIO);
  range.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
  range.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
  range.Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
  b->streamRange.MaximumChannels = s.channels;
  b->streamRange.MinimumBitsPerSample = 16;
  b->streamRange.MaximumBitsPerSample = 32;
  StreamRateRange(s.parent, s.realTime, &b->streamRange.MinimumSampleFrequency,
                  &b->streamRange.MaximumSampleFrequency);
  b->bridgeRange.FormatSize = sizeof(KSDATARANGE);
  b->bridgeRange.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
  b->bridgeRange.SubFormat = KSDATAFORMAT_SUBTYPE_ANALOG;
  b->bridgeRange.Specifier = KSDATAFORMAT_SPECIFIER_NONE;
  b->streamRanges[0] = &b->streamRange.DataRange;
  b->bridgeRanges[0] = &b->bridgeRange;
  b->pinName = PinNameGuid(s.parent, s.capture, s.firstChannel);

  const PCAUTOMATION_TABLE* table = nullptr;
  if (s.realTime) {
    b->framingTable.PropertyItemSize = sizeof(PCPROPERTY_ITEM);
    b->framingTable.PropertyCount = 1;
    b->framingTable.Properties = kFramingItems;
    table = &b->framingTable;
  }
  auto pin = [&](PCPIN_DESCRIPTOR& p, bool streaming, KSPIN_DATAFLOW flow, KSPIN_COMMUNICATION communication,
                 const GUID* category) {
    p.MaxGlobalInstanceCount = streaming ? 1 : 0;
    p.MaxFilterInstanceCount = streaming ? 1 : 0;
    p.MinFilterInstanceCount = 0;
    p.AutomationTable = table;
    p.KsPinDescriptor.DataRangesCount = 1;
    p.KsPinDescriptor.DataRanges = streaming ? b->streamRanges : b->bridgeRanges;
    p.KsPinDescriptor.DataFlow = flow;
    p.KsPinDescriptor.Communication = communication;
    p.KsPinDescriptor.Category = category;
    p.KsPinDescriptor.Name = streaming ? nullptr : &b->pinName;
  };
  pin(b->renderPins[0], true, KSPIN_DATAFLOW_IN, KSPIN_COMMUNICATION_SINK, &KSCATEGORY_RENDER);
  pin(b->renderPins[1], false, KSPIN_DATAFLOW_OUT, KSPIN_COMMUNICATION_NONE, &KSNODETYPE_SPEAKER);
  pin(b->capturePins[0], true, KSPIN_DATAFLOW_OUT, KSPIN_COMMUNICATION_SINK, &KSCATEGORY_CAPTURE);
  pin(b->capturePins[1], false, KSPIN_DATAFLOW_IN, KSPIN_COMMUNICATION_BRIDGE, &KSNODETYPE_SPEAKER);

  const bool card = s.parent == WaveParent::Card;
  b->renderNode = PCNODE_DESCRIPTOR{0, table, card ? &KSNODETYPE_DAC : &KSNODETYPE_SPEAKER, nullptr};
  b->captureNode = PCNODE_DESCRIPTOR{0, table, card ? &KSNODETYPE_ADC : &KSNODETYPE_SPEAKER, nullptr};
  b->renderConnections[0] = PCCONNECTION_DESCRIPTOR{PCFILTER_NODE, 0, 0, 1};
  b->renderConnections[1] = PCCONNECTION_DESCRIPTOR{0, 0, PCFILTER_NODE, 1};
  b->captureConnections[0] = PCCONNECTION_DESCRIPTOR{PCFILTER_NODE, 1, 0, 1};
  b->captureConnections[1] = PCCONNECTION_DESCRIPTOR{0, 0, PCFILTER_NODE, 0};
  auto filter = [&](PCFILTER_DESCRIPTOR& f, PCPIN_DESCRIPTOR* pins, PCNODE_DESCRIPTOR* node,
                    PCCONNECTION_DESCRIPTOR* connections) {
    f.Version = 0;
    f.AutomationTable = table;
    f.PinSize = sizeof(PCPIN_DESCRIPTOR);
    f.PinCount = 2;
    f.Pins = pins;
    f.NodeSize = sizeof(PCNODE_DESCRIPTOR);
    f.NodeCount = 1;
    f.Nodes = node;
    f.ConnectionCount = 2;
    f.Connections = connections;
    f.CategoryCount = 0;
    f.Categories = nullptr;
  };
  filter(b->renderFilter, b->renderPins, &b->renderNode, b->renderConnections);
  filter(b->captureFilter, b->capturePins, &b->captureNode, b->captureConnections);
  return b;
}

void FreeFilterDescriptorBlock(FilterDescriptorBlock* block) {
  if (block) ExFreePoolWithTag(block, kTag);
}

NTSTATUS WaveDataRangeIntersection(const FilterSettings& s, PKSDATARANGE clientRange, PKSDATARANGE ownRange,
                                   ULONG outputSize, PVOID resultantFormat, PULONG resultantFormatLength) {
  if (!clientRange || !ownRange || !resultantFormatLength) return STATUS_INVALID_PARAMETER;
  const bool dsound = clientRange->Specifier == KSDATAFORMAT_SPECIFIER_DSOUND;
  if (!dsound && !(clientRange->Specifier == KSDATAFORMAT_SPECIFIER_WAVEFORMATEX)) return STATUS_NOT_SUPPORTED;
  // A range shorter than an audio range has no channel, bit or rate
  // fields to compare.
  if (clientRange->FormatSize < sizeof(KSDATARANGE_AUDIO)) return STATUS_NO_MATCH;
  const auto& client = *reinterpret_cast<const KSDATARANGE_AUDIO*>(clientRange);
  const uint32_t rate = CurrentRate(s.parent);

  if (!dsound) {
    constexpr ULONG kSize = sizeof(KSDATAFORMAT_WAVEFORMATEXTENSIBLE);
    if (outputSize == 0) {
      *resultantFormatLength = kSize;
      return STATUS_BUFFER_OVERFLOW;
    }
    if (outputSize < kSize || !resultantFormat) return STATUS_BUFFER_TOO_SMALL;
    if (client.MaximumChannels < s.channels) return STATUS_NO_MATCH;
    KSDATAFORMAT_WAVEFORMATEXTENSIBLE answer{};
    std::memcpy(&answer.DataFormat, ownRange, sizeof(KSDATAFORMAT));
    answer.DataFormat.FormatSize = kSize;
    WAVEFORMATEX& wave = answer.WaveFormatExt.Format;
    wave.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    wave.nChannels = static_cast<USHORT>(s.channels);
    wave.nSamplesPerSec = rate;
    if (!RatesMatch(s, rate, client)) return STATUS_NO_MATCH;
    if (client.MaximumBitsPerSample <= 15 || client.MinimumBitsPerSample > 24) return STATUS_NO_MATCH;
    const bool narrow = client.MaximumBitsPerSample < 24;
    wave.wBitsPerSample = narrow ? 16 : 32;
    answer.WaveFormatExt.Samples.wValidBitsPerSample = narrow ? 16 : 24;
    answer.WaveFormatExt.dwChannelMask = 0;
    wave.nBlockAlign = static_cast<USHORT>(wave.wBitsPerSample / 8 * s.channels);
    wave.cbSize = 22;
    wave.nAvgBytesPerSec = rate * wave.nBlockAlign;
    answer.WaveFormatExt.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    answer.DataFormat.SampleSize = wave.nBlockAlign;
    std::memcpy(resultantFormat, &answer, kSize);
    *resultantFormatLength = kSize;
    return STATUS_SUCCESS;
  }

  constexpr ULONG kSize = sizeof(KSDATAFORMAT_DSOUND);
  if (!(clientRange->MajorFormat == KSDATAFORMAT_TYPE_AUDIO) || !(clientRange->SubFormat == KSDATAFORMAT_SUBTYPE_PCM))
    return STATUS_INVALID_PARAMETER;
  if (outputSize == 0) {
    *resultantFormatLength = kSize;
    return STATUS_BUFFER_OVERFLOW;
  }
  if (outputSize < kSize || !resultantFormat) return STATUS_BUFFER_TOO_SMALL;
  KSDATAFORMAT_DSOUND answer{};
  std::memcpy(&answer.DataFormat, clientRange, sizeof(KSDATAFORMAT));
  answer.DataFormat.FormatSize = kSize;
  answer.DataFormat.Specifier = KSDATAFORMAT_SPECIFIER_DSOUND;
  *resultantFormatLength = kSize;
  if (client.MaximumChannels < s.channels) return STATUS_NO_MATCH;
  WAVEFORMATEX& wave = answer.BufferDesc.WaveFormatEx;
  wave.wFormatTag = WAVE_FORMAT_PCM;
  wave.nChannels = static_cast<USHORT>(s.channels);
  wave.nSamplesPerSec = rate;
  if (!RatesMatch(s, rate, client)) return STATUS_NO_MATCH;
  if (client.MaximumBitsPerSample <= 15 || client.MinimumBitsPerSample > 24) return STATUS_NO_MATCH;
  if (client.MaximumBitsPerSample <= 16) {
    wave.wBitsPerSample = 16;
    answer.DataFormat.SampleSize = 2 * s.channels;
  } else {
    wave.wBitsPerSample = 24;
    answer.DataFormat.SampleSize = 4 * s.channels;
  }
  wave.cbSize = 0;
  wave.nBlockAlign = static_cast<USHORT>(wave.wBitsPerSample / 8 * s.channels);
  wave.nAvgBytesPerSec = wave.nBlockAlign * rate;
  std::memcpy(resultantFormat, &answer, kSize);
  return STATUS_SUCCESS;
}

NTSTATUS FramingPropertyHandler(PCPROPERTY_REQUEST* request) {
  if (!request) return STATUS_INVALID_PARAMETER;
  if (request->Verb & KSPROPERTY_TYPE_BASICSUPPORT) {
    if (request->ValueSize < sizeof(ULONG) || !request->Value) {
      request->ValueSize = sizeof(ULONG);
      return STATUS_BUFFER_TOO_SMALL;
    }
    const ULONG access = KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_BASICSUPPORT;
    std::memcpy(request->Value, &access, sizeof(access));
    request->ValueSize = sizeof(ULONG);
    return STATUS_SUCCESS;
  }
  if (!(request->Verb & KSPROPERTY_TYPE_GET)) return STATUS_INVALID_PARAMETER;
  if (request->ValueSize < sizeof(KSALLOCATOR_FRAMING) || !request->Value) {
    request->ValueSize = sizeof(KSALLOCATOR_FRAMING);
    return STATUS_BUFFER_TOO_SMALL;
  }
  if (!request->MinorTarget) return STATUS_INVALID_PARAMETER;
  PVOID source = nullptr;
  if (!NT_SUCCESS(request->MinorTarget->QueryInterface(IID_WaveFramingSource, &source)) || !source)
    return STATUS_INVALID_PARAMETER;
  KSALLOCATOR_FRAMING framing{};
  framing.OptionsFlags = KSALLOCATOR_REQUIREMENTF_SYSTEM_MEMORY;
  framing.PoolType = 0;
  framing.Frames = 0;
  framing.FrameSize = static_cast<FramingSource*>(source)->FramingBytes();
  framing.FileAlignment = FILE_LONG_ALIGNMENT;
  std::memcpy(request->Value, &framing, sizeof(framing));
  request->ValueSize = sizeof(framing);
  return STATUS_SUCCESS;
}

}  // namespace wave

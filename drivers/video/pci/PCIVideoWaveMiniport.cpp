#include "drivers/video/pci/PCIVideoWaveMiniport.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "drivers/video/pci/AudioEngine.h"
#include "drivers/video/pci/PCIVideoDevice.h"
#include "drivers/video/pci/PCIVideoWaveStream.h"

namespace pcivideo {

namespace {

constexpr ULONG kWaveTag = ZarnPoolTag("ZARN");
constexpr ULONG kMinRate = 44100, kMaxRate = 96000;

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool ParseGuid(const char* text, GUID* guid) {
  if (!text || std::strlen(text) != 38 || text[0] != '{' || text[37] != '}') return false;
  uint8_t bytes[16];
  int n = 0;
  for (int i = 1; i < 37; ++i) {
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (text[i] != '-') return false;
      continue;
    }
    const int hi = Hex(text[i]), lo = Hex(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[n++] = static_cast<uint8_t>(hi << 4 | lo);
    ++i;
  }
  guid->Data1 = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
  guid->Data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
  guid->Data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
  std::memcpy(guid->Data4, bytes + 8, 8);
  return true;
}

PCIVideoWaveMiniport::~PCIVideoWaveMiniport() {
  if (fPort) fPort->Release();
  if (fDevice) fDevice->Release();
}

NTSTATUS PCIVideoWaveMiniport::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (!object) return STATUS_INVALID_PARAMETER;
  if (iid == IID_IMiniport || iid == IID_IMiniportWaveCyclic) {
    *object = static_cast<IMiniportWaveCyclic*>(this);
    AddRef();
    return STATUS_SUCCESS;
  }
  return CUnknown::NonDelegatingQueryInterface(iid, object);
}

uint32_t PCIVideoWaveMiniport::SwapCode() const {
  return fDevice && fDevice->Model() ? fDevice->Model()->PairSwap() : 0;
}

AudioEngine* PCIVideoWaveMiniport::Engine() const { return fDevice ? fDevice->Engine() : nullptr; }

NTSTATUS PCIVideoWaveMiniport::SetEndpoint(PCIVideoDevice* device, uint32_t pinPair, const EndpointEntry& entry) {
  if (fDevice || !device) return STATUS_UNSUCCESSFUL;
  fDevice = device;
  fDevice->Retain();
  fPinPair = pinPair;
  fEntry = entry;
  ParseGuid(entry.pinName, &fPinName);
  fCapture = entry.direction == 1 ? 2 : 0;
  fRender = entry.direction == 1 ? 0 : 2;
  return STATUS_SUCCESS;
}

NTSTATUS PCIVideoWaveMiniport::Init(PUNKNOWN, PRESOURCELIST, PPORTWAVECYCLIC port) {
  if ((!fCapture && !fRender) || !fDevice) return STATUS_UNSUCCESSFUL;
  const bool render = fRender != 0;
  fStreamRange.DataRange.FormatSize = sizeof(KSDATARANGE_AUDIO);
  fStreamRange.DataRange.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
  fStreamRange.DataRange.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
  fStreamRange.DataRange.Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
  fStreamRange.MaximumChannels = render ? fRender : fCapture;
  fStreamRange.MinimumBitsPerSample = 16;
  fStreamRange.MaximumBitsPerSample = 32;
  fStreamRange.MinimumSampleFrequency = kMinRate;
  fStreamRange.MaximumSampleFrequency = kMaxRate;
  fBridgeRange.FormatSize = sizeof(KSDATARANGE);
  fBridgeRange.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
  fBridgeRange.SubFormat = KSDATAFORMAT_SUBTYPE_ANALOG;
  fBridgeRange.Specifier = KSDATAFORMAT_SPECIFIER_NONE;
  fStreamRanges[0] = &fStreamRange.DataRange;
  fBridgeRanges[0] = &fBridgeRange;
  PCPIN_DESCRIPTOR& stream = fPins[0];
  stream.MaxGlobalInstanceCount = stream.MaxFilterInstanceCount = static_cast<ULONG>(-1);
  stream.KsPinDescriptor.DataRangesCount = 1;
  stream.KsPinDescriptor.DataRanges = fStreamRanges;
  stream.KsPinDescriptor.DataFlow = render ? KSPIN_DATAFLOW_IN : KSPIN_DATAFLOW_OUT;
  stream.KsPinDescriptor.Communication = KSPIN_COMMUNICATION_SINK;
  stream.KsPinDescriptor.Category = render ? &KSCATEGORY_RENDER : &KSCATEGORY_CAPTURE;
  PCPIN_DESCRIPTOR& bridge = fPins[1];
  bridge.KsPinDescriptor.DataRangesCount = 1;
  bridge.KsPinDescriptor.DataRanges = fBridgeRanges;
  bridge.KsPinDescriptor.DataFlow = render ? KSPIN_DATAFLOW_OUT : KSPIN_DATAFLOW_IN;
  bridge.KsPinDescriptor.Communication = KSPIN_COMMUNICATION_NONE;
  bridge.KsPinDescriptor.Category = &KSNODETYPE_DIGITAL_AUDIO_INTERFACE;
  bridge.KsPinDescriptor.Name = &fPinName;
  fNodes[0].Type = render ? &KSNODETYPE_DAC : &KSNODETYPE_ADC;
  if (render) {
    fConnections[0] = {PCFILTER_NODE, 0, 0, 1};
    fConnections[1] = {0, 0, PCFILTER_NODE, 1};
  } else {
    fConnections[0] = {PCFILTER_NODE, 1, 0, 1};
    fConnections[1] = {0, 0, PCFILTER_NODE, 0};
  }
  fFilter = PCFILTER_DESCRIPTOR{0, nullptr, sizeof(PCPIN_DESCRIPTOR), 2, fPins, sizeof(PCNODE_DESCRIPTOR), 1,
                                fNodes, 2, fConnections, 0, nullptr};
  fPort = port;
  if (fPort) fPort->AddRef();
  fInitialised = true;
  return STATUS_SUCCESS;
}

NTSTATUS PCIVideoWaveMiniport::GetDescription(PPCFILTER_DESCRIPTOR* description) {
  if (!description || !fInitialised) return STATUS_UNSUCCESSFUL;
  *description = &fFilter;
  return STATUS_SUCCESS;
}

NTSTATUS PCIVideoWaveMiniport::DataRangeIntersection(ULONG, PKSDATARANGE clientRange, PKSDATARANGE ownRange,
                                                     ULONG bufferSize, PVOID result, PULONG resultSize) {
  if (!clientRange || !ownRange || !resultSize) return STATUS_INVALID_PARAMETER;
  const bool dsound = clientRange->Specifier == KSDATAFORMAT_SPECIFIER_DSOUND;
  if (!dsound && clientRange->Specifier != KSDATAFORMAT_SPECIFIER_WAVEFORMATEX) return STATUS_NOT_SUPPORTED;
  if (dsound && (clientRange->MajorFormat != KSDATAFORMAT_TYPE_AUDIO ||
                 clientRange->SubFormat != KSDATAFORMAT_SUBTYPE_PCM))
    return STATUS_INVALID_PARAMETER;
  const ULONG size = dsound ? sizeof(KSDATAFORMAT_DSOUND) : sizeof(KSDATAFORMAT_WAVEFORMATEXTENSIBLE);
  if (bufferSize == 0) {
    *resultSize = size;
    return STATUS_BUFFER_OVERFLOW;
  }
  if (bufferSize < size || !result) return STATUS_BUFFER_TOO_SMALL;
  // The client's range must be an audio range to be compared.
  if (clientRange->FormatSize < sizeof(KSDATARANGE_AUDIO)) return STATUS_NO_MATCH;
  const auto* client = reinterpret_cast<const KSDATARANGE_AUDIO*>(clientRange);
  const ULONG channels = fRender ? fRender : fCapture;
  if (client->MaximumChannels < channels) return STATUS_NO_MATCH;
  AudioEngine* engine = Engine();
  const ULONG rate = engine ? engine->CurrentRate() : 48000;
  const bool mayChange = engine && engine->RateMayChange();
  const ULONG low = mayChange ? kMinRate : rate, high = mayChange ? kMaxRate : rate;
  if (client->MaximumSampleFrequency < low || client->MinimumSampleFrequency > high) return STATUS_NO_MATCH;
  if (client->MaximumBitsPerSample < 16 || client->MinimumBitsPerSample > 24) return STATUS_NO_MATCH;
  std::memset(result, 0, size);
  if (!dsound) {
    auto* f = static_cast<KSDATAFORMAT_WAVEFORMATEXTENSIBLE*>(result);
    f->DataFormat = *ownRange;
    f->DataFormat.FormatSize = size;
    const USHORT container = client->MaximumBitsPerSample < 24 ? 16 : 32;
    WAVEFORMATEXTENSIBLE& w = f->WaveFormatExt;
    w.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    w.Format.nChannels = static_cast<USHORT>(channels);
    w.Format.nSamplesPerSec = rate;
    w.Format.wBitsPerSample = container;
    w.Samples.wValidBitsPerSample = container == 16 ? 16 : 24;
    w.Format.nBlockAlign = static_cast<USHORT>(container / 8 * channels);
    w.Format.nAvgBytesPerSec = w.Format.nBlockAlign * rate;
    w.Format.cbSize = 22;
    w.dwChannelMask = channels == 2 ? 3 : 0;
    w.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    f->DataFormat.SampleSize = w.Format.nBlockAlign;
  } else {
    auto* f = static_cast<KSDATAFORMAT_DSOUND*>(result);
    f->DataFormat = *ownRange;
    f->DataFormat.FormatSize = size;
    const USHORT bits = client->MaximumBitsPerSample <= 16 ? 16 : 24;
    WAVEFORMATEX& w = f->BufferDesc.WaveFormatEx;
    w.wFormatTag = WAVE_FORMAT_PCM;
    w.nChannels = static_cast<USHORT>(channels);
    w.nSamplesPerSec = rate;
    w.wBitsPerSample = bits;
    w.nBlockAlign = static_cast<USHORT>(bits / 8 * channels);
    w.nAvgBytesPerSec = w.nBlockAlign * rate;
    f->DataFormat.SampleSize = (bits == 16 ? 2 : 4) * channels;
  }
  *resultSize = size;
  return STATUS_SUCCESS;
}

NTSTATUS PCIVideoWaveMiniport::NewStream(PMINIPORTWAVECYCLICSTREAM* stream, PUNKNOWN outer, POOL_TYPE, ULONG pin,
                                         BOOLEAN capture, PKSDATAFORMAT format, PDMACHANNEL* dma,
                                         PSERVICEGROUP* group) {
  if (!stream || !dma || !group || !fInitialised) return STATUS_INVALID_PARAMETER;
  // Only the streaming pin carries a stream; its direction is the filter's.
  if (pin >= fFilter.PinCount || fPins[pin].KsPinDescriptor.Communication != KSPIN_COMMUNICATION_SINK ||
      (capture != 0) != (fCapture != 0))
    return STATUS_INVALID_PARAMETER;
  auto* s = new (NonPagedPool, kWaveTag) PCIVideoWaveStream(outer, this, Engine(), capture != 0);
  if (!s) return STATUS_INSUFFICIENT_RESOURCES;
  s->NonDelegatingAddRef();
  NTSTATUS status = s->SetFormat(format);
  PSERVICEGROUP serviceGroup = nullptr;
  if (NT_SUCCESS(status)) status = PcNewServiceGroup(&serviceGroup, nullptr);
  PCIVideoDmaChannel* channel = nullptr;
  if (NT_SUCCESS(status)) {
    channel = new (NonPagedPool, kWaveTag) PCIVideoDmaChannel(nullptr);
    if (!channel) status = STATUS_INSUFFICIENT_RESOURCES;
    else channel->NonDelegatingAddRef();
  }
  if (NT_SUCCESS(status)) status = channel->AllocateBuffer(s->NotificationSize() * s->BlockAlign(), nullptr);
  if (!NT_SUCCESS(status)) {
    if (channel) channel->Release();
    if (serviceGroup) serviceGroup->Release();
    s->NonDelegatingRelease();
    return status;
  }
  s->Attach(channel, serviceGroup, fPort);
  *stream = s;
  *dma = channel;
  *group = serviceGroup;
  return STATUS_SUCCESS;
}

}  // namespace pcivideo

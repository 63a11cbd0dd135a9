// Endpoints for the stream tests: a miniport of either kind on its port,
// on the interface driver's shell answering 2 inputs, 2 outputs, a period
// of `subBlocks` sub-blocks and 48000 Hz, and the period fan-out driven by
// the test with blocks of its own.
#pragma once

#include <cstring>
#include <vector>

#include "drivers/wave/common/WaveMiniports.h"
#include "drivers/wave/tests/WaveTestSupport.h"
#include "platform/ks/ports.h"

namespace wave_test {

constexpr ULONG kTestTag = ZARN_POOL_TAG("ZARN");

inline KSDATAFORMAT_WAVEFORMATEX PcmFormat(uint16_t channels, uint16_t bits, uint16_t blockAlign,
                                           uint32_t rate = 48000) {
  KSDATAFORMAT_WAVEFORMATEX f{};
  f.DataFormat.FormatSize = sizeof(f);
  f.DataFormat.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
  f.DataFormat.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
  f.DataFormat.Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
  f.WaveFormatEx.wFormatTag = WAVE_FORMAT_PCM;
  f.WaveFormatEx.nChannels = channels;
  f.WaveFormatEx.nSamplesPerSec = rate;
  f.WaveFormatEx.wBitsPerSample = bits;
  f.WaveFormatEx.nBlockAlign = blockAlign;
  f.WaveFormatEx.nAvgBytesPerSec = rate * blockAlign;
  return f;
}

class InterfaceEndpoints {
 public:
  explicit InterfaceEndpoints(uint32_t subBlocks = 2, uint32_t rate = 48000) : fBlock(2, 2, subBlocks) {
    fParent.SetAnswer(47, 2);
    fParent.SetAnswer(53, 2);
    fParent.SetAnswer(62, subBlocks);
    fParent.SetAnswer(29, rate);
  }
  ~InterfaceEndpoints() {
    for (platform::ks::PortWaveCyclic* p : fCyclicPorts) p->Disconnect();
    for (platform::ks::PortWaveRT* p : fRTPorts) p->Disconnect();
    for (IUnknown* p : fReleases) p->Release();
  }

  // A WaveCyclic miniport on its port; the port keeps it.
  wave::WaveCyclicMiniport* Cyclic(bool capture, uint32_t firstChannel, platform::ks::PortWaveCyclic** portOut) {
    auto* miniport = new (NonPagedPool, kTestTag) wave::WaveCyclicMiniport(nullptr, wave::WaveParent::Interface);
    miniport->NonDelegatingAddRef();
    Setup(miniport, capture, firstChannel);
    PPORT port = nullptr;
    PcNewPort(&port, CLSID_PortWaveCyclic);
    auto* cyclic = static_cast<platform::ks::PortWaveCyclic*>(static_cast<IPortWaveCyclic*>(port));
    init = port->Init(nullptr, nullptr, static_cast<IMiniportWaveCyclic*>(miniport), nullptr, nullptr);
    static_cast<IMiniportWaveCyclic*>(miniport)->Release();
    fReleases.push_back(port);
    fCyclicPorts.push_back(cyclic);
    if (portOut) *portOut = cyclic;
    return miniport;
  }
  wave::WaveRTMiniport* RT(bool capture, uint32_t firstChannel) {
    auto* miniport = new (NonPagedPool, kTestTag) wave::WaveRTMiniport(nullptr, wave::WaveParent::Interface);
    miniport->NonDelegatingAddRef();
    Setup(miniport, capture, firstChannel);
    PPORT port = nullptr;
    PcNewPort(&port, CLSID_PortWaveRT);
    init = port->Init(nullptr, nullptr, static_cast<IMiniportWaveRT*>(miniport), nullptr, nullptr);
    static_cast<IMiniportWaveRT*>(miniport)->Release();
    fReleases.push_back(port);
    fRTPorts.push_back(static_cast<platform::ks::PortWaveRT*>(static_cast<IPortWaveRT*>(port)));
    return miniport;
  }
  // One parent period: the session's fan-out over the test's block.
  void Period() {
    wave::WaveSession* session = wave::WaveSession::Current(wave::WaveParent::Interface);
    ASSERT_NE(session, nullptr);
    std::fill(fBlock.words.begin(), fBlock.words.end(), 0);
    for (uint32_t s = 0; s < fBlock.subBlocks; ++s)
      for (uint32_t k = 0; k < 2; ++k)
        for (uint32_t j = 0; j < 16; ++j) fBlock.Input(k, s, j) = inputValue;
    wave::WaveSession::PeriodFanOut(reinterpret_cast<uint64_t>(session), 0, reinterpret_cast<uint64_t>(fBlock.Bytes()),
                                    reinterpret_cast<uint64_t>(fBlock.Bytes()));
  }
  InterfaceBlock& Block() { return fBlock; }
  InterfaceParent& Parent() { return fParent; }
  NTSTATUS init = STATUS_UNSUCCESSFUL;
  int32_t inputValue = 0;

 private:
  template <typename M>
  void Setup(M* miniport, bool capture, uint32_t firstChannel) {
    miniport->SetCapture(capture);
    miniport->SetChannels(firstChannel, 2);
    wave::NameString *subdevice = nullptr, *friendly = nullptr;
    miniport->GetNameObjects(&subdevice, &friendly, firstChannel);
    subdevice->Set(u"Wave1");
    friendly->Set(capture ? u"In 1-2" : u"Out 1-2");
  }

  InterfaceParent fParent;
  InterfaceBlock fBlock;
  std::vector<IUnknown*> fReleases;
  std::vector<platform::ks::PortWaveCyclic*> fCyclicPorts;
  std::vector<platform::ks::PortWaveRT*> fRTPorts;
};

}  // namespace wave_test

// Prints the kernel-streaming record sizes and the identifiers the video
// card's endpoints use, as this system defines them, for the check that
// holds them against another compiler's Windows headers.
#include <cstdio>

#include "platform/ks/ks.h"
#include "platform/ks/portcls.h"

namespace {

void Guid(const char* name, const GUID& g) {
  std::printf("guid %s %08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X\n", name, g.Data1, g.Data2, g.Data3,
              g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

}  // namespace

int main() {
  std::printf("size KSDATAFORMAT %zu\n", sizeof(KSDATAFORMAT));
  std::printf("size WAVEFORMATEX %zu\n", sizeof(WAVEFORMATEX));
  std::printf("size WAVEFORMATEXTENSIBLE %zu\n", sizeof(WAVEFORMATEXTENSIBLE));
  std::printf("size KSDATARANGE_AUDIO %zu\n", sizeof(KSDATARANGE_AUDIO));
  std::printf("size KSDSOUND_BUFFERDESC %zu\n", sizeof(KSDSOUND_BUFFERDESC));
  std::printf("size KSDATAFORMAT_WAVEFORMATEX %zu\n", sizeof(KSDATAFORMAT_WAVEFORMATEX));
  std::printf("size KSDATAFORMAT_DSOUND %zu\n", sizeof(KSDATAFORMAT_DSOUND));
  Guid("KSDATAFORMAT_TYPE_AUDIO", KSDATAFORMAT_TYPE_AUDIO);
  Guid("KSDATAFORMAT_SUBTYPE_PCM", KSDATAFORMAT_SUBTYPE_PCM);
  Guid("KSDATAFORMAT_SUBTYPE_ANALOG", KSDATAFORMAT_SUBTYPE_ANALOG);
  Guid("KSDATAFORMAT_SPECIFIER_WAVEFORMATEX", KSDATAFORMAT_SPECIFIER_WAVEFORMATEX);
  Guid("KSDATAFORMAT_SPECIFIER_DSOUND", KSDATAFORMAT_SPECIFIER_DSOUND);
  Guid("KSDATAFORMAT_SPECIFIER_NONE", KSDATAFORMAT_SPECIFIER_NONE);
  Guid("KSCATEGORY_AUDIO", KSCATEGORY_AUDIO);
  Guid("KSCATEGORY_RENDER", KSCATEGORY_RENDER);
  Guid("KSCATEGORY_CAPTURE", KSCATEGORY_CAPTURE);
  Guid("KSNODETYPE_DAC", KSNODETYPE_DAC);
  Guid("KSNODETYPE_ADC", KSNODETYPE_ADC);
  Guid("KSNODETYPE_DIGITAL_AUDIO_INTERFACE", KSNODETYPE_DIGITAL_AUDIO_INTERFACE);
  Guid("IID_IMiniport", IID_IMiniport);
  Guid("IID_IMiniportWaveCyclic", IID_IMiniportWaveCyclic);
  Guid("IID_IMiniportWaveCyclicStream", IID_IMiniportWaveCyclicStream);
  Guid("IID_IDmaChannel", IID_IDmaChannel);
  Guid("IID_IServiceGroup", IID_IServiceGroup);
  Guid("IID_IAdapterPowerManagement", IID_IAdapterPowerManagement);
  Guid("IID_IPortWaveCyclic", IID_IPortWaveCyclic);
  Guid("CLSID_PortWaveCyclic", CLSID_PortWaveCyclic);
  return 0;
}

// Kernel-streaming records: data formats and ranges, the audio and
// DirectSound format records, allocator framing, positions and the WaveRT
// register records, stream states and the identifiers the audio drivers
// name. Sizes are the wire sizes the port class and the audio engine
// exchange, checked below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32/types.h"

#pragma pack(push, 1)

struct KSDATAFORMAT {
  ULONG FormatSize;
  ULONG Flags;
  ULONG SampleSize;
  ULONG Reserved;
  GUID MajorFormat;
  GUID SubFormat;
  GUID Specifier;
};
typedef KSDATAFORMAT KSDATARANGE;
typedef KSDATAFORMAT* PKSDATAFORMAT;
typedef KSDATARANGE* PKSDATARANGE;
static_assert(sizeof(KSDATARANGE) == 64);


struct WAVEFORMATEX {
  USHORT wFormatTag;
  USHORT nChannels;
  ULONG nSamplesPerSec;
  ULONG nAvgBytesPerSec;
  USHORT nBlockAlign;
  USHORT wBitsPerSample;
  USHORT cbSize;
};
static_assert(sizeof(WAVEFORMATEX) == 18);

struct WAVEFORMATEXTENSIBLE {
  WAVEFORMATEX Format;
  union {
    USHORT wValidBitsPerSample;
    USHORT wSamplesPerBlock;
    USHORT wReserved;
  } Samples;
  ULONG dwChannelMask;
  GUID SubFormat;
};
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == 40);

struct KSDATAFORMAT_WAVEFORMATEX {
  KSDATAFORMAT DataFormat;
  WAVEFORMATEX WaveFormatEx;
};
typedef KSDATAFORMAT_WAVEFORMATEX* PKSDATAFORMAT_WAVEFORMATEX;
static_assert(sizeof(KSDATAFORMAT_WAVEFORMATEX) == 82);

struct KSDATAFORMAT_WAVEFORMATEXTENSIBLE {
  KSDATAFORMAT DataFormat;
  WAVEFORMATEXTENSIBLE WaveFormatExt;
};
static_assert(sizeof(KSDATAFORMAT_WAVEFORMATEXTENSIBLE) == 104);

struct KSDSOUND_BUFFERDESC {
  ULONG Flags;
  ULONG Control;
  WAVEFORMATEX WaveFormatEx;
};
static_assert(sizeof(KSDSOUND_BUFFERDESC) == 26);

struct KSDATAFORMAT_DSOUND {
  KSDATAFORMAT DataFormat;
  KSDSOUND_BUFFERDESC BufferDesc;
};
static_assert(sizeof(KSDATAFORMAT_DSOUND) == 90);

#pragma pack(pop)

// The audio range: five 4-byte fields after the 64-byte header, the whole
// padded to a multiple of eight as the port class lays it out.
struct alignas(8) KSDATARANGE_AUDIO {
  KSDATARANGE DataRange;
  ULONG MaximumChannels;
  ULONG MinimumBitsPerSample;
  ULONG MaximumBitsPerSample;
  ULONG MinimumSampleFrequency;
  ULONG MaximumSampleFrequency;
};
typedef KSDATARANGE_AUDIO* PKSDATARANGE_AUDIO;
static_assert(sizeof(KSDATARANGE_AUDIO) == 88);

// The music range of a MIDI pin: the 64-byte header, the technology, the
// channels, notes and channel mask.
struct alignas(8) KSDATARANGE_MUSIC {
  KSDATARANGE DataRange;
  GUID Technology;
  ULONG Channels;
  ULONG Notes;
  ULONG ChannelMask;
};
typedef KSDATARANGE_MUSIC* PKSDATARANGE_MUSIC;
static_assert(sizeof(KSDATARANGE_MUSIC) == 96);

struct KSALLOCATOR_FRAMING {
  ULONG OptionsFlags;  // RequirementsFlags
  ULONG PoolType;
  ULONG Frames;
  ULONG FrameSize;
  ULONG FileAlignment;
  ULONG Reserved;
};
static_assert(sizeof(KSALLOCATOR_FRAMING) == 24);
#define KSALLOCATOR_REQUIREMENTF_SYSTEM_MEMORY 0x00000002u
#define FILE_LONG_ALIGNMENT 0x00000003u

struct KSAUDIO_POSITION {
  ULONGLONG PlayOffset;
  ULONGLONG WriteOffset;
};
typedef KSAUDIO_POSITION* PKSAUDIO_POSITION;
static_assert(sizeof(KSAUDIO_POSITION) == 16);

struct KSRTAUDIO_HWLATENCY {
  ULONG FifoSize;
  ULONG ChipsetDelay;
  ULONG CodecDelay;
};
typedef KSRTAUDIO_HWLATENCY* PKSRTAUDIO_HWLATENCY;

struct KSRTAUDIO_HWREGISTER {
  PVOID Register;
  ULONG Width;
  ULONGLONG Numerator;
  ULONGLONG Denominator;
  ULONG Accuracy;
};
typedef KSRTAUDIO_HWREGISTER* PKSRTAUDIO_HWREGISTER;

enum KSSTATE { KSSTATE_STOP = 0, KSSTATE_ACQUIRE = 1, KSSTATE_PAUSE = 2, KSSTATE_RUN = 3 };

#define KSPROPERTY_TYPE_GET 0x00000001u
#define KSPROPERTY_TYPE_SET 0x00000002u
#define KSPROPERTY_TYPE_BASICSUPPORT 0x00000200u
#define KSPROPERTY_CONNECTION_ALLOCATORFRAMING 3u

#define WAVE_FORMAT_PCM 1
#define WAVE_FORMAT_EXTENSIBLE 0xFFFE

// Identifiers, in the order the audio drivers use them.
namespace ks_guids {
constexpr GUID Make(uint32_t d1, uint16_t d2, uint16_t d3, uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e,
                    uint8_t f, uint8_t g, uint8_t h) {
  return GUID{d1, d2, d3, {a, b, c, d, e, f, g, h}};
}
}  // namespace ks_guids

inline constexpr GUID KSDATAFORMAT_TYPE_AUDIO =
    ks_guids::Make(0x73647561, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
inline constexpr GUID KSDATAFORMAT_SUBTYPE_PCM =
    ks_guids::Make(0x00000001, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
inline constexpr GUID KSDATAFORMAT_SUBTYPE_ANALOG =
    ks_guids::Make(0x6DBA3190, 0x67BD, 0x11CF, 0xA0, 0xF7, 0x00, 0x20, 0xAF, 0xD1, 0x56, 0xE4);
inline constexpr GUID KSDATAFORMAT_SPECIFIER_WAVEFORMATEX =
    ks_guids::Make(0x05589F81, 0xC356, 0x11CE, 0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A);
inline constexpr GUID KSDATAFORMAT_SPECIFIER_DSOUND =
    ks_guids::Make(0x518590A2, 0xA184, 0x11D0, 0x85, 0x22, 0x00, 0xC0, 0x4F, 0xD9, 0xBA, 0xF3);
inline constexpr GUID KSDATAFORMAT_SPECIFIER_NONE =
    ks_guids::Make(0x0F6417D6, 0xC318, 0x11D0, 0xA4, 0x3F, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96);
inline constexpr GUID KSCATEGORY_AUDIO =
    ks_guids::Make(0x6994AD04, 0x93EF, 0x11D0, 0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96);
inline constexpr GUID KSCATEGORY_RENDER =
    ks_guids::Make(0x65E8773E, 0x8F56, 0x11D0, 0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96);
inline constexpr GUID KSCATEGORY_CAPTURE =
    ks_guids::Make(0x65E8773D, 0x8F56, 0x11D0, 0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96);
inline constexpr GUID KSDATAFORMAT_TYPE_WILDCARD =
    ks_guids::Make(0x00000000, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
inline constexpr GUID KSDATAFORMAT_TYPE_MUSIC =
    ks_guids::Make(0xE725D360, 0x62CC, 0x11CF, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00);
inline constexpr GUID KSDATAFORMAT_SUBTYPE_MIDI =
    ks_guids::Make(0x1D262760, 0xE957, 0x11CF, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00);
inline constexpr GUID KSDATAFORMAT_SUBTYPE_MIDI_BUS =
    ks_guids::Make(0x2CA15FA0, 0x6CFE, 0x11CF, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00);
inline constexpr GUID KSMUSIC_TECHNOLOGY_PORT =
    ks_guids::Make(0x86C92E60, 0x62E8, 0x11CF, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00);
inline constexpr GUID KSNODETYPE_SYNTHESIZER =
    ks_guids::Make(0xDFF220F3, 0xF70F, 0x11D0, 0xB9, 0x17, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96);
inline constexpr GUID KSAUDFNAME_MIDI =
    ks_guids::Make(0x185FEDF8, 0x9905, 0x11D1, 0x95, 0xA9, 0x00, 0xC0, 0x4F, 0xB9, 0x25, 0xD3);
inline constexpr GUID KSNODETYPE_SPEAKER =
    ks_guids::Make(0xDFF21FE2, 0xF70F, 0x11D0, 0xB9, 0x17, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96);
inline constexpr GUID KSNODETYPE_DIGITAL_AUDIO_INTERFACE =
    ks_guids::Make(0xDFF21FE2, 0xF70F, 0x11D0, 0xB9, 0x17, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96);
inline constexpr GUID KSNODETYPE_DAC =
    ks_guids::Make(0x507AE360, 0xC554, 0x11D0, 0x8A, 0x2B, 0x00, 0xA0, 0xC9, 0x25, 0x5A, 0xC1);
inline constexpr GUID KSNODETYPE_ADC =
    ks_guids::Make(0x4D837FE0, 0xC555, 0x11D0, 0x8A, 0x2B, 0x00, 0xA0, 0xC9, 0x25, 0x5A, 0xC1);
inline constexpr GUID KSPROPSETID_Connection =
    ks_guids::Make(0x1D58C920, 0xAC9B, 0x11CF, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00);

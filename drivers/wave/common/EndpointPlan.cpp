#include "drivers/wave/common/EndpointPlan.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace wave {

namespace {

enum : uint32_t {
  kOpGetInputChannelCount = 47,
  kOpGetInputChannelCode = 48,
  kOpGetInputChannelName = 50,
  kOpGetInputChannelKind = 51,
  kOpGetOutputChannelCount = 53,
  kOpGetOutputChannelCode = 54,
  kOpGetOutputChannelName = 56,
  kOpGetOutputChannelKind = 57,
  kOpGetDeviceUniqueId = 167,
};

#pragma pack(push, 1)
struct Block0 {
  uint64_t status;
};
struct Block1 {
  uint64_t status;
  uint32_t a;
};
struct NameBlock {
  uint64_t status;
  uint32_t code;
  uint64_t address;
  uint32_t capacity;
};
struct PointerBlock {
  uint64_t status;
  uint32_t code;
  uint64_t out;
};
#pragma pack(pop)
static_assert(sizeof(NameBlock) == 24 && sizeof(PointerBlock) == 20);

volatile LONG gOsClass = -1;

bool Contains(const char16_t* text, const char16_t* word) {
  const size_t n = std::char_traits<char16_t>::length(word);
  for (; *text; ++text)
    if (std::char_traits<char16_t>::compare(text, word, n) == 0) return true;
  return false;
}

}  // namespace

uint32_t OsClassOf(uint32_t major, uint32_t minor, uint32_t servicePackMajor, uint8_t productType) {
  if (major == 5 && minor == 1) {
    if (servicePackMajor == 2) return 2;
    if (servicePackMajor == 3) return 3;
    return 1;
  }
  if (major == 5 && minor == 2) return 2;
  if (major >= 6) return minor > 1 || (minor == 1 && productType == VER_NT_WORKSTATION) ? 5 : 4;
  return 0;
}

uint32_t WaveOsClass() {
  const LONG known = InterlockedCompareExchange(&gOsClass, -1, -1);
  if (known >= 0) return static_cast<uint32_t>(known);
  RTL_OSVERSIONINFOEXW info = {};
  info.dwOSVersionInfoSize = sizeof(info);
  uint32_t osClass = 0;
  if (NT_SUCCESS(RtlGetVersion(reinterpret_cast<PRTL_OSVERSIONINFOW>(&info))))
    osClass = OsClassOf(info.dwMajorVersion, info.dwMinorVersion, info.wServicePackMajor, info.wProductType);
  InterlockedExchange(&gOsClass, static_cast<LONG>(osClass));
  return osClass;
}

void ForgetWaveOsClass() { InterlockedExchange(&gOsClass, -1); }

// ---- names ----

void BoundedName::Append(const char16_t* text) {
  for (; text && *text && fLength < kChars; ++text) fText[fLength++] = *text;
  fText[fLength] = 0;
}

void BoundedName::AppendAscii(const char* text) {
  for (; text && *text && fLength < kChars; ++text) fText[fLength++] = static_cast<unsigned char>(*text);
  fText[fLength] = 0;
}

void BoundedName::AppendDecimal(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%d", static_cast<int>(value));
  AppendAscii(text);
}

void BoundedName::AppendHex8(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%08X", value);
  AppendAscii(text);
}

void BoundedName::Replace(char16_t from, char16_t to) {
  for (uint32_t n = 0; n < fLength; ++n)
    if (fText[n] == from) fText[n] = to;
}

// ---- the plan ----

EndpointPlan::EndpointPlan(KernelDispatchFunction dispatch, uint32_t waveFlags, uint32_t osClass)
    : fDispatch(dispatch), fOsClass(osClass) {
  fPerEndpoint = (waveFlags & kWaveFlagMono) ? 1 : ((waveFlags & kWaveFlagPairs) ? 2 : 96);
  fWaveRT = osClass > 3 && (waveFlags & kWaveFlagWaveRT) != 0;
}

uint32_t EndpointPlan::ChannelCode(bool capture, uint32_t index) {
  Block1 block = {BlockAddress(&fStatus), index};
  fStatus.code = 0;
  return fDispatch(capture ? kOpGetInputChannelCode : kOpGetOutputChannelCode, &block, sizeof(block));
}

void EndpointPlan::ChannelName(bool capture, uint32_t code, char16_t* text) {
  text[0] = 0;
  NameBlock block = {BlockAddress(&fStatus), code, BlockAddress(text), kChannelNameChars - 1};
  fStatus.code = 0;
  fDispatch(capture ? kOpGetInputChannelName : kOpGetOutputChannelName, &block, sizeof(block));
  text[kChannelNameChars - 1] = 0;
}

uint32_t EndpointPlan::GroupSize(bool capture, uint32_t index, uint32_t count) {
  if (index >= count) return 0;
  Block1 block = {BlockAddress(&fStatus), ChannelCode(capture, index)};
  fStatus.code = 0;
  return fDispatch(capture ? kOpGetInputChannelKind : kOpGetOutputChannelKind, &block, sizeof(block));
}

NTSTATUS EndpointPlan::Emit(bool capture, uint32_t first, uint32_t offset, uint32_t channels,
                            const char16_t* channelName, uint32_t code, CreateEndpoint create, void* context) {
  EndpointSpec& e = fSpec;
  e.capture = capture;
  e.waveRT = fWaveRT;
  e.first = first;
  e.offset = offset;
  e.channels = channels;
  e.number = fPerEndpoint == 1 ? first + 1 : first / 2 + 1;

  e.friendlyName.Clear();
  e.friendlyName.AppendAscii("ZARN ");
  e.friendlyName.Append(channelName);
  if (fPerEndpoint == 1) {
    e.friendlyName.AppendAscii(" ");
    e.friendlyName.AppendDecimal(offset + 1);
  } else if (fPerEndpoint == 2) {
    e.friendlyName.AppendAscii(" ");
    e.friendlyName.AppendDecimal(offset + 1);
    e.friendlyName.AppendAscii("-");
    e.friendlyName.AppendDecimal(offset + 2);
  }

  uint64_t unique = 0;
  PointerBlock block = {BlockAddress(&fStatus), code, BlockAddress(&unique)};
  fStatus.code = 0;
  fDispatch(kOpGetDeviceUniqueId, &block, sizeof(block));
  e.subdeviceName.Clear();
  e.subdeviceName.AppendAscii("FWAudio");
  if (fWaveRT) e.subdeviceName.AppendAscii("RT");
  const char letter[2] = {static_cast<char>('A' + e.number / 10), 0};
  e.subdeviceName.AppendAscii(letter);
  e.subdeviceName.AppendHex8(static_cast<uint32_t>(unique >> 32));
  e.subdeviceName.AppendHex8(static_cast<uint32_t>(unique));
  if (fOsClass > 3) e.subdeviceName.Append(e.friendlyName.Text());
  e.subdeviceName.AppendAscii(capture ? "Input" : "Output");
  e.subdeviceName.AppendDecimal(e.number);
  // A "/" would end the reference string of the device interfaces.
  e.subdeviceName.Replace(u'/', u'?');
  return create(context, e);
}

NTSTATUS EndpointPlan::WalkDirection(bool capture, CreateEndpoint create, void* context) {
  Block0 block = {BlockAddress(&fStatus)};
  fStatus.code = 0;
  const uint32_t count =
      fDispatch(capture ? kOpGetInputChannelCount : kOpGetOutputChannelCount, &block, sizeof(block));
  char16_t name[kChannelNameChars];
  uint32_t i = 0;
  while (i < count) {
    const uint32_t group = GroupSize(capture, i, count);
    if (group == 0) return STATUS_SUCCESS;
    if (fPerEndpoint == 96) {
      const uint32_t code = ChannelCode(capture, i);
      ChannelName(capture, code, name);
      if (!Contains(name, u"UNUSED")) {
        const NTSTATUS status = Emit(capture, i, 0, group, name, code, create, context);
        if (!NT_SUCCESS(status)) return status;
      }
      i += group;
      continue;
    }
    for (uint32_t offset = 0; offset < group && i < count; offset += fPerEndpoint, i += fPerEndpoint) {
      const uint32_t code = ChannelCode(capture, i);
      ChannelName(capture, code, name);
      if (Contains(name, u"UNUSED")) continue;
      const NTSTATUS status = Emit(capture, i, offset, fPerEndpoint, name, code, create, context);
      if (!NT_SUCCESS(status)) return status;
    }
  }
  return STATUS_SUCCESS;
}

NTSTATUS EndpointPlan::Walk(CreateEndpoint create, void* context) {
  const NTSTATUS status = WalkDirection(false, create, context);
  if (!NT_SUCCESS(status)) return status;
  return WalkDirection(true, create, context);
}

}  // namespace wave

// The program's side of a filter: DeviceIoControl requests on a handle
// opened by the filter's interface path.
#include "platform/ks/KsUser.h"

#include <cstring>

#include "platform/ks/ksfilter.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"

namespace platform::ks {

KsPin::~KsPin() { Close(); }

bool KsPin::Open(std::u16string_view path) {
  if (fHandle) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // The interface lists give "\\?\" or "\??\"; the device namespace opens
  // through "\\.\".
  std::u16string_view rest;
  if (path.substr(0, 4) == u"\\\\?\\" || path.substr(0, 4) == u"\\??\\" || path.substr(0, 4) == u"\\\\.\\") {
    rest = path.substr(4);
  } else {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  const size_t slash = rest.rfind(u'\\');
  if (slash == std::u16string_view::npos || slash + 1 == rest.size()) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  const std::u16string device = u"\\\\.\\" + std::u16string(rest);
  HANDLE handle = CreateFileW(reinterpret_cast<LPCWSTR>(device.c_str()), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  fHandle = handle;
  // The reference string names the filter.
  const std::u16string_view name = rest.substr(slash + 1);
  if (!Control(IOCTL_ZARN_KS_BIND_FILTER, name.data(), static_cast<DWORD>(name.size() * sizeof(char16_t)), nullptr,
               0)) {
    const DWORD error = GetLastError();
    Close();
    SetLastError(error);
    return false;
  }
  return true;
}

bool KsPin::Control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) {
  if (!fHandle) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  DWORD got = 0;
  const BOOL ok = DeviceIoControl(fHandle, code, const_cast<void*>(in), inSize, out, outSize, &got, nullptr);
  if (returned) *returned = got;
  return ok != FALSE;
}

bool KsPin::Create(ULONG pinId, const KSDATARANGE_AUDIO& range) {
  ZARN_KS_PIN_CREATE request{};
  request.PinId = pinId;
  request.Range = range;
  uint8_t format[sizeof(KSDATAFORMAT_WAVEFORMATEXTENSIBLE)] = {};
  DWORD got = 0;
  if (!Control(IOCTL_ZARN_KS_CREATE_PIN, &request, sizeof(request), format, sizeof(format), &got)) return false;
  fPinId = pinId;
  fFormat.assign(format, format + got);
  return true;
}

bool KsPin::CreateMidi(ULONG pinId) {
  KSDATARANGE_AUDIO range{};
  range.DataRange.FormatSize = sizeof(KSDATARANGE);
  range.DataRange.MajorFormat = KSDATAFORMAT_TYPE_MUSIC;
  range.DataRange.SubFormat = KSDATAFORMAT_SUBTYPE_MIDI;
  range.DataRange.Specifier = KSDATAFORMAT_SPECIFIER_NONE;
  return Create(pinId, range);
}

bool KsPin::SetState(KSSTATE state) {
  const ULONG value = state;
  return Control(IOCTL_ZARN_KS_SET_STATE, &value, sizeof(value), nullptr, 0);
}

bool KsPin::Position(KSAUDIO_POSITION* position) {
  return Control(IOCTL_ZARN_KS_GET_POSITION, nullptr, 0, position, sizeof(*position));
}

bool KsPin::Property(const GUID& set, ULONG id, ULONG flags, void* value, ULONG size, ULONG* returned, ULONG pin) {
  std::vector<uint8_t> in(sizeof(ZARN_KS_PROPERTY) + ((flags & KSPROPERTY_TYPE_SET) ? size : 0));
  ZARN_KS_PROPERTY request{set, id, flags, pin == 0 ? fPinId : pin};
  std::memcpy(in.data(), &request, sizeof(request));
  if (flags & KSPROPERTY_TYPE_SET && size) std::memcpy(in.data() + sizeof(request), value, size);
  DWORD got = 0;
  const bool ok = Control(IOCTL_ZARN_KS_PROPERTY, in.data(), static_cast<DWORD>(in.size()),
                          (flags & KSPROPERTY_TYPE_GET) ? value : nullptr, (flags & KSPROPERTY_TYPE_GET) ? size : 0,
                          &got);
  if (returned) *returned = got;
  return ok;
}

bool KsPin::Framing(KSALLOCATOR_FRAMING* framing) {
  ULONG got = 0;
  return Property(KSPROPSETID_Connection, KSPROPERTY_CONNECTION_ALLOCATORFRAMING, KSPROPERTY_TYPE_GET, framing,
                  sizeof(*framing), &got) &&
         got == sizeof(*framing);
}

bool KsPin::Write(const void* data, ULONG size) { return Control(IOCTL_ZARN_KS_WRITE_STREAM, data, size, nullptr, 0); }

bool KsPin::Read(void* data, ULONG size, ULONG* read) {
  DWORD got = 0;
  const bool ok = Control(IOCTL_ZARN_KS_READ_STREAM, nullptr, 0, data, size, &got);
  if (read) *read = got;
  return ok;
}

bool KsPin::MapBuffer(ULONG requestedSize, ULONG notificationCount) {
  ZARN_KS_RT_BUFFER_REQUEST request{requestedSize, notificationCount};
  ZARN_KS_RT_BUFFER answer{};
  if (!Control(IOCTL_ZARN_KS_RT_BUFFER, &request, sizeof(request), &answer, sizeof(answer))) return false;
  fBuffer = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(answer.Buffer));
  fRegister = reinterpret_cast<const volatile uint64_t*>(static_cast<uintptr_t>(answer.Register));
  fBufferSize = answer.ActualSize;
  return true;
}

bool KsPin::WaitForPeriod(ULONG milliseconds) {
  return Control(IOCTL_ZARN_KS_RT_WAIT, &milliseconds, sizeof(milliseconds), nullptr, 0);
}

bool KsPin::Wake() { return Control(IOCTL_ZARN_KS_RT_WAKE, nullptr, 0, nullptr, 0); }

void KsPin::Close() {
  if (fHandle) CloseHandle(fHandle);
  fHandle = nullptr;
  fBuffer = nullptr;
  fRegister = nullptr;
  fBufferSize = 0;
}

// ---- the engine's stand-in ----

UserPinEngine::UserPinEngine(KsPin& pin, bool capture, uint32_t periodBytes, Bytes bytes)
    : fPin(pin), fCapture(capture), fPeriod(periodBytes), fBytes(std::move(bytes)) {}

bool UserPinEngine::Pump(uint32_t count) {
  std::vector<uint8_t> data(count);
  if (!fCapture) {
    fBytes(data.data(), count);
    return fPin.Write(data.data(), count);
  }
  ULONG got = 0;
  if (!fPin.Read(data.data(), count, &got)) return false;
  if (got) fBytes(data.data(), got);
  return true;
}

bool UserPinEngine::PrimeRT() {
  if (!fPin.Buffer() || fPeriod == 0 || fPin.BufferSize() % fPeriod != 0) return false;
  if (!fCapture) fBytes(fPin.Buffer(), fPin.BufferSize());
  fSeen = 0;
  return true;
}

bool UserPinEngine::Serve(ULONG waitMs) {
  if (!fPin.Buffer() || fPeriod == 0) return false;
  if (!fPin.WaitForPeriod(waitMs)) return false;
  // Every period the register passed since the last event, in order.
  const uint32_t length = fPin.BufferSize();
  const uint64_t now = fPin.PositionRegister();
  while (fSeen + fPeriod <= now) {
    fBytes(fPin.Buffer() + fSeen % length, fPeriod);
    fSeen += fPeriod;
    fServed.fetch_add(1, std::memory_order_release);
  }
  return true;
}

}  // namespace platform::ks

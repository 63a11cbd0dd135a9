// What the console and a control-surface plug-in exchange: the two request
// records, the host interface the plug-in calls, and the plug-in interface
// the host calls (an in-process COM object). The one definition the host
// and every plug-in module include.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/com/objbase.h"

namespace QuorlaPlugInApi {

// Kinds of the request records.
enum RequestKind : uint32_t { kStrip = 1, kMix = 2, kInformation = 4, kCommand = 8 };

// A parameter read or set by a plug-in (Query and Set).
struct PlugInValueRequest {
  uint32_t kind;       // 1 channel strip, 2 mix, 8 host command
  uint32_t parameter;  // one parameter bit
  uint32_t mix;
  uint32_t channel;    // input strip position
  uint32_t value;      // display units as an integer, a capability word, a count or flags
  char text[64];       // 7-bit text, ended by a zero
};
static_assert(sizeof(PlugInValueRequest) == 84);
static_assert(offsetof(PlugInValueRequest, value) == 16);
static_assert(offsetof(PlugInValueRequest, text) == 20);

class QuorlaPlugInHost;

// A command or change notification handed to a plug-in. The sender is the
// host's interface, pointer-sized: on a 64-bit build the record is 96 bytes
// (the words start at 8, the text at 28).
struct PlugInCommandRequest {
  QuorlaPlugInHost* sender;
  uint32_t kind;
  uint32_t parameter;
  uint32_t mix;
  uint32_t channel;
  uint32_t value;
  char text[64];
};
static_assert(sizeof(void*) != 8 || sizeof(PlugInCommandRequest) == 96);
static_assert(sizeof(void*) != 8 || offsetof(PlugInCommandRequest, kind) == 8);
static_assert(sizeof(void*) != 8 || offsetof(PlugInCommandRequest, text) == 28);
static_assert(sizeof(void*) != 4 || sizeof(PlugInCommandRequest) == 88);

// The host interface handed to a plug-in by AttachHost.
class QuorlaPlugInHost {
 public:
  virtual uint32_t GetApiVersion() = 0;
  // True when answered (Query) or applied (Set).
  virtual uint8_t Query(PlugInValueRequest* request) = 0;
  virtual uint8_t Set(PlugInValueRequest* request) = 0;

 protected:
  ~QuorlaPlugInHost() = default;
};

// {A6E11114-B6D5-11D7-9B55-000A959C6214}
inline constexpr GUID IID_IControlSurfacePlugInInterface = {
    0xA6E11114, 0xB6D5, 0x11D7, {0x9B, 0x55, 0x00, 0x0A, 0x95, 0x9C, 0x62, 0x14}};
// {659AF8A5-CB7E-11D7-A2F1-000A959C6214}: the console's own surface plug-in.
inline constexpr GUID CLSID_QuorlaControlSurfaces = {
    0x659AF8A5, 0xCB7E, 0x11D7, {0xA2, 0xF1, 0x00, 0x0A, 0x95, 0x9C, 0x62, 0x14}};

// The plug-in object's interface.
struct IControlSurfacePlugInInterface : IUnknown {
  virtual void STDMETHODCALLTYPE AttachHost(QuorlaPlugInHost* host) = 0;
  virtual void STDMETHODCALLTYPE DetachHost(QuorlaPlugInHost* host) = 0;
  virtual uint32_t STDMETHODCALLTYPE GetApiVersion() = 0;
  // Kind 4: code 1 writes the menu title into the text, code 2 sets the
  // value word to 1 when the plug-in has a configuration program.
  virtual uint8_t STDMETHODCALLTYPE GetInfo(PlugInCommandRequest* request) = 0;
  virtual void STDMETHODCALLTYPE HandleCommand(PlugInCommandRequest* request) = 0;
  virtual void STDMETHODCALLTYPE Idle(QuorlaPlugInHost* host) = 0;
};

}  // namespace QuorlaPlugInApi

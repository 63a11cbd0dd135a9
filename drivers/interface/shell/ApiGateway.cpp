#include "drivers/interface/shell/ApiGateway.h"

#include "drivers/interface/shell/ApiMethodHost.h"
#include "drivers/interface/shell/ApiSession.h"
#include "drivers/interface/shell/ControlProtocol.h"
#include "drivers/interface/shell/SessionDirectory.h"
#include "drivers/interface/shell/SessionTable.h"
#include "platform/wdm/wdm.h"

#include <cstddef>
#include <cstring>

namespace {

ClientBlock* BlockAt(uint64_t address) { return reinterpret_cast<ClientBlock*>(static_cast<uintptr_t>(address)); }

// Reads the block's driver-session field; 0 when a user block cannot be read.
uint64_t ReadSessionField(uint64_t clientBlock, KPROCESSOR_MODE mode) {
  ClientBlock* block = BlockAt(clientBlock);
  if (!block) return 0;
  uint64_t id = 0;
  if (mode == UserMode) {
    if (!platform::wdm::CopyFromUserMemory(&id, &block->driverSession, sizeof id)) id = 0;
    return id;
  }
  return block->driverSession;
}

// Writes one 64-bit word of the block (the driver-session field or the ring
// address, the two the driver owns); false when a user block cannot be
// written. The block is packed, so its words sit at any byte address: they
// are stored bytewise, never through a cast pointer.
bool WriteBlockWord(uint64_t clientBlock, size_t offset, uint64_t value, KPROCESSOR_MODE mode) {
  ClientBlock* block = BlockAt(clientBlock);
  if (!block) return false;
  auto* word = reinterpret_cast<unsigned char*>(block) + offset;
  if (mode == UserMode) return platform::wdm::CopyToUserMemory(word, &value, sizeof value);
  std::memcpy(word, &value, sizeof value);
  return true;
}

bool WriteSessionField(uint64_t clientBlock, uint64_t id, KPROCESSOR_MODE mode) {
  return WriteBlockWord(clientBlock, offsetof(ClientBlock, driverSession), id, mode);
}

uint32_t OpenSession(uint64_t clientBlock, uint64_t argument, FILE_OBJECT* fileObject, KPROCESSOR_MODE mode) {
  if (!clientBlock) return 0;
  const uint32_t attachValue = static_cast<uint32_t>(argument);
  if (mode == UserMode) {
    // A user process attaches only for a ring, with a block in its own
    // memory that the driver may write.
    if (attachValue != kUserAttachValue) return 0;
    bool accessible = false;
    __try {
      ProbeForWrite(BlockAt(clientBlock), sizeof(ClientBlock), 1);
      accessible = true;
    } __except (EXCEPTION_EXECUTE_HANDLER) {
      accessible = false;
    }
    if (!accessible) return 0;
  }
  auto* session = new (std::nothrow) ApiSession(mode);
  if (!session) return 0;
  bool attached = session->AssignId() && WriteSessionField(clientBlock, session->Id(), mode) &&
                  session->Open(clientBlock, attachValue, mode);
  if (attached && fileObject) attached = SessionTable::Append(fileObject, session);
  if (!attached) {
    delete session;
    WriteSessionField(clientBlock, 0, mode);
    // A ring made before the attach failed is gone with the session: the
    // client must not keep its address.
    WriteBlockWord(clientBlock, offsetof(ClientBlock, ringAddress), 0, mode);
    return 0;
  }
  return 1;
}

uint32_t CloseKernelSession(uint64_t clientBlock) {
  const uint64_t id = ReadSessionField(clientBlock, KernelMode);
  ApiSession* session = SessionDirectory::TakeKernelSession(id);
  if (!session) return 1;
  WriteSessionField(clientBlock, 0, KernelMode);
  if (ApiMethodHost* host = session->Host()) host->SessionDetaching(id, nullptr);
  delete session;
  return 1;
}

// Releases a session's gate reference also when a fault leaves the call.
class GateHold {
 public:
  explicit GateHold(ApiSession* session) : fSession(session) {}
  ~GateHold() {
    if (fSession) fSession->Gate().Release();
  }
  GateHold(const GateHold&) = delete;
  GateHold& operator=(const GateHold&) = delete;

 private:
  ApiSession* fSession;
};

thread_local int tKernelCalls = 0;

struct KernelCallScope {
  explicit KernelCallScope(bool kernel) : fKernel(kernel) { tKernelCalls += fKernel ? 1 : 0; }
  ~KernelCallScope() { tKernelCalls -= fKernel ? 1 : 0; }
  bool fKernel;
};

uint32_t CallSession(uint64_t clientBlock, uint32_t selector, uint64_t argument, FILE_OBJECT* fileObject,
                     KPROCESSOR_MODE mode) {
  const uint64_t id = ReadSessionField(clientBlock, mode);
  // A user request reaches only the session its own handle attached.
  ApiSession* session = mode == UserMode ? SessionTable::Acquire(fileObject, id)
                                         : SessionDirectory::Acquire(id, /*kernelOnly=*/true);
  if (!session) return 0;
  uint32_t result;
  ApiMethodHost* host;
  {
    GateHold hold(session);
    host = session->Host();
    KernelCallScope scope(mode == KernelMode);
    result = session->CallMethod(selector, argument);
  }
  if (mode == UserMode && selector == kSelectorRegisterClient && result != 0) {
    if (host) host->ClientRegistered(result, id, fileObject);
  }
  return result;
}

}  // namespace

bool InKernelSessionCall() { return tKernelCalls > 0; }

bool DetachFileSession(FILE_OBJECT* fileObject) {
  if (!fileObject) return false;
  ApiSession* session = SessionTable::RemoveFirst(fileObject);
  if (!session) return false;
  if (ApiMethodHost* host = session->Host()) host->SessionDetaching(session->Id(), fileObject);
  delete session;
  return true;
}

uint32_t ApiGatewayCall(uint64_t clientBlock, uint32_t callType, uint32_t selector, uint64_t argument,
                        FILE_OBJECT* fileObject, KPROCESSOR_MODE mode) {
  switch (callType) {
    case kCallOpen:
      return OpenSession(clientBlock, argument, fileObject, mode);
    case kCallClose:
      if (fileObject) {
        DetachFileSession(fileObject);
        return 1;
      }
      return mode == UserMode ? 1 : CloseKernelSession(clientBlock);
    case kCallMethod:
      return CallSession(clientBlock, selector, argument, fileObject, mode);
    case kCallGateway: {
      // The entry's address is for kernel code only.
      if (mode == UserMode || !argument) return 0;
      auto* slot = reinterpret_cast<unsigned char*>(static_cast<uintptr_t>(argument + 16));
      const uint64_t entry = reinterpret_cast<uint64_t>(&ApiGateway);
      std::memcpy(slot, &entry, sizeof entry);
      return 1;
    }
    default:
      return 0;
  }
}

uint32_t ApiGateway(uint64_t clientBlock, uint32_t callType, uint32_t selector, uint64_t argument,
                    FILE_OBJECT* fileObject) {
  uint32_t result = 0;
  __try {
    result = ApiGatewayCall(clientBlock, callType, selector, argument, fileObject, KernelMode);
  } __except (EXCEPTION_EXECUTE_HANDLER) {
    result = 0;
  }
  return result;
}

// User memory of an attached program, reached from the machine's process.
// A probe touches one byte in each page of the range, as the probes of the
// own process do; a write probe reads that byte and writes it back (a
// program thread writing the same byte in that instant may see its write
// undone: the probe only ever runs on a range the program handed the
// driver for the request, which the program's own code does not write
// meanwhile). A request's small METHOD_NEITHER buffers come with it: reads
// of them need no reach into the program, and writes into an output the
// program found writable stay here until the answer carries them back.
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/wdm/caller.h"
#include "platform/wdm/pool.h"

namespace platform::wdm {
namespace {

thread_local pid_t tCaller = 0;
thread_local const CallerLink* tLink = nullptr;
struct LocalBuffer {
  uintptr_t start;
  size_t length;
};
thread_local std::vector<LocalBuffer> tLocalBuffers;
struct Snapshot {
  uintptr_t start;
  std::string bytes;
  // Memory the program found writable: writes inside it stay here until
  // the answer takes them (`written`: offset and length of each).
  bool writable;
  std::vector<std::pair<size_t, size_t>> written;
};
thread_local std::vector<Snapshot> tSnapshots;

struct SharedPages {
  pid_t process;
  uintptr_t callerBase;
  size_t length;
  char* machineBase;
};
std::mutex gSharedLock;
std::vector<SharedPages>& Shared() {
  static auto* shared = new std::vector<SharedPages>;
  return *shared;
}

// The machine's address of the caller's range when it lies in pages the
// caller shares with the machine; null otherwise.
char* SharedAddress(pid_t process, uintptr_t a, size_t length) {
  std::lock_guard<std::mutex> guard(gSharedLock);
  for (const SharedPages& s : Shared())
    if (s.process == process && a >= s.callerBase && a - s.callerBase <= s.length &&
        length <= s.length - (a - s.callerBase))
      return s.machineBase + (a - s.callerBase);
  return nullptr;
}

bool Covers(const Snapshot& s, uintptr_t a, size_t length) {
  return a >= s.start && a - s.start <= s.bytes.size() && length <= s.bytes.size() - (a - s.start);
}

Snapshot* SnapshotOf(uintptr_t a, size_t length) {
  for (Snapshot& s : tSnapshots)
    if (Covers(s, a, length)) return &s;
  return nullptr;
}

Snapshot* WritableSnapshotOf(uintptr_t a, size_t length) {
  for (Snapshot& s : tSnapshots)
    if (s.writable && Covers(s, a, length)) return &s;
  return nullptr;
}

void PutWord(std::string& to, size_t value) {
  for (int k = 0; k < 4; ++k) to += static_cast<char>((value >> (8 * k)) & 0xFF);
}

constexpr size_t kIovecs = 512;

// One byte from (to) each page of the range, into (from) `bytes`; false
// unless every page answered.
bool TouchPages(pid_t process, uintptr_t a, size_t length, std::vector<unsigned char>& bytes, bool write) {
  std::vector<uintptr_t> pages;
  const uintptr_t last = a + length - 1;
  pages.push_back(a);
  for (uintptr_t page = (a & ~uintptr_t{PAGE_SIZE - 1}) + PAGE_SIZE; page <= last && page != 0; page += PAGE_SIZE)
    pages.push_back(page);
  if (last != pages.back()) pages.push_back(last);
  if (!write) bytes.assign(pages.size(), 0);
  for (size_t first = 0; first < pages.size(); first += kIovecs) {
    const size_t n = std::min(kIovecs, pages.size() - first);
    std::vector<iovec> local(n), remote(n);
    for (size_t i = 0; i < n; ++i) {
      local[i] = {&bytes[first + i], 1};
      remote[i] = {reinterpret_cast<void*>(pages[first + i]), 1};
    }
    const ssize_t moved = write ? process_vm_writev(process, local.data(), n, remote.data(), n, 0)
                                : process_vm_readv(process, local.data(), n, remote.data(), n, 0);
    if (moved != static_cast<ssize_t>(n)) return false;
  }
  return true;
}

}  // namespace

CallerScope::CallerScope(pid_t process, const CallerLink* link)
    : fOuter(tCaller), fOuterLink(tLink), fOuterBuffers(tLocalBuffers.size()) {
  tCaller = process;
  tLink = link;
}
CallerScope::~CallerScope() {
  tCaller = fOuter;
  tLink = fOuterLink;
  tLocalBuffers.resize(fOuterBuffers);
  if (!fOuter) tSnapshots.clear();
}

void CallerScope::AddSnapshot(const void* address, const char* bytes, size_t length, bool writable) {
  if (address && length)
    tSnapshots.push_back({reinterpret_cast<uintptr_t>(address), std::string(bytes, length), writable, {}});
}

std::string CallerScope::TakeWrittenBytes(const void* address) {
  std::string records;
  const auto a = reinterpret_cast<uintptr_t>(address);
  for (Snapshot& s : tSnapshots) {
    if (!s.writable || s.start != a || s.written.empty()) continue;
    // Overlapping and touching writes go back as one record, with the
    // snapshot's bytes as they are now (the last write to each byte).
    std::sort(s.written.begin(), s.written.end());
    size_t from = s.written[0].first, to = from + s.written[0].second;
    auto put = [&] {
      PutWord(records, from);
      PutWord(records, to - from);
      records.append(s.bytes, from, to - from);
    };
    for (size_t i = 1; i < s.written.size(); ++i) {
      const auto [offset, length] = s.written[i];
      if (offset > to) {
        put();
        from = offset;
        to = offset + length;
      } else {
        to = std::max(to, offset + length);
      }
    }
    put();
    s.written.clear();
    break;
  }
  return records;
}

void NoteSharedCallerPages(pid_t process, uintptr_t callerBase, size_t length, void* machineBase) {
  std::lock_guard<std::mutex> guard(gSharedLock);
  Shared().push_back({process, callerBase, length, static_cast<char*>(machineBase)});
}

void ForgetSharedCallerPages(void* machineBase) {
  std::lock_guard<std::mutex> guard(gSharedLock);
  auto& shared = Shared();
  for (auto it = shared.begin(); it != shared.end(); ++it)
    if (it->machineBase == machineBase) {
      shared.erase(it);
      return;
    }
}

void CallerScope::AddLocalBuffer(const void* address, size_t length) {
  if (address && length) tLocalBuffers.push_back({reinterpret_cast<uintptr_t>(address), length});
}

pid_t CallerProcess() { return tCaller; }
const CallerLink* CurrentCallerLink() { return tCaller ? tLink : nullptr; }

pid_t CallerProcessOf(const void* address, size_t length) {
  if (!tCaller) return 0;
  const auto a = reinterpret_cast<uintptr_t>(address);
  for (const LocalBuffer& buffer : tLocalBuffers)
    if (a >= buffer.start && a - buffer.start <= buffer.length && length <= buffer.length - (a - buffer.start))
      return 0;
  return tCaller;
}

bool IsReadableCallerMemory(pid_t process, const void* address, size_t length) {
  if (length == 0) return true;
  const auto a = reinterpret_cast<uintptr_t>(address);
  if (SnapshotOf(a, length) || SharedAddress(process, a, length)) return true;
  std::vector<unsigned char> bytes;
  return TouchPages(process, reinterpret_cast<uintptr_t>(address), length, bytes, false);
}

bool IsWritableCallerMemory(pid_t process, void* address, size_t length) {
  if (length == 0) return true;
  const auto a = reinterpret_cast<uintptr_t>(address);
  if (SharedAddress(process, a, length)) return true;
  // The program checked its output writable when it made the request.
  if (WritableSnapshotOf(a, length)) return true;
  // The request's own bytes written back: one write checks the range.
  if (const Snapshot* s = SnapshotOf(a, length)) {
    iovec local{const_cast<char*>(s->bytes.data() + (a - s->start)), length};
    iovec remote{address, length};
    return process_vm_writev(process, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(length);
  }
  std::vector<unsigned char> bytes;
  return TouchPages(process, a, length, bytes, false) && TouchPages(process, a, length, bytes, true);
}

bool CopyFromCallerMemory(pid_t process, void* to, const void* from, size_t length) {
  if (length == 0) return true;
  const auto a = reinterpret_cast<uintptr_t>(from);
  if (const Snapshot* s = SnapshotOf(a, length)) {
    std::memcpy(to, s->bytes.data() + (a - s->start), length);
    return true;
  }
  if (const char* shared = SharedAddress(process, a, length)) {
    std::memcpy(to, shared, length);
    return true;
  }
  iovec local{to, length};
  iovec remote{const_cast<void*>(from), length};
  return process_vm_readv(process, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(length);
}

bool CopyToCallerMemory(pid_t process, void* to, const void* from, size_t length) {
  if (length == 0) return true;
  const auto a = reinterpret_cast<uintptr_t>(to);
  if (char* shared = SharedAddress(process, a, length)) {
    std::memcpy(shared, from, length);
    return true;
  }
  // What the driver wrote is what it reads back.
  for (Snapshot& s : tSnapshots) {
    const uintptr_t lo = std::max(a, s.start), hi = std::min(a + length, s.start + s.bytes.size());
    if (lo < hi) std::memcpy(s.bytes.data() + (lo - s.start), static_cast<const char*>(from) + (lo - a), hi - lo);
  }
  // Inside the output the program checked writable: the bytes go back to
  // it with the answer.
  if (Snapshot* s = WritableSnapshotOf(a, length)) {
    s->written.emplace_back(a - s->start, length);
    return true;
  }
  iovec local{const_cast<void*>(from), length};
  iovec remote{to, length};
  return process_vm_writev(process, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(length);
}

}  // namespace platform::wdm

// A program of its own on the machine its test serves: it talks to the
// drivers through the client libraries only, as a console does.
//
//   (no argument)  registers a client (its ClientBlock and ParamBlocks in
//                  this process's memory), says so on its output, collects
//                  three events through its notification ring, reads the
//                  sample rate and detaches.
//   rows           calls every numbered operation of both drivers with its
//                  row's test values; the machine's side checks what the
//                  drivers read, this side what they answered.
//   hold           registers a client, says so, then makes a call the
//                  machine's side holds until the program is killed.
//   keep N         registers a client, says so with its id, and collects
//                  N events, the i-th (i, 2i, 3i) from 1 on, none lost or
//                  out of order, while other programs come and go.
//   operations     operations of the interface driver's own switch that
//                  write text, words and status codes into this program's
//                  memory, on the test unit the machine has.
//   driver-rows    registers a client, says so with its id, then calls the
//                  interface driver's operation rows one at a time as its
//                  input names them ("row device"), then the shell's own
//                  operations after them, each answered with a line
//                  "result code checked memory text", the text in hex after an x,
//                  until its input ends.
//   stream N       registers a client, starts its audio, maps the buffers
//                  into this program and says "streaming"; writes one '.'
//                  per buffer switch, each naming the half the last one
//                  named as the next; after N switches (N 0: once its input
//                  ends) stops its audio and says how many came.
//   stream-hold    registers a client, starts its audio, maps the buffers,
//                  says so, then makes a call the machine's side holds
//                  until the program is killed.
//
// Exit status 0 when all of that answered as the test set it up.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clientapi/common/ApiDispatcher.h"
#include "clientapi/common/NotificationCallbacks.h"
#include "clientapi/fw/InterfaceApi.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "clientapi/sl/CardApi.h"
#include "clientapi/tests/DriverOperationRows.h"
#include "clientapi/tests/OperationRows.h"

namespace {

struct Collector {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::vector<uint32_t>> events;
};
Collector gCollector;

void OnEvent(uint64_t, uint32_t a, uint32_t b, uint32_t c) {
  std::lock_guard<std::mutex> guard(gCollector.lock);
  gCollector.events.push_back({a, b, c});
  gCollector.changed.notify_all();
}

// The buffer switches of the stream: written by the notification thread
// only; the counter is read by the main thread too.
struct BufferSwitches {
  std::atomic<uint64_t> switches{0};
  std::atomic<bool> broken{false};
  uint32_t current = 0, other = 0;
};
BufferSwitches gStream;

void OnBufferSwitch(uint64_t, const void*, uint32_t current, uint32_t other) {
  // Two halves in turn: a switch that names the half the one before named
  // as the current one came after a lost switch (or a restarted stream).
  if (current == other || (gStream.switches.load() > 0 && (current != gStream.other || other != gStream.current)))
    gStream.broken.store(true);
  gStream.current = current;
  gStream.other = other;
  gStream.switches.fetch_add(1);
  {
    std::lock_guard<std::mutex> guard(gCollector.lock);
    gCollector.changed.notify_all();
  }
  if (write(STDOUT_FILENO, ".", 1) != 1) gStream.broken.store(true);
}

int Fail(int code, const char* what) {
  std::fprintf(stderr, "attached client program: %s\n", what);
  return code;
}

// Every row answers what the machine's driver side answers for it, with
// the StatusBlock untouched.
int CallEveryRow() {
  using namespace operation_rows;
  for (const auto* rows : {&InterfaceRows(), &CardRows()}) {
    for (const OperationRow& row : *rows) {
      StatusBlock status{};
      const std::vector<uint64_t> values = ValuesFor(row);
      const uint32_t result = row.invoke(&status, values.data());
      if (result != (0x600D0000u | row.opcode) || status.code != 0) {
        std::fprintf(stderr, "attached client program: %s (%u) answered 0x%08X, status %u\n", row.name, row.opcode,
                     result, status.code);
        return 30;
      }
    }
  }
  zarnfw::DestroyApiSession();
  zarn::DestroyApiSession();
  return 0;
}

// What the test unit answers, as the driver writes it into this program.
int CallTheDriver() {
  constexpr uint64_t kDevice = 0x110;
  constexpr uint64_t kUnknown = 0x999;
  StatusBlock s{};
  WCHAR text[32] = {};
  zarnfw::GetDriverVersion(&s, text, 32);
  if (s.code != 0 || std::u16string(text) != u"4.0.8.9606") return Fail(40, "GetDriverVersion's text");
  if (zarnfw::GetDeviceModel(&s, kDevice) != 12 || s.code != 0) return Fail(41, "GetDeviceModel");
  zarnfw::GetDeviceModel(&s, kUnknown);
  if (s.code != 27) return Fail(42, "the unknown device's status code");
  s = StatusBlock{};
  uint32_t index = 0;
  if (zarnfw::GetInputChannelIndex(&s, 0x15, &index) != 5 || index != 1 || s.code != 0)
    return Fail(43, "GetInputChannelIndex's word");
  zarnfw::GetDeviceInfoString(&s, kDevice, 9, text, 32);
  if (s.code != 11) return Fail(44, "GetDeviceInfoString's refusal");
  s = StatusBlock{};
  zarnfw::GetNthOptionName(&s, kDevice, 2, text, 32);
  if (s.code != 0 || std::u16string(text) != u"Option 2") return Fail(45, "GetNthOptionName's text");
  uint64_t id = 0;
  zarnfw::GetDeviceIdAtIndex(&s, &id, sizeof id, 0);
  if (s.code != 0 || id != kDevice) return Fail(46, "GetDeviceIdAtIndex's id");
  zarnfw::DestroyApiSession();
  return 0;
}

// The rows with the driver's parts left out: the machine's side checks
// those between the calls.
std::vector<driver_rows::Row> ProgramSideRows(driver_rows::CallerMemory& memory, uint32_t clientId,
                                              uint64_t kCallback) {
  ZARN_DRIVER_ROW_NAMES(memory, clientId);
#define ON_DRIVER(...) nullptr
  return {
#include "clientapi/tests/DriverOperationRows.inc"
  };
#undef ON_DRIVER
}

int CallDriverRows() {
  StatusBlock status{};
  const uint64_t callback = clientapi::CallbackWord(static_cast<clientapi::EventCallback>(OnEvent));
  const uint32_t client = zarnfw::RegisterClient(&status, 1, ClientTarget{callback, 0xC1, 0});
  if (client == 0 || status.code != 0) return Fail(80, "RegisterClient");
  std::printf("registered %u\n", client);
  std::fflush(stdout);
  driver_rows::CallerMemory memory;
  std::vector<driver_rows::Row> rows = ProgramSideRows(memory, client, callback);
  for (driver_rows::Row& row : driver_rows::CoreRows(memory, client, callback)) rows.push_back(std::move(row));
  unsigned long long index = 0, device = 0;
  while (std::scanf("%llu %llu", &index, &device) == 2) {
    if (index >= rows.size()) return Fail(81, "no such row");
    const driver_rows::Answer answer = driver_rows::CallRow(rows[index], memory, device);
    // The StatusBlock's text as hex: it may hold any byte.
    std::string text = "x";
    for (unsigned char c : answer.text) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", c);
      text += hex;
    }
    std::printf("%u %u %d %llu %s\n", answer.result, answer.code, answer.checked ? 1 : 0,
                static_cast<unsigned long long>(answer.memory), text.c_str());
    std::fflush(stdout);
  }
  zarnfw::DestroyApiSession();
  return 0;
}

int RegisterAndHold() {
  StatusBlock status{};
  const ClientTarget target{clientapi::CallbackWord(&OnEvent), clientapi::ContextWord(&gCollector), 0};
  if (zarnfw::RegisterClient(&status, 1, target) == 0 || status.code != 0) return Fail(50, "RegisterClient");
  std::printf("registered\n");
  std::fflush(stdout);
  zarnfw::GetSampleRate(&status);
  return Fail(51, "the held call returned");
}

int RegisterAndKeep(size_t count) {
  StatusBlock status{};
  const ClientTarget target{clientapi::CallbackWord(&OnEvent), clientapi::ContextWord(&gCollector), 0};
  const uint32_t client = zarnfw::RegisterClient(&status, 1, target);
  if (client == 0 || status.code != 0) return Fail(60, "RegisterClient");
  std::printf("registered %u\n", client);
  std::fflush(stdout);
  std::unique_lock<std::mutex> guard(gCollector.lock);
  // A bound for a broken delivery only: 20 s without a new event. Events
  // may come for longer than that (the notification benchmark posts at
  // the tick rate for 30 s).
  while (gCollector.events.size() < count) {
    const size_t had = gCollector.events.size();
    if (!gCollector.changed.wait_for(guard, std::chrono::seconds(20),
                                     [&] { return gCollector.events.size() >= count || gCollector.events.size() > had; }))
      return Fail(61, "events were lost");
  }
  for (size_t i = 0; i < gCollector.events.size(); ++i) {
    const uint32_t n = static_cast<uint32_t>(i + 1);
    if (gCollector.events[i] != std::vector<uint32_t>{n, 2 * n, 3 * n}) return Fail(62, "an event out of order");
  }
  guard.unlock();
  zarnfw::DestroyApiSession();
  return 0;
}

// A client with its audio started and the buffers mapped into this program,
// its switches arriving at OnBufferSwitch.
uint32_t StartStreamingClient(int* failure) {
  StatusBlock status{};
  const ClientTarget events{clientapi::CallbackWord(&OnEvent), clientapi::ContextWord(&gCollector), 0};
  const uint32_t client = zarnfw::RegisterClient(&status, 1, events);
  if (client == 0 || status.code != 0) return *failure = Fail(70, "RegisterClient"), 0;
  zarnfw::StartClientAudio(&status, client);
  if (status.code != 0) return *failure = Fail(71, "StartClientAudio"), 0;
  const ClientTarget buffers{clientapi::CallbackWord(&OnBufferSwitch), clientapi::ContextWord(&gStream), 0};
  zarnfw::SetClientBufferTarget(&status, client, buffers);
  if (status.code != 0) return *failure = Fail(72, "SetClientBufferTarget"), 0;
  zarnfw::MapClientBuffers(&status, client);
  if (status.code != 0) return *failure = Fail(73, "MapClientBuffers"), 0;
  return client;
}

int StreamFor(uint64_t count) {
  int failure = 0;
  const uint32_t client = StartStreamingClient(&failure);
  if (!client) return failure;
  std::printf("streaming\n");
  std::fflush(stdout);
  if (count == 0) {
    char byte;
    while (read(STDIN_FILENO, &byte, 1) > 0) {
    }
  } else {
    std::unique_lock<std::mutex> guard(gCollector.lock);
    // A bound for a broken stream only: 20 s without a switch.
    while (gStream.switches.load() < count) {
      const uint64_t had = gStream.switches.load();
      if (!gCollector.changed.wait_for(guard, std::chrono::seconds(20),
                                       [&] { return gStream.switches.load() != had; }))
        return Fail(74, "the buffer switches stopped");
    }
  }
  StatusBlock status{};
  zarnfw::StopClientAudio(&status, client);
  if (status.code != 0) return Fail(75, "StopClientAudio");
  // The stop ended the periods; the switches posted before it are still
  // dispatched.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (zarnfw::Dispatcher().SessionHasPendingNotifications() && std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  std::printf("\nswitches %llu\n", static_cast<unsigned long long>(gStream.switches.load()));
  std::fflush(stdout);
  zarnfw::DestroyApiSession();
  return gStream.broken.load() ? Fail(76, "a buffer switch named the wrong half") : 0;
}

int StreamAndHold() {
  int failure = 0;
  if (!StartStreamingClient(&failure)) return failure;
  std::printf("streaming\n");
  std::fflush(stdout);
  StatusBlock status{};
  zarnfw::GetSampleRate(&status);
  return Fail(77, "the held call returned");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "keep") return RegisterAndKeep(std::stoul(argv[2]));
  if (argc > 1 && std::string(argv[1]) == "hold") return RegisterAndHold();
  if (argc > 2 && std::string(argv[1]) == "stream") return StreamFor(std::stoull(argv[2]));
  if (argc > 1 && std::string(argv[1]) == "stream-hold") return StreamAndHold();
  if (argc > 1 && std::string(argv[1]) == "operations") return CallTheDriver();
  if (argc > 1 && std::string(argv[1]) == "rows") return CallEveryRow();
  if (argc > 1 && std::string(argv[1]) == "driver-rows") return CallDriverRows();
  StatusBlock status{};
  const ClientTarget target{clientapi::CallbackWord(&OnEvent), clientapi::ContextWord(&gCollector), 0};
  const uint32_t client = zarnfw::RegisterClient(&status, 1, target);
  if (client == 0 || status.code != 0) {
    std::fprintf(stderr, "attached client program: status %u\n", status.code);
    return Fail(20, "RegisterClient did not answer a client");
  }
  std::printf("registered %u\n", client);
  std::fflush(stdout);
  {
    std::unique_lock<std::mutex> guard(gCollector.lock);
    // A bound for a broken delivery only; the events come at once.
    if (!gCollector.changed.wait_for(guard, std::chrono::seconds(20), [] { return gCollector.events.size() >= 3; }))
      return Fail(21, "the events did not all arrive");
    const std::vector<std::vector<uint32_t>> expected = {{32, 7, 9}, {4, 1, 2}, {5, 6, 7}};
    if (gCollector.events != expected) return Fail(22, "the events arrived otherwise");
  }
  if (zarnfw::GetSampleRate(&status) != 48000 || status.code != 0) return Fail(23, "GetSampleRate");
  zarnfw::DestroyApiSession();
  return 0;
}

#include "hardware/decks/NinePinDeck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace hardware {

namespace {

constexpr double kTicksPerSecond = 10'000'000.0;
// Winding and cueing run at fifty times play speed.
constexpr double kWindSpeed = 50;
// The tape holds three hours at any rate the deck counts.
constexpr double kTapeSeconds = 3 * 3600;
// How far a frame of a reference may lie from the deck's own frame period
// for the deck to lock to it, in machine ticks (a source keeps a grid of
// whole ticks).
constexpr double kReferenceSlack = 2;

uint8_t Bcd(uint32_t value) { return static_cast<uint8_t>(((value / 10) << 4) | (value % 10)); }
uint32_t FromBcdByte(uint8_t b, uint8_t tensMask) { return ((b & tensMask) >> 4) * 10 + (b & 0x0F); }

uint8_t Sum(const std::vector<uint8_t>& bytes, size_t count) {
  uint8_t sum = 0;
  for (size_t i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum;
}

// The speed a shuttle, jog or var speed byte names, in times play speed.
double SpeedOfByte(uint8_t s) { return s == 0 ? 0 : std::pow(10.0, s / 32.0 - 2.0); }

}  // namespace

NinePinDeck::NinePinDeck(Rate rate, uint32_t startFrame) : fRate(rate), fPosition(startFrame) {}

std::shared_ptr<NinePinDeck> NinePinDeck::FromWord(const std::string& word, std::string* error) {
  auto fail = [error](const std::string& why) -> std::shared_ptr<NinePinDeck> {
    if (error) *error = why;
    return nullptr;
  };
  // The state words come last, each at most once.
  std::string base = word;
  bool noTape = false, local = false;
  for (;;) {
    auto strip = [&base](const std::string& suffix, bool& flag) {
      if (flag || base.size() <= suffix.size() || base.compare(base.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
      base.resize(base.size() - suffix.size());
      return flag = true;
    };
    if (!strip(":notape", noTape) && !strip(":local", local)) break;
  }
  auto withState = [noTape, local](std::shared_ptr<NinePinDeck> deck) {
    if (noTape) {
      deck->fTapeIn = false;
      deck->fStandby = false;
    }
    deck->fLocal = local;
    return deck;
  };
  if (base == "9pin") return withState(std::make_shared<NinePinDeck>());
  unsigned h = 0, m = 0, s = 0, f = 0;
  char sep = 0, end = 0;
  if (base.rfind("9pin:", 0) != 0 ||
      std::sscanf(base.c_str() + 5, "%2u:%2u:%2u%c%2u%c", &h, &m, &s, &sep, &f, &end) != 5 ||
      (sep != ':' && sep != ';') || base.size() != 16)
    return fail(
        "bad value for \"deck\" (9pin or 9pin:hh:mm:ss:ff, ';' before the frames for drop-frame, then :notape or "
        ":local if wanted)");
  const Rate rate = sep == ';' ? Rate::k2997DropFrame : Rate::k25;
  const uint32_t nominal = rate == Rate::k25 ? 25 : 30;
  if (h > 23 || m > 59 || s > 59 || f >= nominal ||
      (rate == Rate::k2997DropFrame && s == 0 && f < 2 && m % 10 != 0))
    return fail("bad value for \"deck\" (no such timecode)");
  auto deck = std::make_shared<NinePinDeck>(rate);
  deck->fPosition = deck->ToFrames(h, m, s, f);
  return withState(deck);
}

std::string NinePinDeck::Word() const {
  uint8_t h, m, s, f;
  std::lock_guard<std::mutex> lock(fLock);
  ToTimecode(static_cast<uint32_t>(fPosition), &h, &m, &s, &f);
  char text[32];
  std::snprintf(text, sizeof text, "9pin:%02u:%02u:%02u%c%02u", h, m, s, fRate == Rate::k2997DropFrame ? ';' : ':', f);
  std::string word = text;
  if (!fTapeIn) word += ":notape";
  if (fLocal) word += ":local";
  return word;
}

double NinePinDeck::FramesPerSecond() const {
  switch (fRate) {
    case Rate::k25: return 25;
    case Rate::k30: return 30;
    case Rate::k2997DropFrame: return 30000.0 / 1001.0;
  }
  return 25;
}

uint32_t NinePinDeck::ToFrames(uint32_t h, uint32_t m, uint32_t s, uint32_t f) const {
  if (fRate == Rate::k2997DropFrame) {
    const uint32_t minutes = 60 * h + m;
    return ((h * 3600 + m * 60 + s) * 30 + f) - 2 * (minutes - minutes / 10);
  }
  const uint32_t nominal = fRate == Rate::k25 ? 25 : 30;
  return ((h * 60 + m) * 60 + s) * nominal + f;
}

void NinePinDeck::ToTimecode(uint32_t frame, uint8_t* h, uint8_t* m, uint8_t* s, uint8_t* f) const {
  uint32_t n = frame;
  uint32_t nominal = fRate == Rate::k25 ? 25 : 30;
  if (fRate == Rate::k2997DropFrame) {
    // Two frame numbers are skipped at each minute but every tenth.
    const uint32_t blocks = n / 17982, within = n % 17982;
    n += 18 * blocks + (within >= 2 ? 2 * ((within - 2) / 1798) : 0);
  }
  *f = static_cast<uint8_t>(n % nominal);
  *s = static_cast<uint8_t>(n / nominal % 60);
  *m = static_cast<uint8_t>(n / (nominal * 60) % 60);
  *h = static_cast<uint8_t>(n / (nominal * 3600) % 24);
}

uint32_t NinePinDeck::FromBcd(const uint8_t* four) const {
  return ToFrames(FromBcdByte(four[3], 0x30), FromBcdByte(four[2], 0x70), FromBcdByte(four[1], 0x70),
                  FromBcdByte(four[0], 0x30));
}

void NinePinDeck::SplitReplies(bool split) {
  std::lock_guard<std::mutex> lock(fLock);
  fSplit = split;
}

double NinePinDeck::FramePeriodTicks() const { return kTicksPerSecond / FramesPerSecond(); }

bool NinePinDeck::Locked(int64_t at) const {
  return fReferenceLocked && fMotion == Motion::kPlay && fSpeed == 1 &&
         at < fReferenceAt + kReferenceHoldFrames * fReferencePeriod;
}

int64_t NinePinDeck::FrameStartsBetween(int64_t from, int64_t to) const {
  // The reference's frame starts from the latest one on, at its period.
  const auto count = [&](int64_t t) {
    return static_cast<int64_t>(std::floor((static_cast<double>(t - fReferenceAt) + 0.5) / fReferencePeriod));
  };
  return count(to) - count(from);
}

void NinePinDeck::ReferenceIn(int64_t frameStart) {
  std::lock_guard<std::mutex> lock(fLock);
  if (frameStart <= fReferenceAt) return;
  // Up to the frame start on the lock as it was; one the tape already
  // passed was counted then.
  if (fLastMove < 0 || frameStart >= fLastMove) Move(frameStart);
  const double period = FramePeriodTicks();
  const double apart = fReferenceAt < 0 ? 0 : static_cast<double>(frameStart - fReferenceAt);
  const double frames = std::round(apart / period);
  fReferenceLocked = frames >= 1 && frames <= kReferenceHoldFrames &&
                     std::abs(apart - frames * period) <= kReferenceSlack * frames;
  if (fReferenceLocked) fReferencePeriod = apart / frames;
  fReferenceAt = frameStart;
}

void NinePinDeck::Move(int64_t now) {
  if (fLastMove < 0 || now < fLastMove) {
    // Locked, an earlier time (a reader's clock a little behind) leaves
    // the tape where it is: the frame starts since were counted once.
    if (fLastMove < 0 || !Locked(fLastMove)) fLastMove = now;
    return;
  }
  const int64_t since = fLastMove;
  const double seconds = (now - fLastMove) / kTicksPerSecond;
  fLastMove = now;
  if (fSpeed == 0 || seconds <= 0) return;
  const double from = fPosition;
  double to = from + fSpeed * seconds * FramesPerSecond();
  if (Locked(since)) {
    // A whole frame at each reference frame start while the lock lasts,
    // then free.
    const int64_t until =
        std::min(now, fReferenceAt + static_cast<int64_t>(std::ceil(kReferenceHoldFrames * fReferencePeriod)));
    to = std::floor(from) + static_cast<double>(FrameStartsBetween(since, until)) +
         (now - until) / kTicksPerSecond * FramesPerSecond();
  }
  if (fMotion == Motion::kCue && ((fSpeed > 0 && to >= fCueTarget) || (fSpeed < 0 && to <= fCueTarget))) {
    to = fCueTarget;
    fSpeed = 0;
    fMotion = Motion::kStopped;
    fStill = true;
    fCueDone = true;
  }
  const double end = kTapeSeconds * FramesPerSecond();
  if (to < 0 || to > end) {
    to = to < 0 ? 0 : end;
    fSpeed = 0;
    fMotion = Motion::kStopped;
  }
  fPosition = to;
  // The edit's phases, in the order the tape passes their points.
  if (fEdit == Edit::kPreroll && fPosition >= fInPreset) fEdit = Edit::kRecording;
  if (fEdit == Edit::kRecording && fPosition >= fOutPreset) {
    fRecorded.push_back({fInPreset, fOutPreset});
    fEdit = Edit::kPostroll;
  }
}

void NinePinDeck::SetMotion(Motion motion, double speed) {
  fMotion = motion;
  fSpeed = speed;
  fStill = motion != Motion::kStopped && speed == 0;
  if (motion != Motion::kStopped) fStandby = true;
  fCueDone = false;
}

void NinePinDeck::EndRecording() {
  if (fEdit == Edit::kRecording) {
    const uint32_t at = static_cast<uint32_t>(fPosition);
    if (at > fInPreset) fRecorded.push_back({fInPreset, at});
  }
  fEdit = Edit::kNone;
}

void NinePinDeck::Answer(std::vector<uint8_t> reply) {
  reply.push_back(Sum(reply, reply.size()));
  if (fSplit && reply.size() > 1) {
    const size_t half = reply.size() / 2;
    fOutput.emplace_back(reply.begin(), reply.begin() + half);
    fOutput.emplace_back(reply.begin() + half, reply.end());
  } else {
    fOutput.push_back(std::move(reply));
  }
}

void NinePinDeck::Receive(const uint8_t* bytes, size_t count, int64_t now) {
  std::lock_guard<std::mutex> lock(fLock);
  Move(now);
  fIncoming.insert(fIncoming.end(), bytes, bytes + count);
  while (!fIncoming.empty()) {
    const size_t length = (fIncoming[0] & 0x0F) + 3u;
    if (fIncoming.size() < length) break;
    std::vector<uint8_t> message(fIncoming.begin(), fIncoming.begin() + length);
    fIncoming.erase(fIncoming.begin(), fIncoming.begin() + length);
    if (Sum(message, length - 1) != message[length - 1]) {
      Answer({0x11, 0x12, 0x04});
      continue;
    }
    message.pop_back();
    fCommands.push_back(message);
    Handle(message, now);
  }
}

void NinePinDeck::Handle(const std::vector<uint8_t>& msg, int64_t) {
  const uint8_t cmd1 = msg[0], cmd2 = msg[1];
  const uint8_t* data = msg.data() + 2;
  const size_t n = msg.size() - 2;
  const uint32_t code = (cmd1 << 8) | cmd2;
  const uint8_t group = cmd1 & 0xF0;
  if (fLocal && (group == 0x20 || group == 0x40)) return Ack();
  if (!fTapeIn) {
    // What would move a tape that is not there.
    static constexpr uint32_t kMoving[] = {0x2001, 0x2002, 0x200F, 0x2010, 0x2020, 0x2040, 0x2042,
                                           0x2111, 0x2112, 0x2113, 0x2121, 0x2122, 0x2123, 0x2431};
    if (std::find(std::begin(kMoving), std::end(kMoving), code) != std::end(kMoving)) return Ack();
  }
  switch (code) {
    case 0x2000:  // STOP
      EndRecording();
      SetMotion(Motion::kStopped, 0);
      return Ack();
    case 0x2001:  // PLAY
      SetMotion(Motion::kPlay, 1);
      return Ack();
    case 0x2002:  // RECORD: a crash record from here on
      SetMotion(Motion::kPlay, 1);
      fInPreset = static_cast<uint32_t>(fPosition);
      fOutPreset = UINT32_MAX;
      fEdit = Edit::kRecording;
      return Ack();
    case 0x2004:  // STANDBY OFF
      fStandby = false;
      return Ack();
    case 0x2005:  // STANDBY ON
      fStandby = true;
      return Ack();
    case 0x200F:  // EJECT
      EndRecording();
      SetMotion(Motion::kStopped, 0);
      fTapeIn = false;
      fStandby = false;
      return Ack();
    case 0x2010:  // FAST FORWARD
      SetMotion(Motion::kFast, kWindSpeed);
      return Ack();
    case 0x2020:  // REWIND
      SetMotion(Motion::kFast, -kWindSpeed);
      return Ack();
    case 0x2040:  // PREVIEW: the edit's run without recording
    case 0x2042:  // AUTO EDIT
      EndRecording();
      fPosition = fInPreset > fPreroll * FramesPerSecond() ? fInPreset - fPreroll * FramesPerSecond() : 0;
      SetMotion(Motion::kPlay, 1);
      fEdit = cmd2 == 0x42 ? Edit::kPreroll : Edit::kNone;
      return Ack();
    case 0x2064:  // EDIT OFF
      EndRecording();
      return Ack();
    case 0x2111:
    case 0x2121:
    case 0x2112:
    case 0x2122:
    case 0x2113:
    case 0x2123: {
      if (n < 1) break;
      const double speed = SpeedOfByte(data[0]) * ((cmd2 & 0xF0) == 0x20 ? -1 : 1);
      const uint8_t kind = cmd2 & 0x0F;
      SetMotion(kind == 1 ? Motion::kJog : kind == 2 ? Motion::kVar : Motion::kShuttle, speed);
      return Ack();
    }
    case 0x2431: {  // CUE UP WITH DATA
      if (n < 4) break;
      fCueTarget = FromBcd(data);
      if (fCueTarget == fPosition) {
        SetMotion(Motion::kStopped, 0);
        fStill = fCueDone = true;
      } else {
        SetMotion(Motion::kCue, fCueTarget > fPosition ? kWindSpeed : -kWindSpeed);
      }
      return Ack();
    }
    case 0x4020:
    case 0x4021:
      return Ack();
    case 0x4040:  // AUTO MODE OFF / ON
    case 0x4041:
      fAutoMode = cmd2 == 0x41;
      return Ack();
    case 0x4130:  // EDIT PRESET: the tracks an edit takes
    case 0x4230:
      return Ack();
    case 0x4414:  // IN DATA PRESET
      if (n < 4) break;
      fInPreset = FromBcd(data);
      return Ack();
    case 0x4415:  // OUT DATA PRESET
      if (n < 4) break;
      fOutPreset = FromBcd(data);
      return Ack();
    case 0x4431:  // PREROLL TIME PRESET
      if (n < 4) break;
      fPreroll = FromBcdByte(data[1], 0x70);
      return Ack();
    case 0x610C: {  // CURRENT TIME SENSE
      uint8_t h, m, s, f;
      ToTimecode(static_cast<uint32_t>(fPosition), &h, &m, &s, &f);
      uint8_t frames = Bcd(f);
      if (fRate == Rate::k2997DropFrame) frames |= 0x40;
      return Answer({0x74, 0x04, frames, Bcd(s), Bcd(m), Bcd(h)});
    }
    case 0x6120: {  // STATUS SENSE
      if (n < 1) break;
      const uint32_t first = data[0] >> 4, count = data[0] & 0x0F;
      const std::vector<uint8_t> status = StatusBytes();
      std::vector<uint8_t> reply = {static_cast<uint8_t>(0x70 | count), 0x20};
      for (uint32_t i = first; i < first + count; ++i) reply.push_back(i < status.size() ? status[i] : 0);
      return Answer(reply);
    }
    default:
      break;
  }
  Answer({0x11, 0x12, 0x01});
}

std::vector<uint8_t> NinePinDeck::StatusBytes() const {
  std::vector<uint8_t> s(16, 0);
  if (fLocal) s[0] |= 0x01;
  if (!fTapeIn) s[0] |= 0x20;
  if (fStandby) s[1] |= 0x80;
  if (fMotion == Motion::kStopped && !fStill) s[1] |= 0x20;
  if (fMotion == Motion::kFast) s[1] |= fSpeed < 0 ? 0x08 : 0x04;
  if (fEdit == Edit::kRecording) s[1] |= 0x02;
  if (fMotion == Motion::kPlay) s[1] |= 0x01;
  if (fMotion == Motion::kShuttle) s[2] |= 0x20;
  if (fMotion == Motion::kJog) s[2] |= 0x10;
  if (fMotion == Motion::kVar) s[2] |= 0x08;
  if (fSpeed < 0) s[2] |= 0x04;
  if (fStill) s[2] |= 0x02;
  if (fCueDone) s[2] |= 0x01;
  if (fEdit == Edit::kPreroll) s[4] |= 0x01;
  return s;
}

std::vector<std::vector<uint8_t>> NinePinDeck::TakeOutput() {
  std::lock_guard<std::mutex> lock(fLock);
  std::vector<std::vector<uint8_t>> out;
  out.swap(fOutput);
  return out;
}

uint32_t NinePinDeck::Frame(int64_t now) {
  std::lock_guard<std::mutex> lock(fLock);
  Move(now);
  return static_cast<uint32_t>(fPosition);
}

double NinePinDeck::Speed() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fSpeed;
}

std::vector<uint8_t> NinePinDeck::Status(int64_t now) {
  std::lock_guard<std::mutex> lock(fLock);
  Move(now);
  return StatusBytes();
}

std::vector<std::vector<uint8_t>> NinePinDeck::Commands() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fCommands;
}

std::vector<NinePinDeck::Range> NinePinDeck::Recorded(int64_t now) {
  std::lock_guard<std::mutex> lock(fLock);
  Move(now);
  return fRecorded;
}

uint32_t NinePinDeck::InPreset() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fInPreset;
}
uint32_t NinePinDeck::OutPreset() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fOutPreset;
}
uint32_t NinePinDeck::PrerollSeconds() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fPreroll;
}
bool NinePinDeck::TapeIn() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fTapeIn;
}
bool NinePinDeck::Local() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fLocal;
}

void NinePinDeck::VideoIn(const std::vector<uint8_t>& picture, int64_t now) {
  std::lock_guard<std::mutex> lock(fLock);
  // A picture's time can lie a little behind a command the deck already
  // took (the device stamps its pictures on its own frame grid): the frame
  // under the head then was as far back as the tape moved since.
  double position = fPosition;
  const bool behind = fLastMove >= 0 && now < fLastMove;
  if (behind && Locked(now)) {
    position = std::floor(position) - static_cast<double>(FrameStartsBetween(now, fLastMove));
  } else if (behind) {
    position -= fSpeed * ((fLastMove - now) / kTicksPerSecond) * FramesPerSecond();
  } else {
    Move(now);
    position = fPosition;
  }
  // Recording (or, for a picture from just before, past the out point
  // since its time).
  const bool recording = fEdit == Edit::kRecording || (behind && fEdit == Edit::kPostroll);
  if (!recording || position < 0) return;
  const uint32_t frame = static_cast<uint32_t>(position);
  if (frame < fInPreset || frame >= fOutPreset) return;
  // From the middle, past any blanking lines the picture starts with.
  const size_t bytes = std::min(picture.size(), kPictureBytes);
  const size_t from = (picture.size() - bytes) / 2 & ~size_t{7};
  std::vector<uint8_t> sample(picture.begin() + from, picture.begin() + from + bytes);
  if (fTapePictures.insert_or_assign(frame, std::move(sample)).second) {
    fTapeOrder.push_back(frame);
    if (fTapeOrder.size() > kTapePictures) {
      fTapePictures.erase(fTapeOrder.front());
      fTapeOrder.pop_front();
    }
  }
}

std::vector<uint8_t> NinePinDeck::TapePicture(uint32_t frame) const {
  std::lock_guard<std::mutex> lock(fLock);
  auto found = fTapePictures.find(frame);
  return found == fTapePictures.end() ? std::vector<uint8_t>{} : found->second;
}

void NinePinDeck::InsertTape() {
  std::lock_guard<std::mutex> lock(fLock);
  fTapeIn = true;
  fStandby = true;
  fStill = fCueDone = false;
}

void NinePinDeck::SetLocal(bool local) {
  std::lock_guard<std::mutex> lock(fLock);
  fLocal = local;
}

bool NinePinDeck::AutoMode() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fAutoMode;
}

}  // namespace hardware

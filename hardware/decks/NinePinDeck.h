// A tape deck on a 9-pin RS-422 line (the serial VTR protocol): the
// controller's messages come in as bytes, the deck's answers go out as
// chunks, each of which the line delivers in one piece.
//
// A message in either direction: CMD1 (high nibble the command group, low
// nibble the count n of data bytes), CMD2, n data bytes, and the 8-bit sum
// of all of them. Timecodes are four BCD bytes, frames, seconds, minutes,
// hours; bit 6 of the frames byte marks drop-frame counting (29.97 only).
//
// What the deck answers:
//   20 00 STOP, 20 01 PLAY, 20 02 RECORD, 20 04 STANDBY OFF, 20 05 STANDBY
//   ON, 20 0F EJECT, 20 10 FAST FORWARD, 20 20 REWIND, 20 40 PREVIEW,
//   20 42 AUTO EDIT, 20 64 EDIT OFF, 21 11/21 21 JOG, 21 12/21 22 VAR,
//   21 13/21 23 SHUTTLE forward/reverse with a speed byte s (0 still,
//   else 10^(s/32 - 2) times play speed), 24 31 CUE UP WITH DATA, 40 20,
//   40 21, 40 40/40 41 AUTO MODE OFF/ON, 41 30/42 30 EDIT PRESET,
//   44 14/44 15 IN/OUT DATA PRESET, 44 31 PREROLL TIME PRESET (00 ss 00
//   00): ACK 10 01.
//   61 0C 01 CURRENT TIME SENSE (LTC): 74 04 and the timecode.
//   61 20 xn STATUS SENSE: 7n 20 and status bytes x to x + n - 1.
//   Anything else NAK 11 12 01; a message whose sum is wrong NAK 11 12 04.
//
// Status bytes: 0 bit 5 no tape, bit 0 local; 1 bit 7 standby, bit 5
// stopped, bit 4 ejecting, bit 3 rewinding, bit 2 fast forward, bit 1
// recording, bit 0 playing; 2 bit 5 shuttle, bit 4 jog, bit 3 var, bit 2
// reverse, bit 1 still, bit 0 cue-up complete; 4 bit 0 preroll of an edit
// under way; 8 bit 4 end of tape.
//
// Without a tape the deck acknowledges what would move one (play, record,
// the winds, shuttle, jog, var, cue, preview, auto edit, eject) and does
// nothing. In local mode (its front panel in charge) it still answers the
// senses but acknowledges every control and preset command (groups 2 and
// 4) without carrying it out.
//
// The tape moves on the machine clock at the commanded speed. Fed a video
// reference at its own frame rate (see ReferenceIn), the deck runs locked
// to it while it plays at play speed: the tape frame changes at each of
// the reference's frame starts, and holds between them. AUTO EDIT
// rolls back by the preroll from the in point, plays, records from the in
// point up to the out point and plays on (post-roll) until stopped; EDIT
// OFF ends a recording early. Every recorded range is kept, and so is the
// sample of each picture recorded (see VideoIn).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace hardware {

class NinePinDeck {
 public:
  // A timecode rate the deck counts at: 25, 30, or 29.97 drop-frame.
  enum class Rate { k25, k30, k2997DropFrame };

  NinePinDeck(Rate rate = Rate::k25, uint32_t startFrame = 0);

  // The machine-description word "9pin[:hh:mm:ss:ff][:notape][:local]": a
  // deck at 25 frames per second parked at that timecode (0 when none); a
  // ';' before the frames makes it count 29.97 drop-frame; ":notape" leaves
  // it without a tape, ":local" switched to local mode. Null with `error`
  // for a word it does not understand.
  static std::shared_ptr<NinePinDeck> FromWord(const std::string& word, std::string* error);
  std::string Word() const;

  // Bytes from the controller at machine time `now`; each complete message
  // is answered at once.
  void Receive(const uint8_t* bytes, size_t count, int64_t now);
  // The answers not yet taken, oldest first.
  std::vector<std::vector<uint8_t>> TakeOutput();
  // Every answer from now on goes out as two chunks, its first half and
  // then the rest (as a line that pauses mid-answer).
  void SplitReplies(bool split);
  // The picture at the deck's video input at machine time `now` (the
  // device's played frame): while an edit records, the tape frame under the
  // head takes it. The tape keeps kPictureBytes from the middle of each
  // recorded picture, for the newest kTapePictures frames recorded.
  static constexpr size_t kPictureBytes = 64;
  static constexpr size_t kTapePictures = 1u << 16;
  void VideoIn(const std::vector<uint8_t>& picture, int64_t now);
  // A frame of the deck's video reference starts at machine time
  // `frameStart` (a card's output, each frame start on its own grid; one
  // that comes after the deck already moved past it still counts from
  // then). Two frame starts a whole number of the deck's frame periods
  // apart (at most kReferenceHoldFrames, within two ticks a frame) lock it
  // at their period; the lock lasts that many periods after the latest,
  // and a reference at another rate, or at another phase than the one
  // before, lets the tape run free until it locks again.
  static constexpr int kReferenceHoldFrames = 10;
  void ReferenceIn(int64_t frameStart);
  // The front panel: a tape put in, and the remote/local switch.
  void InsertTape();
  void SetLocal(bool local);

  // ---- what a test reads ----
  Rate CountingRate() const { return fRate; }
  double FramesPerSecond() const;
  // The tape position (a frame count at the deck's rate) and speed (1
  // play, negative reverse) at `now`.
  uint32_t Frame(int64_t now);
  double Speed() const;
  std::vector<uint8_t> Status(int64_t now);
  // The messages taken (without their sums), oldest first.
  std::vector<std::vector<uint8_t>> Commands() const;
  struct Range {
    uint32_t in;   // first recorded frame
    uint32_t out;  // first frame after the recording
  };
  std::vector<Range> Recorded(int64_t now);
  // What the tape holds at `frame` (the sample of the picture recorded
  // there), empty when no picture was recorded there.
  std::vector<uint8_t> TapePicture(uint32_t frame) const;
  uint32_t InPreset() const;
  uint32_t OutPreset() const;
  uint32_t PrerollSeconds() const;
  bool AutoMode() const;
  bool TapeIn() const;
  bool Local() const;

  // Timecode conversions at the deck's rate.
  uint32_t ToFrames(uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t frames) const;
  void ToTimecode(uint32_t frame, uint8_t* hours, uint8_t* minutes, uint8_t* seconds, uint8_t* frames) const;

 private:
  enum class Edit { kNone, kPreroll, kRecording, kPostroll };
  enum class Motion { kStopped, kPlay, kShuttle, kJog, kVar, kFast, kCue };

  void Move(int64_t now);
  double FramePeriodTicks() const;
  // Whether the tape runs locked to the reference at `at`, and how many of
  // the reference's frame starts fall in (from, to].
  bool Locked(int64_t at) const;
  int64_t FrameStartsBetween(int64_t from, int64_t to) const;
  void Handle(const std::vector<uint8_t>& message, int64_t now);
  void Answer(std::vector<uint8_t> reply);
  void Ack() { Answer({0x10, 0x01}); }
  void SetMotion(Motion motion, double speed);
  void EndRecording();
  std::vector<uint8_t> StatusBytes() const;
  uint32_t FromBcd(const uint8_t* four) const;

  const Rate fRate;
  mutable std::mutex fLock;
  std::vector<uint8_t> fIncoming;
  std::vector<std::vector<uint8_t>> fOutput;
  std::vector<std::vector<uint8_t>> fCommands;
  bool fSplit = false;
  double fPosition;  // frames
  double fSpeed = 0;
  int64_t fLastMove = -1;
  int64_t fReferenceAt = -1;  // the latest reference frame start
  bool fReferenceLocked = false;
  double fReferencePeriod = 0;  // ticks, measured while locked
  Motion fMotion = Motion::kStopped;
  bool fStandby = true;
  bool fTapeIn = true;
  bool fLocal = false;
  bool fStill = false;
  bool fCueDone = false;
  double fCueTarget = 0;
  Edit fEdit = Edit::kNone;
  uint32_t fInPreset = 0;
  uint32_t fOutPreset = 0;
  uint32_t fPreroll = 5;  // seconds
  bool fAutoMode = false;
  std::vector<Range> fRecorded;
  std::map<uint32_t, std::vector<uint8_t>> fTapePictures;
  std::deque<uint32_t> fTapeOrder;  // the frames recorded, oldest first
};

}  // namespace hardware

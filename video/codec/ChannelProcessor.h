// One codec object per frame format, working on one frame as one to six
// independent channels. RunChannels spreads the channels over the system
// thread pool and the calling thread and returns when all are done, so every
// codec call stays synchronous for its caller.
#pragma once

#include <memory>

class ChannelProcessor {
 public:
  // A thread's scratch for one frame.
  class State {
   public:
    virtual ~State();
  };

  virtual ~ChannelProcessor();
  // Works on channel `channel` of the current frame with the thread's state.
  virtual void ProcessChannel(State* state, int channel) = 0;
  // A state for one thread, or null when none can be made.
  virtual std::unique_ptr<State> CreateState() = 0;

  // Processes channels 0 ... channels - 1 and returns when every one has
  // finished: at most five pool workers beside the caller, each running a
  // contiguous group of channels with its own state; the caller always runs
  // the last group and any group that could not be queued (no state, the
  // pool refused it, or no event to wait on, when it runs them all). When
  // the caller's own state cannot be made its channels are skipped, as a
  // frame the codec cannot handle is. Channels beyond 32 are not run.
  void RunChannels(int channels);
};

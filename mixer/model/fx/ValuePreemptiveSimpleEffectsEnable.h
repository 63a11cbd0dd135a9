// The EQ or dynamics enable of a channel. When a control switches it on, the
// effects client (the console window) is asked to show that channel's EQ or
// dynamics page; a change that gangs across bands (flag 4) does not ask.
#pragma once

#include "mixer/model/fx/ValuePreemptive.h"

class ValuePreemptiveSimpleEffectsEnable : public ValuePreemptive {
 public:
  // Whoever shows the effects page of a switched-on enable; not owned.
  class EffectsClient {
   public:
    virtual ~EffectsClient() = default;
    virtual int EffectsEnabled(ParamID id) = 0;
  };

  using ValuePreemptive::ValuePreemptive;

  void SetEffectsClient(EffectsClient* client) { fEffectsClient = client; }
  EffectsClient* GetEffectsClient() const { return fEffectsClient; }

  void SetFromControl(float position, int flags, Sender sender) override;

 private:
  EffectsClient* fEffectsClient = nullptr;
};

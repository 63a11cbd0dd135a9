// The timecode console's program: one running console per machine (a
// second start brings the first forward), only on a card with the
// timecode feature, and its dialog run until it closes.
#pragma once

#include "platform/mfc/afxwin.h"

namespace smpte_console {

class SMPTEApp : public CWinApp {
 public:
  static constexpr const char16_t* kRunOnceName = u"ZARNPCISMPTERunOnceName";
  static constexpr uint32_t kTimecodeFeature = 3;

  SMPTEApp() : CWinApp(u"ZARN PCI SMPTE Console") {}
  // Lets go of the single-instance name.
  ~SMPTEApp() override;
  // Always FALSE: the program ends when its dialog does.
  BOOL InitInstance() override;
  // What the last start did, for the program's report.
  enum class Outcome { kNotStarted, kBroughtForward, kNoTimecodeCard, kFailed, kRan };
  Outcome LastOutcome() const { return fOutcome; }

 private:
  Outcome fOutcome = Outcome::kNotStarted;
  // Held for the program's lifetime: a later start sees it.
  HANDLE fRunOnce = nullptr;
};

}  // namespace smpte_console

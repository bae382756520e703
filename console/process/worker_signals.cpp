/*
 * Builds the mask by filling a set, then removing each signal in kFaultSignals.
 */
#include "console/process/worker_signals.h"

#include "console/process/fault_signals.h"

namespace console {

sigset_t WorkerSignalMask() {
  sigset_t mask;
  sigfillset(&mask);
  for (const int fault : kFaultSignals) sigdelset(&mask, fault);
  return mask;
}

}  // namespace console

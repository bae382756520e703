// snd_pcm_writei, snd_pcm_recover and snd_pcm_prepare as the speaker tests
// see them: libasound's own, but for an underrun or a full device a test asks for.

#include "tests/speaker/underrun_shim.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <cerrno>

namespace underrun_shim {
namespace {

long reportAfter = -1;  // none asked for
bool inUnderrun = false;
// Adds up what libasound accepted, which for a short write is less than the size asked for.
long framesWritten = 0;
int reported = 0;
bool fullAfterEachWrite = false;
bool lastWriteWentThrough = false;

template <typename Function>
Function Next(const char* name) {
  // RTLD_NEXT looks only in the objects after this one in the search order, so it finds
  // libasound's function; a default search could return the definition below, which would then
  // call itself.
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

void ReportOneUnderrunAfter(long frames) { reportAfter = frames; }
int UnderrunsReported() { return reported; }
void ReportFullAfterEachWrite() { fullAfterEachWrite = true; }

}  // namespace underrun_shim

using namespace underrun_shim;

extern "C" snd_pcm_sframes_t snd_pcm_writei(snd_pcm_t* pcm, const void* buffer,
                                            snd_pcm_uframes_t size) {
  static const auto next =
      Next<snd_pcm_sframes_t (*)(snd_pcm_t*, const void*, snd_pcm_uframes_t)>("snd_pcm_writei");
  // The write that would cross the mark is refused whole, before libasound sees it: with a mark of
  // 4800 and 4000 frames written, 800 more go through but 960 do not. Clearing the mark keeps it
  // to one underrun.
  if (reportAfter >= 0 && framesWritten + static_cast<long>(size) > reportAfter) {
    reportAfter = -1;
    inUnderrun = true;
  }
  if (inUnderrun) {
    ++reported;
    return -EPIPE;
  }
  if (fullAfterEachWrite && lastWriteWentThrough) {
    // Cleared so that the retry goes through; otherwise the device would stay full forever.
    lastWriteWentThrough = false;
    return -EAGAIN;
  }
  const snd_pcm_sframes_t written = next(pcm, buffer, size);
  if (written > 0) framesWritten += written;
  lastWriteWentThrough = written > 0;
  return written;
}

extern "C" int snd_pcm_recover(snd_pcm_t* pcm, int error, int silent) {
  static const auto next = Next<int (*)(snd_pcm_t*, int, int)>("snd_pcm_recover");
  // The simulated underrun exists only in this flag, so it ends here whatever libasound's own call
  // returns.
  inUnderrun = false;
  return next(pcm, error, silent);
}

extern "C" int snd_pcm_prepare(snd_pcm_t* pcm) {
  static const auto next = Next<int (*)(snd_pcm_t*)>("snd_pcm_prepare");
  inUnderrun = false;
  return next(pcm);
}

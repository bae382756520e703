#pragma once

namespace underrun_shim {

// From the next write on that would pass `frames` frames written in all,
// snd_pcm_writei reports an underrun (-EPIPE) until the stream is recovered
// or prepared, once. The speaker's calls into libasound go through this
// test program's own definitions, which pass everything else on.
void ReportOneUnderrunAfter(long frames);
// How many writes reported an underrun.
int UnderrunsReported();
// From now on each write that follows one that went through reports a full
// device (-EAGAIN) instead, as a buffer that a write has just filled does
// until it has played a little.
void ReportFullAfterEachWrite();

}  // namespace underrun_shim

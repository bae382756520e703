// The web device's imports (page_imports.h), handed to the page object the
// module factory was given as `page` (see site/program_thread.js).
mergeInto(LibraryManager.library, {
  page_write: function (bytes, length) {
    Module.page.write(HEAPU8.slice(bytes, bytes + length));
  },
  page_wait_input: function (milliseconds, forKeys) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.page.waitInput(milliseconds, forKeys !== 0).then(wakeUp);
    });
  },
  page_take_input: function (out, room) {
    var bytes = Module.page.takeInput(room);
    if (bytes.length > 0) HEAPU8.set(bytes, out);
    return bytes.length;
  },
  page_now: function () {
    return performance.now();
  },
  page_clock_step: function () {
    return Module.page.clockStepMs;
  },
  page_hold_until: function (deadline) {
    while (performance.now() < deadline);
  },
  page_local_time: function (hour, minute, second, millisecond) {
    var now = new Date();
    HEAP32[hour >> 2] = now.getHours();
    HEAP32[minute >> 2] = now.getMinutes();
    HEAP32[second >> 2] = now.getSeconds();
    HEAP32[millisecond >> 2] = now.getMilliseconds();
  },
  page_audio_frame: function () {
    return Module.page.audioFrame();
  },
  page_play_tone: function (id, start, samples, frames) {
    Module.page.playTone(id, start, HEAPF32.slice(samples >> 2, (samples >> 2) + frames));
  },
  page_stop_tone: function (id, at) {
    Module.page.stopTone(id, at);
  },
  page_silence: function () {
    Module.page.silence();
  },
  page_program_ended: function (exitCode) {
    Module.page.programEnded(exitCode);
  },
});

// The speaker over a sound worker with an output of the test's own: when
// the output opens, and what the worker hands it.

#include "console/tones/worker_speaker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

namespace console {
namespace {

using namespace std::chrono_literals;

// Far above what opening takes; only a failing case waits this long.
constexpr auto kOpenWait = 10s;
// A case that expects no open looks this long for one.
constexpr auto kNoOpenWait = 100ms;

// A host whose output tells `opened` when the worker opens it.
SoundWorkerHost HostTelling(const std::shared_ptr<std::promise<void>>& opened, bool openAtOnce) {
  return {.openOutput =
              [opened] {
                opened->set_value();
                return OpenSilentOutput();
              },
          .openAtOnce = openAtOnce};
}

TEST(WorkerSpeaker, OpensTheOutputAtTheFirstToneOrAtOnceWhenAsked) {
  struct Case {
    const char* name;
    bool openAtOnce;
    bool opensBeforeATone;
  };
  for (const Case& c : {Case{"at the first tone", false, false}, Case{"at once", true, true}}) {
    SCOPED_TRACE(c.name);
    auto opened = std::make_shared<std::promise<void>>();
    const std::future<void> open = opened->get_future();
    auto speaker = OpenWorkerSpeaker(HostTelling(opened, c.openAtOnce));
    if (c.opensBeforeATone) {
      EXPECT_EQ(open.wait_for(kOpenWait), std::future_status::ready);
      continue;
    }
    EXPECT_EQ(open.wait_for(kNoOpenWait), std::future_status::timeout);
    speaker->Start(440, Speaker::Clock::now());
    EXPECT_EQ(open.wait_for(kOpenWait), std::future_status::ready);
    speaker->Stop(Speaker::Clock::now());
  }
}

}  // namespace
}  // namespace console

// effects_demo's script on the terminal device with the timer slack named by
// its argument: "inherited" for the slack the process started with (the
// kernel's 50 us, unless its parent chose another), else a number of
// nanoseconds. The terminal device sets 1 ns when it starts; the probe sets
// the slack asked for after that, before the script's first wait. The report
// times the script from outside, as it times effects_demo.

#include <sys/prctl.h>

#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>

#include "console/console.h"
#include "console/terminal/run_on_terminal.h"
#include "effects_demo/effects_demo.h"

namespace {

unsigned long slackNs = 0;

std::optional<unsigned long> SlackAsked(std::string_view word) {
  if (word == "inherited") {
    const int slack = prctl(PR_GET_TIMERSLACK);
    if (slack <= 0) return std::nullopt;
    return static_cast<unsigned long>(slack);
  }
  unsigned long value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size() || value == 0) return std::nullopt;
  return value;
}

void ScriptWithSlack() {
  prctl(PR_SET_TIMERSLACK, slackNs);  // main has seen it take
  effects_demo::Run();
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<unsigned long> slack = argc == 2 ? SlackAsked(argv[1]) : std::nullopt;
  if (!slack) {
    std::fprintf(stderr, "usage: slack_probe inherited|NANOSECONDS\n");
    return 2;
  }
  slackNs = *slack;
  if (prctl(PR_SET_TIMERSLACK, slackNs) != 0) {
    std::perror("slack_probe: PR_SET_TIMERSLACK");
    return 1;
  }
  return console::RunOnTerminal(ScriptWithSlack);
}

#include "bench/effects_script.h"

#include <numeric>

#include "bench/frame_cost.h"
#include "console/test_device/test_device.h"
#include "effects_demo/effects_demo.h"
#include "tests/support/run_flow.h"

namespace {

using std::chrono::milliseconds;

constexpr std::string_view kFinalPrompt = "Nacisnij enter";
constexpr int kFinalPromptRow = 25;
constexpr console::Byte kWhiteOnBlack = 0x0F;

struct Movement {
  milliseconds delay;
  const char* name;
  int firstFrame;  // the loop counter of its first frame
};
// The two movements are told apart by their frame delays.
constexpr Movement kMovements[] = {{milliseconds(10), "slide", 0}, {milliseconds(15), "rise", 1}};

bool PromptWhite(const console::Screen& screen) {
  for (std::size_t i = 0; i < kFinalPrompt.size(); ++i) {
    const console::Cell& cell = screen.At(static_cast<int>(i) + 1, kFinalPromptRow);
    if (cell.ch != static_cast<console::Byte>(kFinalPrompt[i]) || cell.attribute != kWhiteOnBlack)
      return false;
  }
  return true;
}

}  // namespace

std::size_t ScriptFrames::TotalLowerBound() const {
  return std::accumulate(lowerBounds.begin(), lowerBounds.end(), std::size_t{0});
}

// Frame k is drawn after pause k - 2 (frame 1 right after the first Enter).
std::string ScriptFrames::MovementFrameName(std::size_t frame) const {
  if (frame < 2 || frame - 2 >= pauses.size()) return {};
  const std::size_t pause = frame - 2;
  for (const Movement& movement : kMovements) {
    if (pauses[pause] != movement.delay) continue;
    std::size_t first = pause;
    while (first > 0 && pauses[first - 1] == movement.delay) --first;
    return std::string(movement.name) + " " +
           std::to_string(static_cast<int>(pause - first) + movement.firstFrame);
  }
  return {};
}

ScriptFrames PlayScriptOnTestDevice() {
  console::TestDevice device;
  device.Type("\r\r");
  RunFlow(device, effects_demo::Run);

  ScriptFrames frames;
  frames.screens = device.ShownScreens();
  frames.screens.pop_back();  // the screen at the end, after the final Enter
  frames.pauses = device.Pauses();
  frames.lowerBounds.assign(frames.screens.size(), 0);
  if (frames.screens.empty()) return frames;
  TerminalPen pen = PenShowing(frames.screens[0]);
  for (std::size_t k = 1; k < frames.screens.size(); ++k) {
    frames.lowerBounds[k] = FrameLowerBound(frames.screens[k - 1], frames.screens[k], pen);
  }
  for (std::size_t k = 1; k < frames.screens.size(); ++k) {
    if (!PromptWhite(frames.screens[k])) continue;
    frames.whitePromptScreen = k;
    // screens[k] comes before pauses[k - 1]: the pauses before it are the first k - 1.
    const std::size_t before = std::min(k - 1, frames.pauses.size());
    frames.pausesBeforeWhitePrompt = std::accumulate(
        frames.pauses.begin(), frames.pauses.begin() + static_cast<std::ptrdiff_t>(before),
        milliseconds(0));
    break;
  }
  return frames;
}

bool FinalPromptWhite(const VtermScreen& screen) {
  if (screen.Rows() < kFinalPromptRow) return false;
  for (std::size_t i = 0; i < kFinalPrompt.size(); ++i) {
    const int column = static_cast<int>(i) + 1;
    if (screen.CharAt(column, kFinalPromptRow) != static_cast<char32_t>(kFinalPrompt[i]) ||
        screen.AttributeAt(column, kFinalPromptRow) != kWhiteOnBlack)
      return false;
  }
  return true;
}

std::optional<std::chrono::steady_clock::time_point> WhitePromptWritten(
    const std::vector<WriteRecord>& writesBeforeEnter,
    const std::vector<WriteRecord>& scriptWrites) {
  VtermScreen emulator(console::kColumns, console::kRows);
  for (const WriteRecord& w : writesBeforeEnter) emulator.Feed(w.bytes);
  for (const WriteRecord& w : scriptWrites) {
    emulator.Feed(w.bytes);
    if (FinalPromptWhite(emulator)) return w.at;
  }
  return std::nullopt;
}

FrameBytes MatchWritesToFrames(const std::vector<WriteRecord>& writesBeforeEnter,
                               const std::vector<WriteRecord>& scriptWrites,
                               const ScriptFrames& frames) {
  FrameBytes result;
  const std::size_t count = frames.screens.size();
  result.bytes.assign(count, 0);
  result.writes.assign(count, 0);
  if (count == 0) return result;
  VtermScreen emulator(console::kColumns, console::kRows);
  for (const WriteRecord& w : writesBeforeEnter) emulator.Feed(w.bytes);
  result.startMatched = emulator.DifferencesFrom(frames.screens[0]).empty();

  // The frames that change anything, in order; the others need no bytes.
  std::vector<std::size_t> changed;
  for (std::size_t k = 1; k < count; ++k) {
    if (frames.lowerBounds[k] > 0) changed.push_back(k);
  }
  result.framesChanged = changed.size();

  // A write that brings neither of the next two changing frames on screen is
  // part of a frame still being drawn; a frame skipped shows as one that got
  // no bytes.
  constexpr std::size_t kLookAhead = 2;
  std::size_t next = 0;  // index into `changed`
  std::size_t lastShown = 0;
  std::size_t pendingBytes = 0;
  int pendingWrites = 0;
  for (const WriteRecord& w : scriptWrites) {
    emulator.Feed(w.bytes);
    // A write that changes nothing seen (colours reset, a cursor moved while
    // hidden) ends the frame just shown; it cannot start a later frame that
    // happens to look the same.
    if (pendingWrites == 0 && emulator.DifferencesFrom(frames.screens[lastShown]).empty()) {
      result.bytes[lastShown] += w.bytes.size();
      ++result.writes[lastShown];
      continue;
    }
    pendingBytes += w.bytes.size();
    ++pendingWrites;
    for (std::size_t ahead = 0; ahead < kLookAhead && next + ahead < changed.size(); ++ahead) {
      const std::size_t frame = changed[next + ahead];
      if (!emulator.DifferencesFrom(frames.screens[frame]).empty()) continue;
      result.bytes[frame] += pendingBytes;
      result.writes[frame] += pendingWrites;
      ++result.framesMatched;
      lastShown = frame;
      pendingBytes = 0;
      pendingWrites = 0;
      next += ahead + 1;
      break;
    }
  }
  result.unmatchedBytes = pendingBytes;
  return result;
}

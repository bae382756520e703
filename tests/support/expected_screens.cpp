/*
 * Builds the console screens that a run should end on and reads elapsed times back from a shown
 * row. For typing_timer, keys are reduced to the text left in the field, that text is drawn over
 * the prompt, and the result or break lines go on top. For effects_demo nothing is drawn here: the
 * real script runs on a test device and its recorded screens are taken. EndAfterKeys chooses
 * between the two. No state is kept between calls.
 */
#include "tests/support/expected_screens.h"

#include <array>
#include <charconv>
#include <vector>

#include "console/char_codes.h"
#include "console/console.h"
#include "console/test_device/test_device.h"
#include "effects_demo/effects_demo.h"

namespace expected_screens {

namespace {

using console::Byte;

constexpr std::string_view kPrompt = "Wpisz cos i wcisnij ENTER (maksymalnie 10 liter)";
// Both the limit on typed characters and the number of blanks that FieldScreen writes; the
// prompt's text names the same number.
constexpr std::size_t kFieldLength = 10;
constexpr Byte kFirstCharacter = 32;
// A break comes once every key typed before it is read: far later than
// any run takes on the virtual clock.
constexpr std::chrono::hours kBreakAfterKeys{1};

void Write(console::Screen& screen, std::string_view bytes) {
  for (const char c : bytes) screen.Write(static_cast<Byte>(c));
}

// The keys before the break, if there is one.
std::string_view KeysBeforeBreak(std::string_view keys) {
  // Without a break, find gives npos and substr keeps all the keys.
  return keys.substr(0, keys.find(static_cast<char>(kBreakKey)));
}

bool EndsByBreak(std::string_view keys) {
  return keys.find(static_cast<char>(kBreakKey)) != std::string_view::npos;
}

}  // namespace

std::string ResultLine(const Elapsed& e) {
  // Numbers are written without padding. ParseResultRow repeats these words in kBefore, so the two
  // must change together.
  return "Zajelo Ci to: " + std::to_string(e.hours) + " godzin, " + std::to_string(e.minutes) +
         " minut, " + std::to_string(e.seconds) + " sekund, " + std::to_string(e.hundredths) +
         " setnych sekund";
}

std::optional<Elapsed> ParseResultRow(std::string_view shown, int columns) {
  // For an all-blank row, npos + 1 wraps to 0 and leaves an empty view, which fails at the first
  // words.
  shown = shown.substr(0, shown.find_last_not_of(' ') + 1);
  std::string_view rest = shown;
  // The words before each number, then the number.
  constexpr std::array<std::string_view, 4> kBefore = {"   Zajelo Ci to: ", " godzin, ", " minut, ",
                                                       " sekund, "};
  std::array<int, 4> numbers{};
  for (size_t i = 0; i < kBefore.size(); ++i) {
    if (!rest.starts_with(kBefore[i])) return std::nullopt;
    rest.remove_prefix(kBefore[i].size());
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), numbers[i]);
    if (error != std::errc() || end == rest.data()) return std::nullopt;
    rest.remove_prefix(static_cast<size_t>(end - rest.data()));
  }
  const Elapsed elapsed{numbers[0], numbers[1], numbers[2], numbers[3]};
  // The whole line, or as much of it as the window holds.
  const std::string line = "   " + ResultLine(elapsed);
  // Rebuilding the line checks what follows the last number and rejects forms such as "07". With
  // 0, 0, 5 and 7 in 50 columns, the row must end in "7 se".
  if (shown != line.substr(0, static_cast<size_t>(columns))) return std::nullopt;
  return elapsed;
}

std::string FieldAfter(std::string_view keys) {
  std::string field;
  for (const char key : KeysBeforeBreak(keys)) {
    const auto code = static_cast<Byte>(key);
    if (code == console::kEnter) break;
    if (code == console::kBackspace && !field.empty()) field.pop_back();
    // Characters past the tenth are dropped, and "ab", Backspace, "c" leaves "ac".
    if (code >= kFirstCharacter && field.size() < kFieldLength) field.push_back(key);
  }
  return field;
}

console::Screen FieldScreen(std::string_view field) {
  console::Screen screen;
  screen.Clear();
  Write(screen, kPrompt);
  screen.NewLine();
  screen.MoveCursor(kFieldColumn, kFieldRow);
  Write(screen, std::string(kFieldLength, ' '));
  // Back to the field's start, since the blanks moved the cursor; it then ends just after the
  // text, where BreakScreen puts "^C".
  screen.MoveCursor(kFieldColumn, kFieldRow);
  Write(screen, field);
  return screen;
}

console::Screen FinalScreen(std::string_view field, const Elapsed& elapsed) {
  console::Screen screen = FieldScreen(field);
  screen.MoveCursor(4, 8);
  Write(screen, "Napisales: ");
  Write(screen, field);
  screen.NewLine();
  screen.MoveCursor(4, kResultRow);
  Write(screen, ResultLine(elapsed));
  screen.NewLine();
  return screen;
}

console::Screen BreakScreen(std::string_view field) {
  console::Screen screen = FieldScreen(field);
  Write(screen, "^C");
  screen.NewLine();
  return screen;
}

Script ScriptScreens(std::string_view keys) {
  console::TestDevice device;
  device.Type(KeysBeforeBreak(keys));
  if (EndsByBreak(keys)) device.BreakAt(kBreakAfterKeys);
  const int exitCode = console::RunProgram(device, effects_demo::Run);
  const std::vector<console::Screen>& shown = device.ShownScreens();
  // Needs at least two shown screens, as the last but one is taken for the final prompt.
  return {shown.front(), shown[shown.size() - 2], shown.back(), exitCode, device.PauseTotal(),
          shown};
}

std::optional<End> EndAfterKeys(std::string_view program, std::string_view keys,
                                const std::optional<Elapsed>& shown) {
  if (program == "effects_demo") {
    const Script script = ScriptScreens(keys);
    return End{script.end, script.exitCode};
  }
  const std::string field = FieldAfter(keys);
  // Tested before `shown`, because a break screen needs no elapsed time.
  if (EndsByBreak(keys)) return End{BreakScreen(field), console::kBreakExitCode};
  if (!shown) return std::nullopt;
  return End{FinalScreen(field, *shown), 0};
}

}  // namespace expected_screens

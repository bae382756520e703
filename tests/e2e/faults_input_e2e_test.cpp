// Input and output a program does not expect, on the real programs: a paste
// far longer than the field, the keyboard's input ending, keys from a pipe,
// output to a file, and bytes that are no key at all.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/screen.h"
#include "console/protocol/key_table.h"
#include "console/protocol/renderer.h"
#include "tests/e2e/effects_demo_run.h"
#include "tests/e2e/typing_timer_run.h"
#include "tests/support/pty_driver.h"
#include "tests/support/vterm_screen.h"

namespace {

using Millis = std::chrono::milliseconds;
using console::Screen;
using effects_demo_e2e::ExpectedScreens;
using effects_demo_e2e::ScriptScreens;
using effects_demo_e2e::Shows;
using namespace typing_timer_e2e;

constexpr Millis kTimeout{20000};
// A waiting program uses no CPU; start-up and drawing take a few ms. A
// program that spins on an ended input burns all of its wall time.
constexpr Millis kMostCpu{250};

// Equal byte streams, or where they first part.
::testing::AssertionResult SameBytes(std::string_view expected, std::string_view actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  const auto [at, _] =
      std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
  const auto offset = static_cast<std::size_t>(at - expected.begin());
  const auto around = [offset](std::string_view bytes) {
    return ::testing::PrintToString(std::string(bytes.substr(offset, 24)));
  };
  return ::testing::AssertionFailure() << "lengths " << expected.size() << " and " << actual.size()
                                       << ", first difference at byte " << offset << ": "
                                       << around(expected) << " against " << around(actual);
}

// What a file of the program's output shows in an 80x25 terminal.
std::string ShownDifferences(std::string_view output, const Screen& expected) {
  VtermScreen screen(console::kColumns, console::kRows);
  screen.Feed(output);
  return screen.DifferencesFrom(expected);
}

// `head`, then characters past the field's limit, then `tail`: 20,000
// characters in all. The filler holds no key that acts past the limit
// (Enter, Backspace, Ctrl+C, Ctrl+Z) and includes two-byte UTF-8 letters,
// which the program's reads may cut in two.
std::string Paste(std::string_view head, std::string_view tail) {
  constexpr std::size_t kCharacters = 20000;
  constexpr std::array<std::string_view, 8> kFiller = {"k", "L",        "\xc5\x82", " ",
                                                       "7", "\xc4\x85", "~",        "z"};
  std::string paste(head);
  for (std::size_t i = head.size() + tail.size(); i < kCharacters; ++i) {
    paste += kFiller[i % kFiller.size()];
  }
  return paste + std::string(tail);
}

TEST(FaultsInputE2e, PasteOf20000CharactersKeepsTheFirstTenAndEndsPromptly) {
  // Enter is the paste's last character: the field ignores what comes past
  // its limit, so the program ends only when everything before has been
  // read, in order. How long that takes is a figure of the benchmark; the
  // limit here only tells a program that never ends (or loses the Enter)
  // from one that does, sanitized on two loaded cores included.
  constexpr Millis kPrompt{60000};
  struct Case {
    const char* name;
    std::string paste;
    std::string field;
    int clicks;
  };
  const std::vector<Case> cases = {
      {"Enter at the end", Paste("abcdefghij", "\r"), "abcdefghij", 10},
      {"two Backspaces and two letters before Enter at the end",
       Paste("abcdefghij", "\x7f\x7fYZ\r"), "abcdefghYZ", 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TypingTimer timer;
    PtyProgram& program = timer.Program();
    ASSERT_TRUE(timer.ShowsField(""));
    ASSERT_TRUE(program.Send(c.paste, kTimeout));
    ASSERT_TRUE(program.WaitExit(kPrompt).has_value()) << "still running a minute after the paste";
    ExpectNormalEnd(timer, c.field, c.clicks);
  }
}

// User plus system CPU time of a running process, from /proc/<pid>/stat.
std::chrono::microseconds ProcessCpuTime(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(file, stat);
  // The fields after the command's name, which ends at the last ')': the
  // state is the first of them, utime and stime the 12th and 13th.
  std::istringstream fields(stat.substr(stat.rfind(')') + 1));
  std::string field;
  for (int i = 0; i < 11; ++i) fields >> field;
  long long userTicks = 0;
  long long systemTicks = 0;
  fields >> userTicks >> systemTicks;
  return std::chrono::microseconds((userTicks + systemTicks) * 1'000'000 / sysconf(_SC_CLK_TCK));
}

// A paste larger than the keys a program keeps waiting, while effects_demo
// pauses for 2 s: the full queue is left alone until the script reads keys
// again, the rest waits in the terminal, and the pause costs no CPU.
TEST(FaultsInputE2e, APasteDuringEffectsDemosPauseCostsNoCpu) {
  constexpr std::string_view kCaption = "Pojawiam sie i znikam";
  constexpr int kCaptionColumn = 14;
  constexpr int kCaptionRow = 14;
  constexpr console::Byte kWhiteOnBlack = 0x0F;
  const auto captionWhite = [&](const VtermScreen& screen) {
    return screen.RowText(kCaptionRow).find(kCaption) != std::string::npos &&
           screen.AttributeAt(kCaptionColumn, kCaptionRow) == kWhiteOnBlack;
  };
  const ExpectedScreens script = ScriptScreens();
  PtyProgram program(EFFECTS_DEMO_PATH, {});
  ASSERT_TRUE(Shows(program, script.firstPrompt));
  ASSERT_TRUE(program.Send("\r"));
  ASSERT_TRUE(program.WaitFor(captionWhite, kTimeout)) << "the caption never white";
  // Past the 4,096 keys the program keeps, but not past what the terminal
  // holds besides.
  ASSERT_TRUE(program.Send(std::string(6000, 'x')));
  const auto pasted = std::chrono::steady_clock::now();
  const std::chrono::microseconds cpuBefore = ProcessCpuTime(program.Pid());
  // The pause ends with the caption's fade-out.
  ASSERT_TRUE(program.WaitFor(std::not_fn(captionWhite), kTimeout));
  const std::chrono::microseconds cpu = ProcessCpuTime(program.Pid()) - cpuBefore;
  const auto wall = std::chrono::steady_clock::now() - pasted;
  EXPECT_LE(cpu, kMostCpu) << "over " << std::chrono::duration_cast<Millis>(wall).count() << " ms";
  ASSERT_TRUE(program.Send("\r"));  // typed after the paste
  EXPECT_EQ(program.WaitExit(kTimeout), 0);
  EXPECT_EQ(ModeDifferences(program.ModesBefore(), program.ModesNow()), "");
}

TEST(FaultsInputE2e, InputWithoutATerminal) {
  const ExpectedScreens bothEnters = ScriptScreens("\r\r");
  const ExpectedScreens inputEndsAfterOneEnter = ScriptScreens("\r");
  // The screen the output must show, given what it shows (for the result
  // line's figures).
  using ExpectedFrom = std::function<Screen(const VtermScreen&)>;
  const auto fixed = [](const Screen& screen) {
    return [screen](const VtermScreen&) { return screen; };
  };
  struct Case {
    const char* name;
    const char* path;
    PipedRun run;
    int exitCode;
    ExpectedFrom expected;
  };
  const std::vector<Case> cases = {
      {"typing_timer, input from /dev/null: a break",
       TYPING_TIMER_PATH,
       {.input = PipedRun::Input::kDevNull},
       255,
       fixed(BreakScreen(""))},
      {"typing_timer, keys and then the input ends: a break",
       TYPING_TIMER_PATH,
       {.inputBytes = "abc"},
       255,
       fixed(BreakScreen("abc"))},
      {"typing_timer, a lone ESC at the end of input",
       TYPING_TIMER_PATH,
       {.inputBytes = "ab\x1b"},
       255,
       fixed(BreakScreen("ab"))},
      {"typing_timer, a sequence cut off by the end of input",
       TYPING_TIMER_PATH,
       {.inputBytes = "ab\x1b[1;"},
       255,
       fixed(BreakScreen("ab"))},
      {"typing_timer, a UTF-8 character cut off by the end of input",
       TYPING_TIMER_PATH,
       {.inputBytes = "ab\xc5"},
       255,
       fixed(BreakScreen("ab"))},
      {"typing_timer, keys and Enter from a pipe",
       TYPING_TIMER_PATH,
       {.inputBytes = "abc\r"},
       0,
       [](const VtermScreen& shown) {
         return FinalScreen("abc", ParseResult(shown).value_or(Elapsed{}));
       }},
      {"effects_demo, Enter at both prompts from a pipe",
       EFFECTS_DEMO_PATH,
       {.inputBytes = "\r\r"},
       0,
       fixed(bothEnters.end)},
      // The script's 3.3 s of pauses pass with the input ended.
      {"effects_demo, the input ends after the first Enter: a break at the second",
       EFFECTS_DEMO_PATH,
       {.inputBytes = "\r"},
       inputEndsAfterOneEnter.exitCode,
       fixed(inputEndsAfterOneEnter.end)},
  };
  ASSERT_EQ(inputEndsAfterOneEnter.exitCode, console::kBreakExitCode);
  std::chrono::microseconds mostCpu{0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PipedRun run = c.run;
    run.timeout = kTimeout;
    const PipedResult result = RunWithPipes(c.path, run);
    ASSERT_EQ(result.exitCode, c.exitCode);
    VtermScreen shown(console::kColumns, console::kRows);
    shown.Feed(result.output);
    EXPECT_EQ(shown.DifferencesFrom(c.expected(shown)), "");
    EXPECT_LE(result.cpuTime, kMostCpu) << "over " << result.wallTime.count() << " ms";
    EXPECT_EQ(result.errors, "");
    mostCpu = std::max(mostCpu, result.cpuTime);
  }
  RecordProperty("most_cpu_us", static_cast<int>(mostCpu.count()));
}

TEST(FaultsInputE2e, OutputToAFileIsTheByteStreamATerminalGets) {
  const ExpectedScreens script = ScriptScreens();
  // Keys from the terminal, the screen into a file: nothing to wait on, so
  // both Enters are typed ahead.
  PtyProgram toFile(EFFECTS_DEMO_PATH, {.outputToFile = true});
  ASSERT_TRUE(toFile.Send("\r\r"));
  PtyProgram toTerminal(EFFECTS_DEMO_PATH, {});
  ASSERT_TRUE(Shows(toTerminal, script.firstPrompt));
  ASSERT_TRUE(toTerminal.Send("\r\r"));
  // Meanwhile, both runs going on: keys from a pipe, the screen into a file.
  PipedRun piped{.inputBytes = "\r\r"};
  piped.timeout = kTimeout;
  const PipedResult fromPipe = RunWithPipes(EFFECTS_DEMO_PATH, piped);

  ASSERT_EQ(toTerminal.WaitExit(kTimeout), 0);
  ASSERT_EQ(toFile.WaitExit(kTimeout), 0);
  ASSERT_EQ(fromPipe.exitCode, 0);
  EXPECT_EQ(ModeDifferences(toTerminal.ModesBefore(), toTerminal.ModesNow()), "");
  EXPECT_EQ(ModeDifferences(toFile.ModesBefore(), toFile.ModesNow()), "");
  EXPECT_EQ(toTerminal.Screen().DifferencesFrom(script.end), "");
  // A terminal's window first has its lines scrolled into its scrollback,
  // right after auto-wrap goes off; the rest is the same stream.
  const std::string file = toFile.FileOutput();
  console::Renderer renderer;
  renderer.SetWindowSize(console::kColumns, console::kRows);
  std::string fileStart;
  renderer.StartSession(fileStart, console::Renderer::Start::kModesOnly);
  ASSERT_TRUE(file.starts_with(fileStart));
  std::string toFileWithScrollback;
  renderer.StartSession(toFileWithScrollback, console::Renderer::Start::kWindowScrolledAway);
  toFileWithScrollback += file.substr(fileStart.size());
  EXPECT_TRUE(SameBytes(toTerminal.Output(), toFileWithScrollback));
  EXPECT_TRUE(SameBytes(file, fromPipe.output));
  EXPECT_EQ(ShownDifferences(toFile.FileOutput(), script.end), "");
  EXPECT_EQ(ShownDifferences(fromPipe.output, script.end), "");
}

TEST(FaultsInputE2e, BytesThatAreNoKeyNeverReachTheField) {
  struct Case {
    const char* name;
    std::string bytes;  // typed between 'a' and 'b'
  };
  const std::vector<Case> cases = {
      {"bytes that never occur in UTF-8", "\xff\xfe\xc0\xc1\xf8"},
      {"a continuation byte without a lead", "\x80\xbf"},
      {"overlong forms of '/' and NUL", "\xc0\xaf\xe0\x80\xaf\xc0\x80"},
      {"an overlong form of a code-page letter (U+00D3)", "\xe0\x83\x93"},
      {"a UTF-16 surrogate", "\xed\xa0\x80"},
      {"a code point past U+10FFFF", "\xf4\x90\x80\x80"},
      {"a two-byte character cut off by a letter", "\xc5"},
      {"a three-byte character cut off by a letter", "\xe2\x82"},
      {"a four-byte character cut off by a letter", "\xf0\x9f\x98"},
      {"an unknown CSI ~ number", "\x1b[99~"},
      {"an unknown CSI final", "\x1b[1;5y"},
      {"an unknown SS3 final", "\x1bO5z"},
      {"Alt with an unknown sequence", "\x1b\x1b[99~"},
      {"a sequence longer than any key", "\x1b[" + std::string(40, '1') + "~"},
      {"focus reports", "\x1b[I\x1b[O"},
      {"an X10 mouse report", "\x1b[M !!"},
      {"an SGR mouse report", "\x1b[<0;10;5M\x1b[<0;10;5m"},
      {"a sequence cut off by the next one", "\x1b[1;5\x1b[99~"},
      {"a sequence cut off by a UTF-8 character that is dropped", "\x1b[1;\xe2\x82\xac"},
      // A terminal's answers to queries
      {"an OSC colour answer ended by BEL", "\x1b]11;rgb:0000/0000/0000\a"},
      {"an OSC colour answer ended by ST", "\x1b]11;rgb:0000/0000/0000\x1b\\"},
      {"a DCS answer", "\x1bP1$r0m\x1b\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TypingTimer timer;
    PtyProgram& program = timer.Program();
    ASSERT_TRUE(timer.ShowsField(""));
    ASSERT_TRUE(program.Send("a" + c.bytes + "b"));
    ASSERT_TRUE(timer.ShowsField("ab"));
    ASSERT_TRUE(program.Send("\r"));
    ExpectNormalEnd(timer, "ab", 2);
  }
}

// ESC ], ESC P, ESC _ and ESC ^ open a terminal's answer string, and are
// also Alt+], Alt+Shift+P, Alt+_ and Alt+^. Typed, they are Alt keys and the
// keys after them, Enter and Ctrl+C included, act.
TEST(FaultsInputE2e, StringOpenersTypedAsAltKeysLoseNoKeyAfterThem) {
  struct Case {
    const char* name;
    std::string first;   // typed in one write
    std::string second;  // typed in another, a little later; may be empty
    std::optional<std::string> field;  // at a normal end; nothing for a break
  };
  std::vector<Case> cases;
  for (const std::string opener : {"]", "P", "_", "^"}) {
    const std::string alt = "\x1b" + opener;
    // An Alt key reads as 0 and its scan code; the field takes the scan code
    // as a character from 31 up, as it takes any code.
    const console::Byte scan = console::keys::AltKey(static_cast<console::Byte>(opener[0])).scan;
    const std::string taken = scan >= 31 ? std::string(1, static_cast<char>(scan)) : "";
    cases.push_back({"Alt then letters and Enter in one burst", alt + "xy\r", "", taken + "xy"});
    cases.push_back({"Alt, then letters and Enter", alt, "xy\r", taken + "xy"});
    cases.push_back({"Alt then a letter and Ctrl+C in one burst", alt + "x\x03", "", std::nullopt});
    cases.push_back({"Alt, then a pasted BEL and Enter", alt, "x\ay\r", taken + "xy"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + ::testing::PrintToString(c.first + c.second));
    TypingTimer timer;
    PtyProgram& program = timer.Program();
    ASSERT_TRUE(timer.ShowsField(""));
    ASSERT_TRUE(program.Send(c.first));
    if (!c.second.empty()) {
      // Past the time a terminal's answer would take to arrive whole.
      program.WaitFor([](const VtermScreen&) { return false; }, Millis(20));
      ASSERT_TRUE(program.Send(c.second));
    }
    if (c.field) {
      ExpectNormalEnd(timer, *c.field, static_cast<int>(c.field->size()));
    } else {
      EXPECT_EQ(program.WaitExit(kTimeout), console::kBreakExitCode) << "Ctrl+C was swallowed";
    }
  }
}

}  // namespace

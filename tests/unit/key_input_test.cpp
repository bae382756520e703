#include "console/protocol/key_input.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace console {
namespace {

using Millis = KeyInput::Millis;

std::span<const Byte> AsBytes(std::string_view text) {
  return {reinterpret_cast<const Byte*>(text.data()), text.size()};
}

// What successive key waits get, as "97 0 72 wait" or "27 break".
std::string Drain(KeyInput& input) {
  std::string reads;
  for (;;) {
    const std::optional<KeyWait> next = input.Next();
    if (!next) return reads + "wait";
    if (next->breakRequested) return reads + "break";
    reads += std::to_string(next->code) + " ";
  }
}

// One thing the device does: feeds bytes that came at `at`, tells the time
// (`bytes` empty), ends the input or discards the keys.
struct Step {
  enum Kind { kFeed, kTime, kEnd, kDiscard } kind;
  std::string bytes;
  int at = 0;
};

Step Feed(std::string bytes, int at) { return {Step::kFeed, std::move(bytes), at}; }
Step Time(int at) { return {Step::kTime, "", at}; }
Step End() { return {Step::kEnd, "", 0}; }
Step Discard() { return {Step::kDiscard, "", 0}; }

void Apply(KeyInput& input, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    switch (step.kind) {
      case Step::kFeed:
        input.Feed(AsBytes(step.bytes), Millis(step.at));
        break;
      case Step::kTime:
        input.Expire(Millis(step.at));
        break;
      case Step::kEnd:
        input.End();
        break;
      case Step::kDiscard:
        input.Discard();
        break;
    }
  }
}

TEST(KeyInput, BytesAndTimeInKeysOut) {
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::string reads;
    std::optional<int> deadline;  // the pending sequence's, after the steps
  } cases[] = {
      {"keys come in order", {Feed("ab", 0)}, "97 98 wait", {}},
      {"a sequence split over two reads is one key",
       {Feed("\x1b[", 0), Feed("A", 30)},
       "0 72 wait",
       {}},
      {"a lone Esc waits for its timeout", {Feed("\x1b", 10), Time(59)}, "wait", 60},
      {"a lone Esc is a key at its timeout", {Feed("\x1b", 10), Time(60)}, "27 wait", {}},
      {"a byte after the timeout starts a key of its own",
       {Feed("\x1b", 10), Feed("[A", 60)},
       "27 91 65 wait",
       {}},
      {"the end of input resolves a held Esc, then is a break",
       {Feed("a\x1b", 0), End()},
       "97 27 break",
       {}},
      {"a discard keeps a sequence half come",
       {Feed("x\x1b[", 0), Discard(), Feed("B", 20)},
       "0 80 wait",
       {}},
      {"Ctrl+C is a break ahead of the keys", {Feed("a\x03", 0)}, "break", {}},
  };
  for (const auto& c : cases) {
    KeyInput input(true);
    Apply(input, c.steps);
    const std::optional<Millis> deadline = input.Deadline();
    EXPECT_EQ(deadline ? std::optional<int>(static_cast<int>(deadline->count())) : std::nullopt,
              c.deadline)
        << c.name;
    EXPECT_EQ(Drain(input), c.reads) << c.name;
  }
}

TEST(KeyInput, CtrlZAsksForASuspendOnlyWhereItSuspends) {
  for (const bool suspends : {true, false}) {
    KeyInput input(suspends);
    input.Feed(AsBytes("a\x1a"), Millis(0));
    EXPECT_EQ(input.TakeSuspendRequest(), suspends);
    EXPECT_EQ(Drain(input), suspends ? "97 wait" : "97 26 wait");
  }
}

// The device reads at most the room left: none once the queue is full, room
// again as the program reads its keys, and nothing fed is ever lost.
TEST(KeyInput, RoomShrinksToNoneAndComesBackAsKeysAreRead) {
  KeyInput input(true);
  EXPECT_EQ(input.Room(), KeyQueue::kCapacity);
  const std::string letters(KeyQueue::kCapacity - 1, 'a');
  input.Feed(AsBytes(letters), Millis(0));
  EXPECT_EQ(input.Room(), 1u);
  input.Feed(AsBytes("\x1b[A"), Millis(0));  // two codes in the last place
  EXPECT_EQ(input.Room(), 0u);
  input.Next();
  EXPECT_EQ(input.Room(), 0u) << "the queue is still past full";
  input.Next();
  EXPECT_EQ(input.Room(), 1u);
  std::string rest;
  while (const std::optional<KeyWait> key = input.Next()) rest += static_cast<char>(key->code);
  EXPECT_EQ(rest, std::string(KeyQueue::kCapacity - 3, 'a') + std::string("\0H", 2));
  EXPECT_EQ(input.Room(), KeyQueue::kCapacity);
}

}  // namespace
}  // namespace console

/*
 * Checks what a key wait gets from a KeyQueue: the next code, word to go on waiting, or a break.
 * Tests add keys in batches, then may end the input, request a break or discard, and mostly drain
 * the queue into a short string for comparison. The break a wait reports and the flag
 * BreakRequested returns are checked apart, since ended input gives the first without setting the
 * second.
 */
#include "console/protocol/key_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace console {
namespace {

// Character code 0 means the scan code carries the key, so this one key is read as two codes, 0
// and then 72.
constexpr Key kUp{0, 72};
constexpr Key kCtrlC{3, 0};
constexpr Key kCtrlZ{26, 0};

Key Char(char c) { return Key{static_cast<Byte>(c), 0}; }

// What successive key waits get, as "97 0 72 wait" or "97 break". A break
// stays until the keys are discarded, so reading stops there.
std::string Drain(KeyQueue& queue) {
  std::string reads;
  for (;;) {
    const std::optional<KeyWait> next = queue.Next();
    // An empty result means neither a key nor a break is due. The loop has to stop here, as
    // nothing adds keys while it runs.
    if (!next) return reads + "wait";
    if (next->breakRequested) return reads + "break";
    reads += std::to_string(next->code) + " ";
  }
}

struct QueueCase {
  const char* name;
  // Decides what code 26 does: true raises a suspend request and drops the key, false lets it be
  // read as 26.
  bool ctrlZSuspends;
  std::vector<Key> keys;
  bool inputEnded;
  std::string reads;
  // Expected after the queue is drained. It is true only where Ctrl+C was typed, not where the
  // break came from ended input.
  bool breakRequested;
  bool suspendRequested;
};

TEST(KeyQueue, WhatKeyWaitsGet) {
  const QueueCase cases[] = {
      {"nothing typed: the wait goes on", true, {}, false, "wait", false, false},
      {"keys come back in order", true, {Char('a'), Char('b')}, false, "97 98 wait", false, false},
      {"a key without a character is 0 then its scan code",
       true,
       {kUp, Char('a')},
       false,
       "0 72 97 wait",
       false,
       false},
      {"Ctrl+C is a break ahead of keys typed before it",
       true,
       {Char('a'), kCtrlC, Char('b')},
       false,
       "break",
       true,
       false},
      {"ended input gives the keys left, then a break",
       true,
       {Char('a'), Char('\r')},
       true,
       "97 13 break",
       false,
       false},
      {"ended input with nothing left is a break at once", true, {}, true, "break", false, false},
      {"Ctrl+Z from a terminal asks for a suspend and is not queued",
       true,
       {Char('a'), kCtrlZ, Char('b')},
       false,
       "97 98 wait",
       false,
       true},
      {"Ctrl+Z from a pipe is an ordinary key",
       false,
       {Char('a'), kCtrlZ},
       false,
       "97 26 wait",
       false,
       false},
      {"Ctrl+C from a pipe is a break too", false, {kCtrlC}, true, "break", true, false},
  };
  for (const QueueCase& c : cases) {
    KeyQueue queue(c.ctrlZSuspends);
    queue.Add(c.keys);
    if (c.inputEnded) queue.EndInput();
    EXPECT_EQ(Drain(queue), c.reads) << c.name;
    EXPECT_EQ(queue.BreakRequested(), c.breakRequested) << c.name;
    EXPECT_EQ(queue.TakeSuspendRequest(), c.suspendRequested) << c.name;
    // The call above cleared the request, so this one returns false even in the case that asked
    // for a suspend.
    EXPECT_FALSE(queue.TakeSuspendRequest()) << c.name << ": a suspend is asked for once";
  }
}

// The device reads no more input once no room is left; a queue filled past
// its capacity by the last key read has none, however far past.
TEST(KeyQueue, RoomCountsTheCodesThatStillFitAndNeverWraps) {
  // Capacity is counted in codes, not keys, so kUp uses two of the 4,096.
  constexpr std::size_t kCapacity = 4096;
  const struct {
    const char* name;
    std::size_t letters;  // queued first
    std::vector<Key> then;
    std::size_t room;
  } cases[] = {
      {"empty", 0, {}, kCapacity},
      {"one code short of full", kCapacity - 1, {}, 1},
      {"full", kCapacity, {}, 0},
      {"a key of two codes on top of 4,095", kCapacity - 1, {kUp}, 0},
      {"a key of two codes on a full queue", kCapacity, {kUp}, 0},
      {"a whole read past a full queue", kCapacity, std::vector<Key>(kCapacity, Char('b')), 0},
  };
  for (const auto& c : cases) {
    KeyQueue queue(true);
    queue.Add(std::vector<Key>(c.letters, Char('a')));
    // Keys are accepted even without room: 4,095 letters and kUp make 4,097 codes. Unsigned 4,096
    // - 4,097 would wrap to a huge number, hence the expected 0.
    queue.Add(c.then);
    EXPECT_EQ(queue.Room(), c.room) << c.name;
  }
}

TEST(KeyQueue, DiscardForgetsKeysAndBreakButNotTheEndOfInput) {
  KeyQueue queue(true);
  queue.Add(std::vector{Char('a'), kCtrlC, Char('b')});
  queue.Discard();
  EXPECT_FALSE(queue.BreakRequested());
  EXPECT_EQ(Drain(queue), "wait");

  queue.Add(std::vector{Char('c')});
  EXPECT_EQ(Drain(queue), "99 wait") << "keys typed after a discard are kept";

  queue.Add(std::vector{Char('d')});
  queue.EndInput();
  // Drops the 'd' but not the ended state, so the result is "break" rather than "100 break" or
  // "wait".
  queue.Discard();
  EXPECT_EQ(Drain(queue), "break");
}

TEST(KeyQueue, BreakFromOutsideComesBeforeQueuedKeys) {
  KeyQueue queue(true);
  queue.Add(std::vector{Char('a')});
  queue.RequestBreak();
  EXPECT_TRUE(queue.BreakRequested());
  EXPECT_EQ(Drain(queue), "break");
}

TEST(KeyQueue, AnEndedInputIsNoBreakWhileNoKeyIsNeeded) {
  KeyQueue queue(true);
  queue.Add(std::vector{Char('x')});
  queue.EndInput();
  EXPECT_FALSE(queue.BreakRequested()) << "writes and the end of the program go on";
  EXPECT_EQ(Drain(queue), "120 break");
  // Still false although the drain just reported a break: that one came from the empty, ended
  // input and was not a request.
  EXPECT_FALSE(queue.BreakRequested());
}

}  // namespace
}  // namespace console

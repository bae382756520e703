// Preloaded into a program the benchmarks run (LD_PRELOAD): every write() and
// writev() to standard output is passed on unchanged and then recorded, with
// the monotonic time it returned and the bytes it wrote, in the file that
// BENCH_WRITE_LOG names. Without that variable it records nothing.
//
// A record is a WriteLogHeader (write_log.h) followed by the bytes.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bench/write_log.h"

namespace {

using WriteFunction = ssize_t (*)(int, const void*, size_t);
using WritevFunction = ssize_t (*)(int, const iovec*, int);

template <typename Function>
Function NextDefinition(const char* name) {
  void* address = dlsym(RTLD_NEXT, name);
  Function function = nullptr;
  std::memcpy(&function, &address, sizeof function);
  return function;
}

WritevFunction RealWritev() {
  static const WritevFunction function = NextDefinition<WritevFunction>("writev");
  return function;
}

WriteFunction RealWrite() {
  static const WriteFunction function = NextDefinition<WriteFunction>("write");
  return function;
}

int OpenLog() {
  const char* path = std::getenv(kWriteLogVariable);
  if (path == nullptr || *path == '\0') return -1;
  return open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

int LogFd() {
  static const int fd = OpenLog();
  return fd;
}

std::int64_t MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// The header and the first `written` bytes of `parts`, appended in one write.
void Record(const iovec* parts, int count, ssize_t written) {
  const int log = LogFd();
  if (log < 0 || written <= 0) return;
  WriteLogHeader header{MonotonicNanoseconds(), static_cast<std::uint64_t>(written)};
  constexpr int kMostParts = 64;
  iovec record[kMostParts + 1];
  record[0] = {&header, sizeof header};
  int used = 1;
  auto left = static_cast<size_t>(written);
  for (int i = 0; i < count && left > 0 && used <= kMostParts; ++i) {
    const size_t take = parts[i].iov_len < left ? parts[i].iov_len : left;
    record[used++] = {parts[i].iov_base, take};
    left -= take;
  }
  RealWritev()(log, record, used);
}

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
  const ssize_t written = RealWrite()(fd, bytes, count);
  if (fd == STDOUT_FILENO) {
    const iovec part{const_cast<void*>(bytes), count};
    Record(&part, 1, written);
  }
  return written;
}

extern "C" ssize_t writev(int fd, const iovec* parts, int count) {
  const ssize_t written = RealWritev()(fd, parts, count);
  if (fd == STDOUT_FILENO) Record(parts, count, written);
  return written;
}

/*
 * Reads the log back record by record, each header giving the length of the bytes behind it; a
 * file that cannot be opened gives an empty list.
 */
#include "bench/write_log.h"

#include <fstream>

std::vector<WriteRecord> ReadWriteLog(const std::string& path) {
  std::vector<WriteRecord> records;
  std::ifstream file(path, std::ios::binary);
  WriteLogHeader header{};
  while (file.read(reinterpret_cast<char*>(&header), sizeof header)) {
    std::string bytes(header.length, '\0');
    // A record cut short ends the reading and is dropped.
    if (!file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) break;
    const auto at =
        std::chrono::steady_clock::time_point(std::chrono::nanoseconds(header.monotonicNs));
    records.push_back({at, std::move(bytes)});
  }
  return records;
}

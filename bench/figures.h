#pragma once

#include <chrono>
#include <string>
#include <vector>

// Small helpers the report prints its figures with.

struct Spread {
  double median = 0;
  double p99 = 0;
  double max = 0;
};
// Median, 99th percentile (nearest rank) and maximum; zeros for no values.
Spread SpreadOf(std::vector<double> values);

double Millis(std::chrono::nanoseconds duration);
std::string Fixed(double value, int decimals);
std::string Count(std::size_t value);
// "met" or "missed"; "n/a" when the figure could not be measured.
std::string Verdict(bool measured, bool met);

// A plain text table: a title, a header row, rows, columns padded to their
// widest cell.
class Table {
 public:
  Table(std::string title, std::vector<std::string> header);
  void Add(std::vector<std::string> row);
  void Note(std::string line);
  void Print() const;

 private:
  std::string title_;
  std::vector<std::vector<std::string>> rows_;
  std::vector<std::string> notes_;
};

/*
 * Turns raw measurements into the text of the report: it sums up samples, formats numbers and lays
 * out tables. A Table only collects rows and notes until Print, because column widths are known
 * once all rows are in. The header is kept as row 0, so it is measured and padded like the others.
 */
#include "bench/figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

Spread SpreadOf(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  // Ranks count from 1, hence the - 1 below. Ten values give ceil(9.9) = 10, index 9, so the p99
  // of a small sample is its maximum.
  const auto rank = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(n)));
  return {median, values[std::max<std::size_t>(rank, 1) - 1], values.back()};
}

double Millis(std::chrono::nanoseconds duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string Count(std::size_t value) { return std::to_string(value); }

std::string Verdict(bool measured, bool met) {
  if (!measured) return "n/a";
  return met ? "met" : "missed";
}

Table::Table(std::string title, std::vector<std::string> header) : title_(std::move(title)) {
  rows_.push_back(std::move(header));
}

void Table::Add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }

void Table::Note(std::string line) { notes_.push_back(std::move(line)); }

void Table::Print() const {
  std::vector<std::size_t> widths;
  for (const auto& row : rows_) {
    // Rows may differ in length; widths grows to the longest.
    widths.resize(std::max(widths.size(), row.size()), 0);
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  std::cout << "\n" << title_ << "\n";
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    std::string line = " ";
    for (std::size_t i = 0; i < rows_[r].size(); ++i) {
      std::string cell = rows_[r][i];
      cell.resize(widths[i], ' ');
      line += " " + cell + " ";
    }
    // For an all-blank line npos + 1 wraps to 0 and the whole line goes.
    line.erase(line.find_last_not_of(' ') + 1);
    std::cout << line << "\n";
    if (r == 0) {
      std::size_t total = 0;
      // Each column takes its width and a space on either side.
      for (const std::size_t w : widths) total += w + 2;
      std::cout << " " << std::string(total, '-') << "\n";
    }
  }
  for (const auto& note : notes_) std::cout << "  " << note << "\n";
  std::cout.flush();
}

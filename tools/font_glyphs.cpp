// Writes the code points of every glyph the programs can show, the PC's 256
// codes as the console draws them, one "U+XXXX" a line, into FILE: the list
// the site's font is cut down to. Built with the site and run by node.
//   font_glyphs FILE

#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>

#include "console/cp852.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: font_glyphs FILE\n";
    return 2;
  }
  std::set<char32_t> points;
  for (int code = 0; code < 256; ++code) points.insert(console::GlyphOf(static_cast<console::Byte>(code)));
  std::ofstream file(argv[1]);
  for (char32_t point : points) {
    char line[16];
    std::snprintf(line, sizeof line, "U+%04X\n", static_cast<unsigned>(point));
    file << line;
  }
  return file.good() ? 0 : 1;
}

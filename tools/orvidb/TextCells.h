#pragma once
// Texts in a terminal's columns: how wide a UTF-8 text shows (wide East Asian characters take
// two cells, combining marks none), control characters made visible, and texts cut to a width
// with an ellipsis. Library names come from files anyone may have written.
#include <cstddef>
#include <string>

namespace orvidb {

// Control characters (C0, DEL, C1) as \n, \t, \r or \xHH; bytes that are not UTF-8 as \xHH.
std::string visible(const std::string& utf8);
// The cells a text takes in a terminal.
std::size_t displayWidth(const std::string& utf8);
// The text cut to at most `width` cells, ending in "…" when something was left out.
std::string cutToWidth(const std::string& utf8, std::size_t width);
// The text followed by blanks up to `width` cells.
std::string padToWidth(const std::string& utf8, std::size_t width);

}  // namespace orvidb

#pragma once

// Where a parse position lies in an XML document's bytes, as people count: for the
// messages that name a line and a column.

#include <cstddef>
#include <cstdint>

#include "orvilib/Export.h"

namespace orvilib {

struct TextPosition {
  std::size_t line = 1;    // from 1
  std::size_t column = 1;  // from 1, in characters
};

// The line and column of `offset`, an offset in pugixml's UTF-8 working copy of the document
// `bytes` (a parse result's offset, a node's offset_debug()), the document being decoded as
// `pugiEncoding` (a pugi::xml_encoding, as the parse result reports it). A byte order mark is
// not a character of the first line; an offset past the end gives the end's position.
ORVILIB_API TextPosition textPosition(const std::uint8_t* bytes, std::size_t size, int pugiEncoding,
                                      std::ptrdiff_t offset);

}  // namespace orvilib

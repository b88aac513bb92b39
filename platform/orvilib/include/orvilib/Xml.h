#pragma once

// The options of XML exchange (Library::importFromXml, Library::exportToXml). The
// vocabulary below the caller's root element is written down in docs/orvilib-xml.md.
// Nodes are pugixml nodes of its UTF-8 build; include <pugixml.hpp> to make them.

#include <functional>
#include <set>

#include "orvilib/Types.h"

namespace pugi {
class xml_node;
}

namespace orvilib {

class Object;

struct ImportOptions {
  enum Existing : int {
    kKeepExisting = 0,     // the library's object stays as it is; the element names it
    kReplaceExisting = 1,  // the library's object takes the element's fields
  };
  // What an element does to an object that the library already holds under its key.
  int existing = kKeepExisting;
  // The most object elements a document may hold (an Exception and nothing imported
  // when it holds more); any negative value, such as -1, sets no limit.
  int maxObjects = -1;
  // Called for every object the import stores (created or replaced), inside the import's
  // transaction: an exception thrown by it rolls the whole import back and passes on.
  std::function<void(const Object& stored)> onImported;
  // Called for every element naming an object the library holds already that the import
  // keeps as it is (kKeepExisting), with that object.
  std::function<void(const Object& kept)> onKept;
  // Called for every object the import stores, as onImported is, without the object. An
  // import that hands out none of the objects it makes (no onImported, no Session open)
  // keeps none of them in memory for a rollback, whatever the size of the document.
  std::function<void()> onStored;
  // The unit that lengths in the document are given in: 0 inch, 1 millimetre; they are
  // converted when the library has the other unit. -1: the unit the document's
  // <meta><Unit> names ("Inch" or "Millimeter"); without one, lengths are taken as they are.
  int unit = -1;
};

struct ExportOptions {
  // How many reference steps are followed from a selected object to add what it needs
  // (0: the selected objects only). What is left out is still referred to by key.
  int depth = 256;
  // Leave out attributes whose value is the default of a new object (import restores it).
  bool compact = false;
  // Objects never written, although selected or needed; references to them stay, by key.
  std::set<ObjectKey> exclude;
};

}  // namespace orvilib

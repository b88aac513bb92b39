#pragma once
// An XML file read for an import into a library: the one place where a file is read and
// parsed, where a document with a DTD is refused, and where a position in the file becomes a
// line and a column. Both imports of the library wrapper (the property model's and the
// objects') read their file through it, so they say the same about the same faults.
//
// The file is read whole through the platform's file layer and parsed with pugixml's default
// options (declarations, comments and processing instructions are not kept) and automatic
// encoding detection. Its bytes go as soon as the parser holds its own copy: the text is never
// kept beside the tree. A position asked for later (an element the import refuses) is counted
// in the file read again; lines and columns count characters of the decoded text.
//
// Failure texts name the file and the cause:
//   cannot read FILE: No such file or directory   (or: it is a folder, not an XML file; or the
//                                                  file layer's own words)
//   cannot read FILE: DESCRIPTION at line L, column C          not well-formed
//   FILE holds no XML element
//   cannot import FILE: it declares a DTD (<!DOCTYPE>), which is not read; nothing was imported
//   cannot import FILE: XML element E at line L, column C: CAUSE (nothing was imported)
#include <pugixml.hpp>

#include <cstddef>
#include <vector>

#include "od/OdString.h"
#include "od/OdTypes.h"
#include "orvilib/XmlText.h"

namespace orvilib {
class Exception;
}

namespace ol_db {

class XmlFile {
 public:
  XmlFile() = default;
  XmlFile(const XmlFile&) = delete;
  XmlFile& operator=(const XmlFile&) = delete;

  // Reads and parses the file at `path`. Empty on success, else why not (the tree is then
  // empty). Only allocation failures throw.
  OdString load(const OdString& path);
  // The document's root element; empty before a successful load().
  pugi::xml_node root() const { return m_doc.document_element(); }
  // What to tell about an import of this file that the domain library refused: the element it
  // names, where that element is, and why; or the exception's own words.
  OdString importFailure(const orvilib::Exception& e) const;
  // Drops the tree (what it used goes back before the caller goes on).
  void reset() { m_doc.reset(); }

 private:
  // Where `offset` (in the parser's UTF-8 copy of the document `bytes`) lies.
  orvilib::TextPosition position(const std::vector<OdUInt8>& bytes, std::ptrdiff_t offset) const;

  OdString m_path;
  int m_encoding = pugi::encoding_auto;
  pugi::xml_document m_doc;
};

}  // namespace ol_db

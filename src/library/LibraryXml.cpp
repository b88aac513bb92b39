// XML exchange of a library's property model: the file around the domain library's own
// vocabulary (docs/orvilib-xml.md).
//
// A file is read whole through the platform's file layer and parsed with pugixml's default
// options (no declarations, comments or processing instructions are kept, so the first child
// of the document is its root element) and automatic encoding detection. The root must be
// named "VodiZudez" or "bimproj", exactly. A file is written whole through the platform's
// atomic write, so a failed export never leaves a half-written file behind.
//
// Failures of the reporting forms name the file and the cause; a parse error gives the line
// and column (in characters of the decoded text) as well as pugixml's description.
#include <pugixml.hpp>

#include <cstdint>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "LibraryImpl.h"
#include "module/Substitute.h"
#include "od/OdError.h"
#include "od/OdFile.h"
#include "ol_db/Library.h"
#include "ol_db/Translate.h"
#include "orvilib/Exception.h"
#include "orvilib/Xml.h"

namespace ol_db {
namespace {

const char* const kExportRoot = "VodiZudez";
const char* const kOtherRoot = "bimproj";

// What an import stores: the property model, not value definitions or anything else.
const std::set<orvilib::ObjectType>& importedTypes() {
  static const std::set<orvilib::ObjectType> s_types = {orvilib::kPropertyNamespace, orvilib::kEntityType,
                                                         orvilib::kPropertyDefinition, orvilib::kPropertySet};
  return s_types;
}

OdString number(std::size_t n) { return OdString(std::to_wstring(n).c_str()); }

// The code point starting at `p` in `bytes` decoded as `encoding`, and how many bytes it
// takes; a truncated or stray unit counts as one character.
struct CodePoint {
  std::uint32_t value;
  std::size_t bytes;
};
CodePoint decodeAt(const std::vector<OdUInt8>& b, std::size_t p, pugi::xml_encoding encoding) {
  const std::size_t left = b.size() - p;
  switch (encoding) {
    case pugi::encoding_utf16_le:
    case pugi::encoding_utf16_be: {
      if (left < 2) return {0xFFFD, left};
      auto unit = [&](std::size_t i) -> std::uint32_t {
        return encoding == pugi::encoding_utf16_le ? b[i] | (b[i + 1] << 8) : (b[i] << 8) | b[i + 1];
      };
      const std::uint32_t u = unit(p);
      if (u >= 0xD800 && u < 0xDC00 && left >= 4) {
        const std::uint32_t low = unit(p + 2);
        if (low >= 0xDC00 && low < 0xE000) return {0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00), 4};
      }
      return {u, 2};
    }
    case pugi::encoding_utf32_le:
    case pugi::encoding_utf32_be: {
      if (left < 4) return {0xFFFD, left};
      if (encoding == pugi::encoding_utf32_le)
        return {b[p] | (b[p + 1] << 8) | (b[p + 2] << 16) | (std::uint32_t(b[p + 3]) << 24), 4};
      return {(std::uint32_t(b[p]) << 24) | (b[p + 1] << 16) | (b[p + 2] << 8) | b[p + 3], 4};
    }
    case pugi::encoding_latin1:
      return {b[p], 1};
    default: {  // UTF-8
      const OdUInt8 c = b[p];
      std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
      if (n > left) n = 1;
      for (std::size_t i = 1; i < n; ++i)
        if ((b[p + i] & 0xC0) != 0x80) n = 1;
      std::uint32_t v = n == 1 ? c : c & (0xFF >> (n + 1));
      for (std::size_t i = 1; i < n; ++i) v = (v << 6) | (b[p + i] & 0x3F);
      return {v, n};
    }
  }
}

std::size_t utf8Length(std::uint32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// Line and column (from 1, in characters) of the parse position `offset`. pugixml gives the
// offset in its UTF-8 working copy of the text: the file is decoded until that many UTF-8
// bytes are passed. A byte order mark is not a character of the first line.
std::pair<std::size_t, std::size_t> textPosition(const std::vector<OdUInt8>& bytes,
                                                 pugi::xml_encoding encoding, std::ptrdiff_t offset) {
  std::size_t line = 1, column = 1, passed = 0, p = 0;
  const std::size_t target = offset > 0 ? static_cast<std::size_t>(offset) : 0;
  bool first = true;
  while (p < bytes.size() && passed < target) {
    const CodePoint c = decodeAt(bytes, p, encoding);
    p += c.bytes;
    passed += utf8Length(c.value);
    if (first && c.value == 0xFEFF) {
      first = false;
      continue;
    }
    first = false;
    if (c.value == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return {line, column};
}

// Reads and parses the file; empty on success, else why not. `root` is the accepted root.
OdString loadRoot(const OdString& path, pugi::xml_document& doc, pugi::xml_node& root) {
  if (path.isEmpty()) return tr(L"no XML file was named");
  std::vector<OdUInt8> bytes;
  try {
    bytes = odfile::readWhole(path.toUtf8());
  } catch (const OdError& e) {
    return e.detail().isEmpty() ? substitute(tr(L"cannot read %ls"), {path}) : e.detail();
  }
  const pugi::xml_parse_result parsed =
      doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto);
  if (parsed.status == pugi::status_no_document_element || (parsed && !doc.first_child()))
    return substitute(tr(L"%ls holds no XML element"), {path});
  if (!parsed) {
    const auto [line, column] = textPosition(bytes, parsed.encoding, parsed.offset);
    return substitute(tr(L"%ls is not well-formed XML: %ls at line %u, column %u"),
                      {path, OdString::fromUtf8(parsed.description()), number(line), number(column)});
  }
  // Declarations, comments, processing instructions and text outside the root are not kept.
  root = doc.first_child();
  const std::string name = root.name();
  if (name != kExportRoot && name != kOtherRoot)
    return substitute(tr(L"%ls holds no property model: its root element is <%ls>, not <VodiZudez> or <bimproj>"),
                      {path, OdString::fromUtf8(name)});
  return OdString();
}

// The domain import (one transaction): how many objects it stored. orvilib::Exception passes
// on, the library as it was. The caller rebuilds the indexes.
std::size_t importElements(const std::shared_ptr<orvilib::Library>& lib, pugi::xml_node root) {
  orvilib::ImportOptions options;
  options.existing = orvilib::ImportOptions::kKeepExisting;
  options.maxObjects = -1;
  return lib->importFromXml(root, importedTypes(), options);
}

// Fills `doc` with the export of `namespaceIndex`; returns how many sets it selects.
// orvilib::Exception passes on.
std::size_t fillExport(const Library::Impl& impl, unsigned int namespaceIndex, pugi::xml_document& doc) {
  std::set<orvilib::ObjectKey> keys;
  std::size_t sets = impl.propertySets.size();
  const auto& byNamespace = impl.setsByNamespace;
  if (namespaceIndex >= 1 && namespaceIndex <= byNamespace.size()) {
    auto entry = byNamespace.begin();
    std::advance(entry, namespaceIndex - 1);
    for (const auto& s : entry->second) keys.insert(orvilib::ObjectKey(orvilib::kPropertySet, s->id()));
    sets = entry->second.size();
  } else {
    keys.insert(orvilib::ObjectKey(orvilib::kPropertyNamespace, 0));
  }
  orvilib::ExportOptions options;
  options.depth = 256;
  options.compact = false;
  impl.library->exportToXml(doc.append_child(kExportRoot), keys, options);
  return sets;
}

struct StringWriter : pugi::xml_writer {
  std::string text;
  void write(const void* data, std::size_t size) override {
    text.append(static_cast<const char*>(data), size);
  }
};

// Writes `doc` to `path` in one atomic replacement; empty on success, else why not.
OdString writeDocument(const OdString& path, const pugi::xml_document& doc) {
  if (path.isEmpty()) return tr(L"no XML file was named");
  StringWriter out;
  doc.save(out, "\t", pugi::format_indent, pugi::encoding_auto);
  try {
    odfile::writeAtomically(path.toUtf8(), out.text.data(), out.text.size());
  } catch (const OdError& e) {
    return e.detail().isEmpty() ? substitute(tr(L"cannot write %ls"), {path}) : e.detail();
  }
  return OdString();
}

}  // namespace

unsigned int Library::importFromXml(const OdString& path, bool, const OdDbDatabase*) {
  if (!m_pImpl->library) return 0;
  pugi::xml_document doc;
  pugi::xml_node root;
  if (!loadRoot(path, doc, root).isEmpty()) return 0;
  importElements(m_pImpl->library, root);
  reload();
  return static_cast<unsigned int>(m_pImpl->setsByNamespace.size());
}

Library::XmlImportReport Library::importXmlFile(const OdString& path) {
  XmlImportReport report;
  if (!m_pImpl->library) {
    report.failure = substitute(tr(L"cannot import %ls: no library is open"), {path});
    return report;
  }
  pugi::xml_document doc;
  pugi::xml_node root;
  report.failure = loadRoot(path, doc, root);
  if (!report.failure.isEmpty()) return report;
  try {
    report.stored = importElements(m_pImpl->library, root);
  } catch (const orvilib::Exception& e) {
    report.failure = substitute(tr(L"cannot import %ls: %ls (nothing was imported)"),
                                {path, OdString::fromUtf8(e.what())});
    return report;
  }
  try {
    reload();
  } catch (const orvilib::Exception& e) {
    // The objects are stored: only the lists of this wrapper are behind.
    report.failure = substitute(tr(L"imported %ls, but the library's property sets cannot be listed: %ls"),
                                {path, OdString::fromUtf8(e.what())});
    return report;
  }
  report.namespaces = static_cast<unsigned int>(m_pImpl->setsByNamespace.size());
  return report;
}

void Library::exportToXml(const OdString& path, unsigned int namespaceIndex) const {
  if (!m_pImpl->library) return;
  pugi::xml_document doc;
  fillExport(*m_pImpl, namespaceIndex, doc);
  writeDocument(path, doc);  // silent by contract: exportXmlFile reports
}

Library::XmlExportReport Library::exportXmlFile(const OdString& path, unsigned int namespaceIndex) const {
  XmlExportReport report;
  if (!m_pImpl->library) {
    report.failure = substitute(tr(L"cannot export to %ls: no library is open"), {path});
    return report;
  }
  pugi::xml_document doc;
  try {
    report.sets = fillExport(*m_pImpl, namespaceIndex, doc);
  } catch (const orvilib::Exception& e) {
    report.failure = substitute(tr(L"cannot export to %ls: %ls"), {path, OdString::fromUtf8(e.what())});
    return report;
  }
  report.failure = writeDocument(path, doc);
  if (!report.failure.isEmpty()) report.sets = 0;
  return report;
}

}  // namespace ol_db

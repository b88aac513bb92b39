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
#include "services/Substitute.h"
#include "od/OdError.h"
#include "od/OdFile.h"
#include "ol_db/Library.h"
#include "ol_db/Translate.h"
#include "orvilib/Exception.h"
#include "orvilib/Xml.h"
#include "orvilib/XmlText.h"

namespace ol_db {
namespace {

const char* const kExportRoot = "VodiZudez";
const char* const kOtherRoot = "bimproj";

// What an import stores: the property model, not value definitions or anything else.
const std::set<orvilib::ObjectType>& importedTypes() {
  static const std::set<orvilib::ObjectType> s_types = {
      orvilib::kPropertyNamespace, orvilib::kEntityType, orvilib::kPropertyDefinition,
      orvilib::kPropertySet};
  return s_types;
}

OdString number(std::size_t n) { return OdString(std::to_wstring(n).c_str()); }

// The file as read, kept to say where in it an element is.
struct Source {
  std::vector<OdUInt8> bytes;
  pugi::xml_encoding encoding = pugi::encoding_auto;
};

// Reads and parses the file; empty on success, else why not. `root` is the accepted root.
OdString loadRoot(const OdString& path, pugi::xml_document& doc, pugi::xml_node& root,
                  Source& source) {
  if (path.isEmpty()) return tr(L"no XML file was named");
  std::vector<OdUInt8>& bytes = source.bytes;
  try {
    bytes = odfile::readWhole(path.toUtf8());
  } catch (const OdError& e) {
    return e.detail().isEmpty() ? substitute(tr(L"cannot read %ls"), {path}) : e.detail();
  }
  const pugi::xml_parse_result parsed = doc.load_buffer(
      bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_doctype, pugi::encoding_auto);
  source.encoding = parsed.encoding;
  // The parser expands no entity that a DTD declares: its references would be stored as
  // text. Such a document is refused whole.
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_doctype)
      return substitute(
          tr(L"%ls declares a DTD (<!DOCTYPE>), which is not read: a document without one is needed"),
          {path});
  if (parsed.status == pugi::status_no_document_element || (parsed && !doc.first_child()))
    return substitute(tr(L"%ls holds no XML element"), {path});
  if (!parsed) {
    const auto [line, column] =
        orvilib::textPosition(bytes.data(), bytes.size(), parsed.encoding, parsed.offset);
    return substitute(
        tr(L"%ls is not well-formed XML: %ls at line %u, column %u"),
        {path, OdString::fromUtf8(parsed.description()), number(line), number(column)});
  }
  // Declarations, comments, processing instructions and text outside the root are not kept.
  root = doc.document_element();
  const std::string name = root.name();
  if (name != kExportRoot && name != kOtherRoot)
    return substitute(
        tr(L"%ls holds no property model: its root element is <%ls>, not <VodiZudez> or <bimproj>"),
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
std::size_t fillExport(const Library::Impl& impl, unsigned int namespaceIndex,
                       pugi::xml_document& doc) {
  std::set<orvilib::ObjectKey> keys;
  std::size_t sets = impl.propertySets.size();
  const auto& byNamespace = impl.setsByNamespace;
  if (namespaceIndex >= 1 && namespaceIndex <= byNamespace.size()) {
    auto entry = byNamespace.begin();
    std::advance(entry, namespaceIndex - 1);
    for (const auto& s : entry->second)
      keys.insert(orvilib::ObjectKey(orvilib::kPropertySet, s->id()));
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
  Source source;
  if (!loadRoot(path, doc, root, source).isEmpty()) return 0;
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
  Source source;
  report.failure = loadRoot(path, doc, root, source);
  if (!report.failure.isEmpty()) return report;
  try {
    report.stored = importElements(m_pImpl->library, root);
  } catch (const orvilib::XmlError& e) {
    const auto [line, column] = orvilib::textPosition(source.bytes.data(), source.bytes.size(),
                                                      source.encoding, e.offset());
    report.failure = substitute(
        tr(L"cannot import %ls: XML element %ls at line %u, column %u: %ls (nothing was imported)"),
        {path, OdString::fromUtf8(e.element()), number(line), number(column),
         OdString::fromUtf8(e.cause())});
    return report;
  } catch (const orvilib::Exception& e) {
    report.failure = substitute(tr(L"cannot import %ls: %ls (nothing was imported)"),
                                {path, OdString::fromUtf8(e.what())});
    return report;
  }
  try {
    reload();
  } catch (const orvilib::Exception& e) {
    // The objects are stored: only the lists of this wrapper are behind.
    report.failure =
        substitute(tr(L"imported %ls, but the library's property sets cannot be listed: %ls"),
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

Library::XmlExportReport Library::exportXmlFile(const OdString& path,
                                                unsigned int namespaceIndex) const {
  XmlExportReport report;
  if (!m_pImpl->library) {
    report.failure = substitute(tr(L"cannot export to %ls: no library is open"), {path});
    return report;
  }
  pugi::xml_document doc;
  try {
    report.sets = fillExport(*m_pImpl, namespaceIndex, doc);
  } catch (const orvilib::Exception& e) {
    report.failure =
        substitute(tr(L"cannot export to %ls: %ls"), {path, OdString::fromUtf8(e.what())});
    return report;
  }
  report.failure = writeDocument(path, doc);
  if (!report.failure.isEmpty()) report.sets = 0;
  return report;
}

}  // namespace ol_db

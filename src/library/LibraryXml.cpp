// XML exchange of the library wrapper: the property model's import and export, and the import
// of objects of every type; files around the domain library's own vocabulary
// (docs/orvilib-xml.md).
//
// A file to import is read and parsed by XmlFile (XmlFile.h says how, and what its failures
// say); a property model's root must be named "VodiZudez" or "bimproj", exactly, an object
// import takes any root. Either import is one transaction of the domain library, after which
// the wrapper's indexes are rebuilt. A file is written whole through the platform's atomic
// write, so a failed export never leaves a half-written file behind. Failures of the reporting
// forms name the file and the cause.
#include <pugixml.hpp>

#include <iterator>
#include <set>
#include <string>

#include "LibraryImpl.h"
#include "XmlFile.h"
#include "od/OdError.h"
#include "od/OdFile.h"
#include "ol_db/Library.h"
#include "ol_db/Translate.h"
#include "orvilib/Exception.h"
#include "orvilib/Xml.h"
#include "services/Substitute.h"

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

// Reads the file; empty on success, else why not (XmlFile's causes, or another root).
OdString loadRoot(const OdString& path, XmlFile& file) {
  const OdString failure = file.load(path);
  if (!failure.isEmpty()) return failure;
  const std::string name = file.root().name();
  if (name != kExportRoot && name != kOtherRoot) {
    file.reset();
    return substitute(
        tr(L"%ls holds no property model: its root element is <%ls>, not <VodiZudez> or <bimproj>"),
        {path, OdString::fromUtf8(name)});
  }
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

// What both reporting imports do around the domain import `store` (which returns how many
// objects it stored): the library must be open, `load` reads the file, a refusal is placed in
// the file, and the indexes are rebuilt afterwards. Empty on success, else why not; `stored`
// is set once the domain import succeeded (the indexes may then be behind).
template <class Load, class Store>
OdString importReporting(Library& wrapper, const OdString& path, Load load, Store store,
                         std::size_t& stored) {
  if (!wrapper.library()) return substitute(tr(L"cannot import %ls: no library is open"), {path});
  XmlFile file;
  const OdString failure = load(path, file);
  if (!failure.isEmpty()) return failure;
  try {
    stored = store(file.root());
  } catch (const orvilib::Exception& e) {
    return file.importFailure(e);
  }
  file.reset();
  try {
    wrapper.reload();
  } catch (const orvilib::Exception& e) {
    // The objects are stored: only the lists of this wrapper are behind.
    return substitute(tr(L"imported %ls, but the library's property sets cannot be listed: %ls"),
                      {path, OdString::fromUtf8(e.what())});
  }
  return OdString();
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
  XmlFile file;
  if (!loadRoot(path, file).isEmpty()) return 0;
  importElements(m_pImpl->library, file.root());
  file.reset();
  reload();
  return static_cast<unsigned int>(m_pImpl->setsByNamespace.size());
}

Library::XmlImportReport Library::importXmlFile(const OdString& path) {
  XmlImportReport report;
  report.failure = importReporting(
      *this, path, loadRoot,
      [this](pugi::xml_node root) { return importElements(m_pImpl->library, root); },
      report.stored);
  if (report.failure.isEmpty())
    report.namespaces = static_cast<unsigned int>(m_pImpl->setsByNamespace.size());
  return report;
}

Library::XmlObjectImportReport Library::importObjectsXmlFile(
    const OdString& path, bool replaceExisting, const std::function<void()>& onStored) {
  XmlObjectImportReport report;
  report.failure = importReporting(
      *this, path, [](const OdString& p, XmlFile& file) { return file.load(p); },
      [&](pugi::xml_node root) {
        std::size_t kept = 0;
        orvilib::ImportOptions options;
        options.existing = replaceExisting ? orvilib::ImportOptions::kReplaceExisting
                                           : orvilib::ImportOptions::kKeepExisting;
        options.onKept = [&kept](const orvilib::Object&) { ++kept; };
        // Told without the objects, which the import then need not keep for a rollback.
        options.onStored = onStored;
        const std::size_t stored = m_pImpl->library->importFromXml(root, options);
        report.kept = kept;
        return stored;
      },
      report.stored);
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

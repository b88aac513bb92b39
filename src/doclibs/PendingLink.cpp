#include "ol_db/PendingLink.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "od/OdError.h"
#include "od/OdFile.h"
#include "ol_db/DocumentLibraries.h"
#include "ol_db/Translate.h"
#include "orvilib/Exception.h"
#include "services/Substitute.h"
#include "zrutils/FileName.h"

namespace ol_db {
namespace {

OdString drawingOf(const DocumentLibraries& set) {
  OdDbDatabase* db = set.database();
  return db ? db->getFilename() : OdString();
}

// Removes the record of `drawing`; empty when it is gone (or was never there), else why not.
OdString removeRecord(const OdString& drawing) {
  const OdString record = PendingLink::recordFile(drawing);
  if (std::remove(record.toUtf8().c_str()) == 0 || errno == ENOENT) return OdString();
  return substitute(tr(L"cannot remove %ls"), {record});
}

// Whether the drawing's primary is the shared file `external`, through its cached copy.
bool usesExternal(const DocumentLibraries& set, const OdString& external) {
  OdSmartPtr<const DbOrviLibManager> m = set.orvilibManager();
  return m && !m->isPrimaryLibraryEmbedded() && m->isPrimaryLibCached() &&
         m->cachePathPrimaryLib() == external;
}

}  // namespace

OdString PendingLink::recordFile(const OdString& drawing) {
  return drawing + OdString(L".link-pending");
}

OdString PendingLink::pending(const OdString& drawing) {
  if (drawing.isEmpty()) return OdString();
  std::vector<OdUInt8> bytes;
  try {
    bytes = odfile::readWhole(recordFile(drawing).toUtf8());
  } catch (const OdError&) {
    return OdString();  // none, or none that can be read: nothing to complete
  }
  std::string path(bytes.begin(), bytes.end());
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
  return OdString::fromUtf8(path);
}

void PendingLink::removeStaleFiles(const OdString& drawing) {
  if (!drawing.isEmpty()) odfile::removeStaleTemporaries(recordFile(drawing).toUtf8());
}

PendingLink::LinkReport PendingLink::link(DocumentLibraries& set, const OdString& external) {
  LinkReport report;
  const OdString drawing = drawingOf(set);
  if (drawing.isEmpty()) {
    report.linked = set.openPrimary(external);
    return report;
  }
  const std::string line = ut::getAbsolutePath(external, drawing).toUtf8() + "\n";
  try {
    odfile::writeAtomically(recordFile(drawing).toUtf8(), line.data(), line.size());
  } catch (const OdError& e) {
    report.failure = substitute(tr(L"cannot record the link beside the drawing: %ls"),
                                {e.detail().isEmpty() ? recordFile(drawing) : e.detail()});
    return report;
  }
  try {
    report.linked = set.openPrimary(external);
  } catch (const orvilib::Exception&) {
    removeRecord(drawing);
    throw;
  }
  // A link that did not happen leaves nothing to complete. A record that cannot be removed
  // makes the next complete() try the link again.
  if (!report.linked) removeRecord(drawing);
  return report;
}

OdString PendingLink::saved(DocumentLibraries& set) {
  const OdString drawing = drawingOf(set);
  return drawing.isEmpty() ? OdString() : removeRecord(drawing);
}

PendingLink::Completion PendingLink::complete(DocumentLibraries& set) {
  Completion c;
  const OdString drawing = drawingOf(set);
  c.external = pending(drawing);
  if (c.external.isEmpty()) return c;
  if (usesExternal(set, c.external)) {
    c.outcome = kWasSaved;
    c.warning = removeRecord(drawing);
    return c;
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::u8path(c.external.toUtf8()), ec)) {
    c.outcome = kFileGone;
    c.warning = removeRecord(drawing);
    return c;
  }
  c.outcome = set.openPrimary(c.external) ? kCompleted : kFailed;
  return c;
}

}  // namespace ol_db

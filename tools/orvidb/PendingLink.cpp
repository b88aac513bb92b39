/*
 * Keeps a link record beside a drawing: a file named after it with ".link-pending" appended,
 * holding the shared library's path and a newline. Writing replaces the record atomically. Reading
 * strips trailing line ends and treats a missing or unreadable record as none. Clearing ignores a
 * record that is already gone but warns on any other failure.
 */
#include "PendingLink.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "Verbs.h"
#include "od/OdError.h"
#include "od/OdFile.h"

namespace orvidb {
namespace {

std::string recordFile(const std::string& drawing) { return drawing + ".link-pending"; }

}  // namespace

void recordPendingLink(const std::string& drawing, const std::string& external) {
  const std::string text = external + "\n";
  try {
    odfile::writeAtomically(recordFile(drawing), text.data(), text.size());
  } catch (const OdError& e) {
    throw VerbError("cannot record the link beside the drawing: " + e.detail().toUtf8());
  }
}

void clearPendingLink(const std::string& drawing) {
  // ENOENT means there was no record, which is the normal case; any other failure only warns,
  // because the drawing is already saved by then.
  if (std::remove(recordFile(drawing).c_str()) != 0 && errno != ENOENT)
    std::fprintf(stderr, "orvidb: warning: cannot remove %s\n", recordFile(drawing).c_str());
}

void clearStaleFiles(const std::string& drawing) {
  odfile::removeStaleTemporaries(drawing);
  odfile::removeStaleTemporaries(recordFile(drawing));
}

std::string pendingLink(const std::string& drawing) {
  std::vector<OdUInt8> bytes;
  try {
    bytes = odfile::readWhole(recordFile(drawing));
  } catch (const OdError&) {
    return std::string();  // none, or none that can be read: nothing to complete
  }
  std::string path(bytes.begin(), bytes.end());
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
  return path;
}

}  // namespace orvidb

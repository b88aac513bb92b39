// extract: a drawing's embedded library written to a library file of its own.
#include <filesystem>
#include <memory>
#include <string>

#include "Host.h"
#include "Report.h"
#include "Verbs.h"
#include "ol_db/DbOrviLibManager.h"
#include "orvilib/MemFs.h"

namespace orvidb {
namespace {

struct ExtractOptions {
  std::string file;
  std::string out;
  bool force = false;
  bool json = false;
};

void runExtract(const ExtractOptions& o, Host& host) {
  host.start();
  Drawing db = openDrawing(host, o.file, Access::kRead);
  refuseOwnFiles(db, o.file, o.out);
  ol_db::DbOrviLibManagerPtr m = libraryRecordOf(db, o.file, OdDb::kForRead);
  // An external primary library has no embedded image, so the verb stops and names the library's
  // path.
  if (!m->isPrimaryLibraryEmbedded())
    throw VerbError("the primary library of " + o.file + " is external (" +
                    m->primaryLibraryPath().toUtf8() + "): nothing embedded to extract");
  // The embedded image lives in the in-memory file system under the primary library's path, so
  // that path is the name opened here and saved below.
  const std::string name = m->primaryLibraryPath().toUtf8();
  auto image = orvilib::MemFs::instance().open(name, false);
  // Both a missing image and one of zero bytes count as empty.
  if (!image || image->size() == 0)
    throw VerbError("the embedded library of " + o.file + " is empty");
  // Without --force, an existing OUT is refused before anything is written.
  if (!o.force && std::filesystem::exists(o.out))
    throw VerbError(o.out + " exists already (use --force to replace it)");
  // A failed write throws an OdError that names the file and the cause.
  if (!orvilib::saveMemFileToDisk(name, o.out))
    throw VerbError("the embedded library of " + o.file + " is not loaded");
  Report out(o.json);
  // The size reported is that of the in-memory image, read after saving.
  out.line("wrote %s (%llu bytes)", o.out.c_str(), static_cast<unsigned long long>(image->size()));
  out["file"] = o.out;
  out["bytes"] = image->size();
  out.finish();
}

}  // namespace

void addExtractVerb(CLI::App& app, Host& host) {
  auto extract = std::make_shared<ExtractOptions>();
  CLI::App* ex =
      app.add_subcommand("extract", "Write a drawing's embedded library to a library file");
  ex->add_option("FILE", extract->file, "Drawing file")->required();
  ex->add_option("OUT", extract->out, "Library file to write")->required();
  ex->add_flag("--force", extract->force, "Replace OUT if it exists");
  addJsonFlag(ex, extract->json);
  ex->callback([extract, &host] { runExtract(*extract, host); });
}

}  // namespace orvidb

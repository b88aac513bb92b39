// Verbs on a drawing's library record: extract and tags.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Host.h"
#include "KeyText.h"
#include "Report.h"
#include "Verbs.h"
#include "od/OdFile.h"
#include "ol_db/DbOrviLibManager.h"
#include "orvilib/MemFs.h"

namespace orvidb {
namespace {

// Passes false, so no record is made here: a drawing without one is refused. Only tags --set makes
// one.
ol_db::DbOrviLibManagerPtr managerOf(OdDbDatabase* db, const std::string& file,
                                     OdDb::OpenMode mode) {
  const OdDbObjectId id = ol_db::DbOrviLibManager::getInstance(*db, false);
  if (id.isNull()) throw VerbError(file + " has no library record");
  return id.safeOpenObject(mode);
}

struct ExtractOptions {
  std::string file;
  std::string out;
  bool force = false;
  bool json = false;
};

// The checks run in order: own files, record, embedded primary, non-empty image, existing OUT.
// Each failure throws before anything is written.
void runExtract(const ExtractOptions& o, Host& host) {
  host.start();
  Drawing db = openDrawing(host, o.file, Access::kRead);
  refuseOwnFiles(db, o.file, o.out);
  ol_db::DbOrviLibManagerPtr m = managerOf(db.get(), o.file, OdDb::kForRead);
  if (!m->isPrimaryLibraryEmbedded())
    throw VerbError("the primary library of " + o.file + " is external (" +
                    m->primaryLibraryPath().toUtf8() + "): nothing embedded to extract");
  const std::string name = m->primaryLibraryPath().toUtf8();
  auto image = orvilib::MemFs::instance().open(name, false);
  // A missing image and one of zero bytes are reported alike, as an empty library.
  if (!image || image->size() == 0)
    throw VerbError("the embedded library of " + o.file + " is empty");
  // Without --force, an existing OUT is refused. With it, saveMemFileToDisk writes over OUT.
  if (!o.force && std::filesystem::exists(o.out))
    throw VerbError(o.out + " exists already (use --force to replace it)");
  // A failed write throws an OdError that names the file and the cause.
  if (!orvilib::saveMemFileToDisk(name, o.out))
    throw VerbError("the embedded library of " + o.file + " is not loaded");
  Report out(o.json);
  // The size comes from the image opened before writing, not from the written file.
  out.line("wrote %s (%llu bytes)", o.out.c_str(), static_cast<unsigned long long>(image->size()));
  out["file"] = o.out;
  out["bytes"] = image->size();
  out.finish();
}

struct TagsOptions {
  std::string file;
  std::string set;  // comma-separated
  bool setGiven = false;
  bool json = false;
};

void runTags(const TagsOptions& o, Host& host) {
  host.start();
  // The drawing is opened for writing only when --set was given.
  Drawing db = openDrawing(host, o.file, o.setGiven ? Access::kWrite : Access::kRead);
  if (o.setGiven) {
    // The record holds the tags: a drawing without one gets one (with an empty library).
    ol_db::DbOrviLibManagerPtr m =
        ol_db::DbOrviLibManager::getInstance(*db.get(), true).safeOpenObject(OdDb::kForWrite);
    // The list is cleared before it is refilled, so --set "" leaves no tags. Example: " a, b ,a,,"
    // gives "a" and "b".
    OdArray<OdString>& tags = m->setFilterTags();
    tags.clear();
    // Blanks around a tag are not part of it; empty entries and repeats are no new tags.
    for (std::string t : splitAt(o.set, ',')) {
      // A tag made only of spaces and tabs becomes empty and is dropped by the test below.
      const std::size_t first = t.find_first_not_of(" \t");
      t = first == std::string::npos ? std::string()
                                     : t.substr(first, t.find_last_not_of(" \t") - first + 1);
      const OdString tag = OdString::fromUtf8(t);
      if (!t.empty() && !tags.contains(tag)) tags.append(tag);
    }
    // Gives up this hold on the record opened for write before the drawing is written.
    m.release();
    db->writeFile(OdString::fromUtf8(o.file));
  }
  // Opens the record again read-only, so both the shown and the set tags are printed from what the
  // record holds.
  ol_db::DbOrviLibManagerPtr m = managerOf(db.get(), o.file, OdDb::kForRead);
  std::string list;
  Report out(o.json);
  Json& tags = out["filterTags"] = Json::array();
  for (const OdString& t : m->filterTags()) {
    list += (list.empty() ? "" : ", ") + t.toUtf8();
    tags.push_back(t.toUtf8());
  }
  out.line("filter tags  %s", list.empty() ? "none" : list.c_str());
  out.finish();
}

}  // namespace

void addLibraryVerbs(CLI::App& app, Host& host) {
  auto extract = std::make_shared<ExtractOptions>();
  CLI::App* ex =
      app.add_subcommand("extract", "Write a drawing's embedded library to a library file");
  ex->add_option("FILE", extract->file, "Drawing file")->required();
  ex->add_option("OUT", extract->out, "Library file to write")->required();
  ex->add_flag("--force", extract->force, "Replace OUT if it exists");
  addJsonFlag(ex, extract->json);
  ex->callback([extract, &host] { runExtract(*extract, host); });

  auto tags = std::make_shared<TagsOptions>();
  CLI::App* tg = app.add_subcommand("tags", "Show, or with --set replace, a drawing's filter tags");
  tg->add_option("FILE", tags->file, "Drawing file")->required();
  CLI::Option* set =
      tg->add_option("--set", tags->set,
                     "New tags, separated by commas; blanks around a tag and repeated tags are "
                     "dropped (\"\" clears them)");
  addJsonFlag(tg, tags->json);
  // setGiven comes from the option's count, not from the text, so --set "" still counts as given
  // and clears the tags.
  tg->callback([tags, set, &host] {
    tags->setGiven = set->count() > 0;
    runTags(*tags, host);
  });
}

}  // namespace orvidb

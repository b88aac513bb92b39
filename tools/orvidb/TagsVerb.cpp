// tags: a drawing's filter tags, kept in its library record; shown, or replaced with --set.
#include <memory>
#include <string>

#include "Host.h"
#include "KeyText.h"
#include "Report.h"
#include "Verbs.h"
#include "ol_db/DbOrviLibManager.h"

namespace orvidb {
namespace {

struct TagsOptions {
  std::string file;
  std::string set;  // comma-separated
  bool setGiven = false;
  bool json = false;
};

void runTags(const TagsOptions& o, Host& host) {
  host.start();
  Drawing db = openDrawing(host, o.file, o.setGiven ? Access::kWrite : Access::kRead);
  if (o.setGiven) {
    // The record holds the tags: a drawing without one gets one (with an empty library).
    ol_db::DbOrviLibManagerPtr m =
        ol_db::DbOrviLibManager::getInstance(*db.get(), true).safeOpenObject(OdDb::kForWrite);
    OdArray<OdString>& tags = m->setFilterTags();
    tags.clear();
    // Blanks around a tag are not part of it; empty entries and repeats are no new tags.
    for (std::string t : splitAt(o.set, ',')) {
      const std::size_t first = t.find_first_not_of(" \t");
      t = first == std::string::npos ? std::string()
                                     : t.substr(first, t.find_last_not_of(" \t") - first + 1);
      const OdString tag = OdString::fromUtf8(t);
      if (!t.empty() && !tags.contains(tag)) tags.append(tag);
    }
    m.release();
    saveDrawing(db.get());
  }
  ol_db::DbOrviLibManagerPtr m = libraryRecordOf(db, o.file, OdDb::kForRead);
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

void addTagsVerb(CLI::App& app, Host& host) {
  auto tags = std::make_shared<TagsOptions>();
  CLI::App* tg = app.add_subcommand("tags", "Show, or with --set replace, a drawing's filter tags");
  tg->add_option("FILE", tags->file, "Drawing file")->required();
  CLI::Option* set =
      tg->add_option("--set", tags->set,
                     "New tags, separated by commas; blanks around a tag and repeated tags are "
                     "dropped (\"\" clears them)");
  addJsonFlag(tg, tags->json);
  tg->callback([tags, set, &host] {
    tags->setGiven = set->count() > 0;
    runTags(*tags, host);
  });
}

}  // namespace orvidb

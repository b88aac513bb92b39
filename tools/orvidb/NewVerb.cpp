// new: a drawing file whose primary library is embedded in it, prepared as a new library.
#include <filesystem>
#include <memory>
#include <string>

#include "Host.h"
#include "LibraryReport.h"
#include "Report.h"
#include "Verbs.h"
#include "ol_db/DocumentLibraries.h"
#include "orvilib/Library.h"

namespace orvidb {
namespace {

struct NewOptions {
  std::string file;
  bool metric = false;
  bool imperial = false;
  int insunits = -1;
  bool force = false;
  bool json = false;
};

void runNew(const NewOptions& o, Host& host) {
  // Checked before the host starts: without --force an existing file is refused before any work;
  // with --force it is replaced.
  const bool exists = std::filesystem::exists(o.file);
  if (!o.force && exists) throw VerbError(o.file + " exists already (use --force to replace it)");
  host.start();
  // A drawing being replaced is held like any other that changes.
  odfile::FileLock lock;
  // Only a drawing that already exists is locked, and the lock lives until runNew returns, so it
  // covers writeFile below.
  if (exists) lock = lockFile(host, o.file, Access::kWrite);
  OdDbDatabasePtr db = OdDbDatabase::createObject();
  // Imperial only when --imperial is given; with --metric or with neither flag the drawing is
  // metric.
  const bool imperial = o.imperial;
  db->setMEASUREMENT(imperial ? OdDb::kEnglish : OdDb::kMetric);
  // --insunits overrides the unit that follows from the measurement: --imperial --insunits 4 gives
  // MEASUREMENT 0 with INSUNITS 4, while plain --imperial gives the inch unit.
  int units =
      o.insunits >= 0 ? o.insunits : (imperial ? OdDb::kUnitsInches : OdDb::kUnitsMillimeters);
  db->setINSUNITS(static_cast<OdDb::UnitsValue>(units));

  // The drawing's own library, embedded in it and given the content of a new library.
  ol_db::DocumentLibraries& set = librariesOf(db.get());
  // The library set must be initialized before primary() can give the embedded library.
  set.initialize();
  const std::shared_ptr<const orvilib::Library> primary = set.primary();
  // Thrown before writeFile, so a failure here writes no file and leaves a replaced drawing as it
  // was.
  if (!primary) throw VerbError("the drawing's embedded library could not be made");
  const std::string summary = contentSummary(*primary);
  db->writeFile(OdString::fromUtf8(o.file));
  Report out(o.json);
  // measurementName takes the same 0 or 1 that setMEASUREMENT received above.
  out.line("created %s (%s, INSUNITS %d %s)", db->getFilename().toUtf8().c_str(),
           measurementName(imperial ? 0 : 1), units, unitsName(units));
  out.line("embedded library: %s", summary.c_str());
  out["file"] = db->getFilename().toUtf8();
  out["measurement"] =
      Json{{"value", imperial ? 0 : 1}, {"name", measurementName(imperial ? 0 : 1)}};
  out["insunits"] = Json{{"value", units}, {"name", unitsName(units)}};
  out["content"] = Json::object();
  for (const auto& [cls, n] : contentCounts(*primary)) out["content"][cls] = n;
  out.finish();
}

}  // namespace

void addNewVerb(CLI::App& app, Host& host) {
  auto opts = std::make_shared<NewOptions>();
  CLI::App* create = app.add_subcommand("new",
                                        "Create a drawing whose primary library is embedded in it "
                                        "and holds the content of a new library");
  create->add_option("FILE", opts->file, "Drawing file to create")->required();
  auto* metric = create->add_flag("--metric", opts->metric,
                                  "Metric drawing: MEASUREMENT 1, INSUNITS 4 (default)");
  auto* imperial =
      create->add_flag("--imperial", opts->imperial, "Imperial drawing: MEASUREMENT 0, INSUNITS 1");
  // The two flags cannot be given together; neither alone is required.
  metric->excludes(imperial);
  // Unset, insunits stays -1, which runNew reads as "follow the measurement".
  create->add_option("--insunits", opts->insunits, "Drawing units (INSUNITS, 0 to 24)")
      ->check(CLI::Range(0, static_cast<int>(OdDb::kUnitsMax)));
  create->add_flag("--force", opts->force, "Replace FILE if it exists");
  addJsonFlag(create, opts->json);
  create->callback([opts, &host] { runNew(*opts, host); });
}

}  // namespace orvidb

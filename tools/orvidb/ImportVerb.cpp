// import: library objects from an XML file into a drawing's primary library, or with
// --property-model its property model only; both through the module's library wrapper, which
// reads the file and says what is wrong with it.
#include <memory>
#include <string>
#include <vector>

#include "Host.h"
#include "LibraryReport.h"
#include "Namespaces.h"
#include "Progress.h"
#include "Report.h"
#include "Verbs.h"
#include "ol_db/DocumentLibraries.h"
#include "ol_db/Library.h"
#include "orvilib/Library.h"

namespace orvidb {
namespace {

std::string text(const OdString& s) { return s.toUtf8(); }

struct ImportOptions {
  std::string file, xml;
  bool replace = false;
  bool propertyModel = false;  // four types only, objects the library has kept
  bool json = false;
};

// The primary library an import writes into, made when the drawing has none yet.
std::shared_ptr<orvilib::Library> importTarget(ol_db::DocumentLibraries& set,
                                               const std::string& file) {
  requireUsablePrimary(set, file);
  std::shared_ptr<orvilib::Library> primary = set.primary(true);
  if (!primary) throw VerbError("cannot give " + file + " a primary library");
  return primary;
}

void runPropertyModelImport(const ImportOptions& o, Host& host) {
  host.start();
  Drawing db = openDrawing(host, o.file, Access::kWrite);
  const std::shared_ptr<orvilib::Library> primary = importTarget(librariesOf(db.get()), o.file);
  const std::shared_ptr<ol_db::Library> wrapper = ol_db::Library::get(primary);
  ol_db::Library::XmlImportReport report;
  {
    Progress progress("importing " + o.xml);
    report = wrapper->importXmlFile(OdString::fromUtf8(o.xml));
  }
  if (!report.failure.isEmpty())
    throw VerbError(text(report.failure) + " (the drawing is left as it was)");
  MergedInto merged;
  if (report.stored) merged = commitChange(db);
  Report out(o.json);
  out.line("imported %s of the property model into the primary library (%s)",
           count(report.stored, "object", "objects").c_str(), libraryPlace(*primary).c_str());
  out["imported"] = report.stored;
  out["library"] = libraryPlace(*primary);
  merged.tell(out);
  const std::vector<std::string> names = namespacesWithSets(*wrapper);
  out.line("namespaces with property sets: %u%s", report.namespaces,
           report.namespaces ? (" (" + listed(names) + ")").c_str() : "");
  out["namespacesWithSets"] = names;
  out.finish();
}

void runImport(const ImportOptions& o, Host& host) {
  if (o.propertyModel) {
    // The wrapper keeps what the library holds: replacing is the plain import's business.
    if (o.replace) throw UsageError("import takes --replace or --property-model, not both");
    runPropertyModelImport(o, host);
    return;
  }
  host.start();
  Drawing db = openDrawing(host, o.file, Access::kWrite);
  const std::shared_ptr<orvilib::Library> primary = importTarget(librariesOf(db.get()), o.file);
  ol_db::Library::XmlObjectImportReport report;
  {
    Progress progress("importing " + o.xml);
    report = ol_db::Library::get(primary)->importObjectsXmlFile(
        OdString::fromUtf8(o.xml), o.replace, [&progress] { progress.count(); });
  }
  // The module's failure names the file and the cause (and says that nothing was imported);
  // objects it stored before a later failure go with the drawing, which is not saved.
  if (!report.failure.isEmpty())
    throw VerbError(text(report.failure) +
                    (report.stored ? " (the drawing is left as it was)" : ""));
  MergedInto merged;
  if (report.stored) merged = commitChange(db);
  Report out(o.json);
  out.line("imported %s into the primary library (%s)",
           count(report.stored, "object", "objects").c_str(), libraryPlace(*primary).c_str());
  if (report.kept)
    out.line("%s named %s the library holds already, kept as %s (--replace updates them)",
             count(report.kept, "element", "elements").c_str(),
             report.kept == 1 ? "an object" : "objects", report.kept == 1 ? "it was" : "they were");
  out["imported"] = report.stored;
  out["kept"] = report.kept;
  out["library"] = libraryPlace(*primary);
  merged.tell(out);
  out.finish();
}

}  // namespace

void addImportVerb(CLI::App& app, Host& host) {
  auto o = std::make_shared<ImportOptions>();
  CLI::App* im =
      app.add_subcommand("import",
                         "Import library objects from an XML file into a drawing's primary "
                         "library (docs/orvilib-xml.md)");
  im->add_option("FILE", o->file, "Drawing file")->required();
  im->add_option("XML", o->xml, "XML file")->required();
  im->add_flag("--replace", o->replace, "Objects the library has already take the file's fields");
  im->add_flag(
      "--property-model", o->propertyModel,
      "Import only the property model (namespaces, entity types, property definitions and "
      "sets) of a file that orvidb export or another program wrote (root element VodiZudez "
      "or bimproj); objects the library has already are kept");
  addJsonFlag(im, o->json);
  im->callback([o, &host] { runImport(*o, host); });
}

}  // namespace orvidb

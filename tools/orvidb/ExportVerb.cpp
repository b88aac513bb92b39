// export: the property model of a drawing's primary (or secondary) library, or the property
// sets of one namespace, to an XML file, through the module's library wrapper.
#include <memory>
#include <string>
#include <vector>

#include "Host.h"
#include "LibraryReport.h"
#include "Namespaces.h"
#include "Report.h"
#include "Verbs.h"
#include "ol_db/Library.h"
#include "orvilib/Library.h"

namespace orvidb {
namespace {

// index alone cannot tell a given --index 0 from the default; indexGiven, set in the callback from
// the option's count, records whether the option appeared.
struct ExportOptions {
  std::string file, xml, ns;
  unsigned int index = 0;
  bool indexGiven = false;
  bool secondary = false;
  bool json = false;
};

void runExport(const ExportOptions& o, Host& host) {
  // Checked before the host starts, so this usage error touches no drawing.
  if (!o.ns.empty() && o.indexGiven)
    throw UsageError("export takes --namespace or --index, not both");
  host.start();
  Drawing db = openDrawing(host, o.file, Access::kRead);
  refuseOwnFiles(db, o.file, o.xml);
  const char* role = o.secondary ? "secondary" : "primary";
  const std::shared_ptr<const orvilib::Library> lib = libraryOf(db, o.secondary, o.file);
  const std::shared_ptr<const ol_db::Library> wrapper = ol_db::Library::get(lib);
  const std::vector<std::string> namespaces = namespacesWithSets(*wrapper);
  unsigned int index = o.index;
  std::string what = "the property model";
  // --namespace becomes the 1-based position of that name in namespaces: with namespaces [A, B,
  // C], --namespace B gives index 2, and the loop stops at the first match.
  if (!o.ns.empty()) {
    index = 0;
    for (std::size_t i = 0; i < namespaces.size() && !index; ++i)
      if (namespaces[i] == o.ns) index = static_cast<unsigned int>(i + 1);
    if (!index)
      throw VerbError(
          "the " + std::string(role) + " library of " + o.file + " has no namespace \"" + o.ns +
          "\" with property sets (" +
          (namespaces.empty() ? std::string("it has none") : "it has: " + listed(namespaces)) +
          "); nothing was written");
  }
  // An index outside 1 to the number of namespaces selects everything; for example, --index 5 with
  // three namespaces writes the whole model and reports "namespace" as null.
  const bool one = index >= 1 && index <= namespaces.size();
  if (one) what = "the property sets of namespace \"" + namespaces[index - 1] + "\"";
  // The index goes to the wrapper unchanged; 0 or an index beyond the list exports everything.
  const ol_db::Library::XmlExportReport report =
      wrapper->exportXmlFile(OdString::fromUtf8(o.xml), index);
  // A non-empty failure text means the export failed; it is reported as a VerbError.
  if (!report.failure.isEmpty())
    throw VerbError(report.failure.toUtf8() + " (nothing was written)");
  Report out(o.json);
  out.line("wrote %s: %s of the %s library (%s), %s", o.xml.c_str(), what.c_str(), role,
           libraryPlace(*lib).c_str(), count(report.sets, "property set", "property sets").c_str());
  out["file"] = o.xml;
  out["library"] = role;
  out["namespace"] = one ? Json(namespaces[index - 1]) : Json();
  out["sets"] = report.sets;
  out.finish();
}

}  // namespace

void addExportVerb(CLI::App& app, Host& host) {
  auto o = std::make_shared<ExportOptions>();
  CLI::App* ex = app.add_subcommand(
      "export",
      "Write the property model (namespaces, entity types, property definitions and sets) of a "
      "drawing's primary (or secondary) library to an XML file; import --property-model reads it");
  ex->add_option("FILE", o->file, "Drawing file")->required();
  ex->add_option("XML", o->xml, "XML file to write (replaced whole, or left as it was)")
      ->required();
  ex->add_option("--namespace", o->ns, "Only the property sets of this namespace");
  CLI::Option* index = ex->add_option(
      "--index", o->index,
      "Only the property sets of the K-th namespace with sets, in name order (0 or more than there "
      "are: everything, the default)");
  ex->add_flag("--secondary", o->secondary, "Export the secondary library instead of the primary");
  addJsonFlag(ex, o->json);
  ex->callback([o, index, &host] {
    // count() tells whether --index appeared on the command line, which the default value of
    // o->index cannot.
    o->indexGiven = index->count() > 0;
    runExport(*o, host);
  });
}

}  // namespace orvidb

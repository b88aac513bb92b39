// Verbs on a drawing's entities: entity add (building elements into model space, with
// initial property values) and entity list.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BuildingElements.h"
#include "Host.h"
#include "PropertyAssignment.h"
#include "Report.h"
#include "Verbs.h"
#include "od/DbBlockTableRecord.h"
#include "od/DbProxy.h"
#include "ol_db/DocumentLibraries.h"
#include "ol_db/ILibrary.h"
#include "ol_db/Library.h"

namespace orvidb {
namespace {

// Upper bound for --count; parseCount also caps the text at six digits, so std::stol never sees a
// number it cannot hold.
constexpr long kMaxCount = 100000;

// --count as given: digits only, 1 to kMaxCount. Anything else is a usage error, reported
// before the drawing is touched.
long parseCount(const std::string& text) {
  // Only 1 to 6 decimal digits pass; for example "1234567", "-3" or "" fail here.
  const bool digits =
      !text.empty() && text.size() <= 6 &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  // Text that fails the digit test becomes 0, so it falls into the same range error as "0" or
  // "200000".
  const long n = digits ? std::stol(text) : 0;
  if (n < 1 || n > kMaxCount)
    throw UsageError("--count takes a whole number from 1 to " + std::to_string(kMaxCount) +
                     ", not '" + text + "'");
  return n;
}

// Options of entity add as CLI11 fills them; count stays text so parseCount can refuse it with its
// own message.
struct AddOptions {
  std::string file, cls;
  std::string count = "1";
  std::vector<std::string> set;
  bool json = false;
};

void runAdd(const AddOptions& o, Host& host) {
  // Count, every --set text and the class are all checked before host.start(), so bad input fails
  // without loading the module or opening the drawing.
  const long count = parseCount(o.count);
  std::vector<PropertyAssignment> assignments;
  for (const std::string& text : o.set) assignments.push_back(parsePropertyAssignment(text));
  const BuildingElementClass* element = findBuildingElementClass(o.cls);
  if (!element)
    throw VerbError("unknown entity class '" + o.cls + "' (one of: " + buildingElementNames() +
                    ")");
  host.start();
  Drawing db = openDrawing(host, o.file, Access::kWrite);
  // Whoever registered the class makes its objects; the host's own when no one else did.
  OdRxClass* cls = odrxClassDictionary()->getAt(OdString::fromUtf8(element->name));
  // A class missing from the dictionary, or one not derived from OdDbEntity, is refused before any
  // object is made.
  if (!cls || !cls->isDerivedFrom(OdDbEntity::desc()))
    throw VerbError("the entity class " + std::string(element->name) + " is not available here");
  // Values are read by the definitions of the drawing's primary library, as props --set does.
  std::shared_ptr<ol_db::ILibrary> library;
  // The library wrapper is built only when there are values to assign; with no --set, library
  // stays null and assignProperty is never called.
  if (!assignments.empty())
    library = ol_db::ILibrary::create(ol_db::Library::get(
        std::const_pointer_cast<orvilib::Library>(librariesOf(db.get()).primary())));
  OdDbBlockTableRecordPtr space = db->getModelSpaceId().safeOpenObject(OdDb::kForWrite);
  std::vector<OdDbHandle> handles;
  // One handle per added entity, so the vector is sized from the already checked count.
  handles.reserve(static_cast<std::size_t>(count));
  for (long i = 0; i < count; ++i) {
    // create() may make an object that is no entity; the cast then yields null and the verb stops
    // before saving.
    OdDbEntityPtr entity = OdDbEntity::cast(cls->create().get());
    if (entity.isNull())
      throw VerbError("the entity class " + std::string(element->name) + " made no entity");
    // Appending first gives the entity its handle, which the assignment error text below uses to
    // name it.
    handles.push_back(space->appendOdDbEntity(entity.get()).getHandle());
    // A refused value throws before anything is saved.
    for (const PropertyAssignment& a : assignments)
      assignProperty(
          library, OdRxObjectPtr(entity.get()), a,
          std::string(element->name) + " " + handles.back().ascii().toUtf8() + " of " + o.file);
  }
  // The write-opened model space record is closed before the drawing is saved.
  space.release();
  saveDrawing(db.get());
  Report out(o.json);
  // Each handle goes both to a text line and to the "handles" array, in the order the entities
  // were added.
  Json& list = out["handles"] = Json::array();
  for (const OdDbHandle& h : handles) {
    out.line("%s", h.ascii().toUtf8().c_str());
    list.push_back(h.ascii().toUtf8());
  }
  out["class"] = element->name;
  out.finish();
}

// The class an entity was made as: a proxy's original class, marked as such, with why it is
// one (a registered class whose reader refused the record, or a class unknown here).
std::string classOf(const OdDbEntity& entity) {
  // A proxy entity reports its original class, with a note saying why it is a proxy.
  if (const OdDbProxyEntity* proxy = dynamic_cast<const OdDbProxyEntity*>(&entity)) {
    const OdString& name = proxy->originalClassName();
    // A registered class that still produced a proxy means its reader refused the record; an
    // unregistered name means no class for it is known here.
    return name.toUtf8() + (odrxClassDictionary()->has(name)
                                ? " (proxy: its record could not be read)"
                                : " (proxy: class not registered here)");
  }
  return entity.isA()->name().toUtf8();
}

struct ListOptions {
  std::string file;
  bool json = false;
};

void runList(const ListOptions& o, Host& host) {
  host.start();
  Drawing db = openDrawing(host, o.file, Access::kRead);
  OdDbBlockTableRecordPtr space = db->getModelSpaceId().safeOpenObject(OdDb::kForRead);
  struct Row {
    std::string handle, cls;
  };
  std::vector<Row> rows;
  for (const OdDbObjectId& id : space->entityIds()) {
    // An id that opens to null, or to an object that is no entity, is skipped and not counted.
    OdDbEntityPtr entity = OdDbEntity::cast(id.openObject(OdDb::kForRead).get());
    if (entity.isNull()) continue;
    rows.push_back({id.getHandle().ascii().toUtf8(), classOf(*entity)});
  }
  // The handle column starts at the header's width and grows to the longest handle; for example,
  // an 8-digit handle gives width 8.
  std::size_t width = 6;  // "HANDLE"
  for (const Row& r : rows) width = std::max(width, r.handle.size());
  Report out(o.json);
  out.line("entities in model space of %s: %zu", db->getFilename().toUtf8().c_str(), rows.size());
  // The column header is printed only when there is at least one row.
  if (!rows.empty()) out.line("  %-*s  %s", static_cast<int>(width), "HANDLE", "CLASS");
  out["file"] = db->getFilename().toUtf8();
  out["count"] = rows.size();
  Json& list = out["entities"] = Json::array();
  for (const Row& r : rows) {
    out.line("  %-*s  %s", static_cast<int>(width), r.handle.c_str(), r.cls.c_str());
    list.push_back(Json{{"handle", r.handle}, {"class", r.cls}});
  }
  out.finish();
}

}  // namespace

void addEntityVerbs(CLI::App& app, Host& host) {
  const std::string names = buildingElementNames();
  CLI::App* entity = app.add_subcommand(
      "entity",
      "Add building elements (" + names +
          ": the entity types that property sets name) to a drawing, or list its entities");
  // entity on its own is refused; exactly one of add or list must follow it.
  entity->require_subcommand(1);

  // The options sit in a shared_ptr that the callback captures, so they outlive this function
  // while CLI11 parses into them.
  auto add = std::make_shared<AddOptions>();
  CLI::App* ad = entity->add_subcommand(
      "add",
      "Add entities of one building element class to the drawing's model space, each with the "
      "values given by --set, save it and print their handles, one a line");
  ad->add_option("FILE", add->file, "Drawing file")->required();
  ad->add_option("CLASS", add->cls, "One of: " + names + " (any case)")->required();
  ad->add_option("--count", add->count,
                 "How many to add, 1 to " + std::to_string(kMaxCount) + " (default 1)");
  ad->add_option("--set", add->set,
                 "NAMESPACE|NAME=VALUE (or NAME=VALUE): a value for every added entity, read by "
                 "the type of the definition in the drawing's primary library, as props --set "
                 "reads it (repeatable)");
  addJsonFlag(ad, add->json);
  // Runs after parsing, with the options CLI11 has filled.
  ad->callback([add, &host] { runAdd(*add, host); });

  auto file = std::make_shared<ListOptions>();
  CLI::App* ls = entity->add_subcommand(
      "list",
      "List the entities in the drawing's model space: handle and class (a proxy's original "
      "class), and how many");
  ls->add_option("FILE", file->file, "Drawing file")->required();
  addJsonFlag(ls, file->json);
  ls->callback([file, &host] { runList(*file, host); });
}

}  // namespace orvidb

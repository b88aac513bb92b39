// props: an entity's dynamic properties, as the module lists them, and writing them.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "EntityLookup.h"
#include "Host.h"
#include "KeyText.h"
#include "PropertyAssignment.h"
#include "Report.h"
#include "ValueText.h"
#include "Verbs.h"
#include "ol_db/DocumentLibraries.h"
#include "ol_db/DynamicProperties.h"
#include "ol_db/DynamicPropertyContext.h"
#include "ol_db/ILibrary.h"
#include "ol_db/Library.h"
#include "tdx/DbProperties.h"
#include "tdx/DbProperty.h"

namespace orvidb {
namespace {

using ol_db::DynamicProperty;

// set and reset collect every use of their repeatable options. Any entry in them, or purge, makes
// the run a writing one.
struct PropsOptions {
  std::string file, handle;
  std::vector<std::string> set, reset;
  bool purge = false;
  bool json = false;
};

// "NAMESPACE|NAME", or "NAME" for a property without namespace.
std::string keyText(const ol_db::PropertyKey& key) {
  // Builds the same two forms that parsePropertyKey reads, so a key printed here can be passed
  // back to --set or --reset.
  if (key.ns().isEmpty()) return escapeKeyPart(key.name().toUtf8());
  return propertySetKeyText(key.ns().toUtf8(), key.name().toUtf8());
}

// The group of the collection an element comes from.
const char* groupOf(const DynamicProperty& p) {
  // The checks run in order: attribute set first, then a property-set definition. Anything else is
  // a stored value, labelled "stored" when it is mapped. It is labelled "stored only" when it is
  // not mapped or when no stored property comes back.
  if (p.attributeSet()) return "attribute";
  if (p.propertySet()) return "definition";
  const std::shared_ptr<const DbProperty> stored = p.property();
  return stored && stored->isMapped() ? "stored" : "stored only";
}

void runProps(const PropsOptions& o, Host& host) {
  // Decides both the open mode of the drawing and the entity, and whether the drawing is saved.
  const bool writes = !o.set.empty() || !o.reset.empty() || o.purge;
  std::vector<PropertyAssignment> assignments;
  // Every --set text is parsed before the drawing opens, so a malformed one fails early.
  for (const std::string& text : o.set) assignments.push_back(parsePropertyAssignment(text));
  // Setting and resetting one property in one command leaves no clear result.
  for (const std::string& key : o.reset)
    for (const PropertyAssignment& a : assignments)
      if (a.key.str() == parsePropertyKey(key).str())
        throw UsageError("props takes --set or --reset for " + key + ", not both");
  host.start();
  Drawing db = openDrawing(host, o.file, writes ? Access::kWrite : Access::kRead);
  ol_db::DocumentLibraries& libs = librariesOf(db.get());
  // Definitions come from the drawing's primary library; without one, only stored values.
  std::shared_ptr<orvilib::Library> primary =
      std::const_pointer_cast<orvilib::Library>(libs.primary());
  // const_pointer_cast removes the const from the primary library so it can be passed to
  // Library::get.
  const std::shared_ptr<ol_db::ILibrary> library =
      ol_db::ILibrary::create(ol_db::Library::get(primary));
  const OdDbEntityPtr entity =
      openEntity(*db.get(), o.handle, writes ? OdDb::kForWrite : OdDb::kForRead);
  const OdRxObjectPtr object(entity.get());
  // For example "OdDbLine 2F of a.dwg": the entity's class name, then the handle as typed.
  const std::string where =
      std::string(entity->isA()->name().toUtf8()) + " " + o.handle + " of " + o.file;
  // A record the store cannot read would list as no values, and take no changes: say so.
  if (const std::shared_ptr<const DbProperties> store =
          DbProperties::get(static_cast<const OdRxObject*>(entity.get())))
    switch (store->unreadableRecord()) {
      // The record is checked before any change is attempted, so an unreadable store leaves the
      // entity untouched.
      case eOk: break;
      case eUnsupportedRecordVersion:
        throw VerbError("the stored values of " + where +
                        " were written by a later version of the property store; they are kept "
                        "as they are and cannot be shown or changed here");
      case eNotThatKindOfClass:
        throw VerbError("the stored values of " + where +
                        " are in a place that holds another kind of object; it is kept as it is "
                        "and nothing can be shown or changed");
      default:
        throw VerbError("the stored values of " + where +
                        " are damaged (their record cannot be read); it is kept as it is, and "
                        "nothing can be shown or changed until the drawing is repaired");
    }

  // Assignments run in the order given. The first failure throws, skipping saveDrawing below, so
  // no change reaches the file.
  for (const PropertyAssignment& a : assignments) assignProperty(library, object, a, where);
  for (const std::string& key : o.reset) {
    DynamicProperty p(library, object, parsePropertyKey(key), false, OdString());
    // A reset with nothing stored is a note, not an error. Under --json it goes to standard error,
    // so standard output stays one JSON document.
    if (!p.resetValue())
      std::fprintf(o.json ? stderr : stdout, "%s had no stored value\n", key.c_str());
  }
  // The purge runs after the sets and resets.
  if (o.purge) ol_db::DynamicProperties(library, object, false).purgeValues();
  // Saved once, after every requested change succeeded.
  if (writes) saveDrawing(db.get());

  // The listing, in the collection's order.
  const ol_db::DynamicProperties props(library, object, false);
  const auto context = ol_db::DynamicPropertyContext::createObject(entity.get(), -1);
  struct Row {
    std::string key, group, type, value;
    Json json;
  };
  std::vector<Row> rows;
  for (const DynamicProperty& p : props) {
    Row row{keyText(p.propertyKey()), groupOf(p), p.type().toString().toUtf8(), std::string(),
            Json()};
    const ShownValue v = showValue(p, p.type(), context.get());
    const bool computed = static_cast<bool>(p.valueDefinition());
    // Computed values are never marked as defaults. A value that shows but is not set comes from a
    // default, e.g. "default 5".
    const bool fromDefault = !computed && v.text && !p.isSet();
    // A failed computed value reads "(computed: NoValue)". Other failures show only the result
    // name in parentheses.
    if (computed)
      row.value = v.text ? *v.text : std::string("(computed: ") + resultName(v.result) + ")";
    else if (v.text)
      row.value = fromDefault ? "default " + *v.text : *v.text;
    else
      row.value = std::string("(") + resultName(v.result) + ")";
    row.json = Json{{"key", row.key},       {"group", row.group},
                    {"type", row.type},     {"result", resultName(v.result)},
                    {"value", v.json},      {"default", fromDefault},
                    {"computed", computed}, {"text", row.value}};
    rows.push_back(std::move(row));
  }
  Report out(o.json);
  out.line("dynamic properties of %s %s: %zu", entity->isA()->name().toUtf8().c_str(),
           o.handle.c_str(), rows.size());
  out["handle"] = o.handle;
  out["class"] = entity->isA()->name().toUtf8();
  // The column widths come from the widest entry of each column, so the text rows line up.
  std::size_t wKey = 0, wGroup = 0, wType = 0;
  for (const Row& r : rows) {
    wKey = std::max(wKey, r.key.size());
    wGroup = std::max(wGroup, r.group.size());
    wType = std::max(wType, r.type.size());
  }
  // The JSON list keeps the same order as the text rows.
  Json& list = out["properties"] = Json::array();
  for (const Row& r : rows) {
    out.line("  %-*s  %-*s  %-*s  %s", static_cast<int>(wKey), r.key.c_str(),
             static_cast<int>(wGroup), r.group.c_str(), static_cast<int>(wType), r.type.c_str(),
             r.value.c_str());
    list.push_back(r.json);
  }
  out.finish();
}

}  // namespace

// Uses the same pattern as the other verbs: the options are held in a shared_ptr captured by the
// callback.
void addPropsVerbs(CLI::App& app, Host& host) {
  auto o = std::make_shared<PropsOptions>();
  CLI::App* props = app.add_subcommand(
      "props",
      "Show an entity's dynamic properties (stored values, then the definitions of the property sets "
      "of the drawing's primary library that apply to its class, then values no definition covers), "
      "or change them; the drawing is saved after every change succeeded");
  props->add_option("FILE", o->file, "Drawing file")->required();
  props->add_option("HANDLE", o->handle, "The entity's handle, as entity list prints it")
      ->required();
  props->add_option(
      "--set", o->set,
      "NAMESPACE|NAME=VALUE (or NAME=VALUE): VALUE read by the property's type: true/false, "
      "numbers, text, x,y,z for points, [a,b] for lists (repeatable)");
  // A key given to both --reset and --set is refused in runProps before the drawing opens.
  props->add_option("--reset", o->reset, "NAMESPACE|NAME: remove the stored value (repeatable)");
  props->add_flag("--purge", o->purge, "Remove the stored values that no definition accounts for");
  addJsonFlag(props, o->json);
  props->callback([o, &host] { runProps(*o, host); });
}

}  // namespace orvidb

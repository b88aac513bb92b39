// info: a drawing's header variables, its objects by class (proxies and unreadable records
// named), and its library record and libraries.
#include <map>
#include <memory>
#include <string>

#include "Host.h"
#include "LibraryReport.h"
#include "Report.h"
#include "Verbs.h"
#include "od/DbProxy.h"

namespace orvidb {
namespace {

// Filled by the command-line parser before runInfo reads it.
struct InfoOptions {
  std::string file;
  bool json = false;
};

// Opens the drawing read-only. Each text line has a matching field in the report's document.
void runInfo(const InfoOptions& o, Host& host) {
  host.start();
  Drawing db = openDrawing(host, o.file, Access::kRead);
  Report out(o.json);
  const int measurement = static_cast<int>(db->getMEASUREMENT());
  const int insunits = static_cast<int>(db->getINSUNITS());
  out.line("file         %s", db->getFilename().toUtf8().c_str());
  out.line("MEASUREMENT  %d (%s)", measurement, measurementName(measurement));
  out.line("INSUNITS     %d (%s)", insunits, unitsName(insunits));
  out["file"] = db->getFilename().toUtf8();
  out["measurement"] = Json{{"value", measurement}, {"name", measurementName(measurement)}};
  out["insunits"] = Json{{"value", insunits}, {"name", unitsName(insunits)}};

  // std::map keeps classes in name order for printing. Proxies are counted under the class they
  // stand for, not under the proxy class.
  std::map<std::string, int> byClass;
  std::map<std::string, int> proxies;
  // Records whose class is here but refused them: damaged, or of a later format.
  Json damaged = Json::array();
  // Ids that do not open are skipped. They are not counted by class, but ids.size() below still
  // includes them, so the per-class counts can add up to less.
  OdArray<OdDbObjectId> ids = db->objectIds();
  for (const OdDbObjectId& id : ids) {
    OdDbObjectPtr obj = id.openObject(OdDb::kForRead);
    if (obj.isNull()) continue;
    byClass[obj->isA()->name().toUtf8()]++;
    OdString original;
    OdResult failure = eOk;
    // Only proxy objects and proxy entities go past this point. Every other object has already
    // been counted in byClass.
    if (auto po = OdDbProxyObject::cast(obj)) {
      original = po->originalClassName();
      failure = po->readFailure();
    } else if (auto pe = OdDbProxyEntity::cast(obj)) {
      original = pe->originalClassName();
      failure = pe->readFailure();
    } else {
      continue;
    }
    // A proxy that read without failure only stands for a class not registered here. Any failure
    // sends it to the unreadable list instead.
    if (failure == eOk) {
      proxies[original.toUtf8()]++;
      continue;
    }
    damaged.push_back(
        Json{{"handle", id.getHandle().ascii().toUtf8()},
             {"class", original.toUtf8()},
             {"cause",
              failure == eUnsupportedRecordVersion ? "written by a later version" : "damaged"}});
  }
  out.line("objects      %u", ids.size());
  for (const auto& [name, count] : byClass) out.line("  %-26s %d", name.c_str(), count);
  // Sums the readable proxies only; unreadable ones are listed apart.
  int proxyCount = 0;
  for (const auto& e : proxies) proxyCount += e.second;
  out.line("proxies      %d%s", proxyCount, proxyCount ? " (classes not registered here):" : "");
  for (const auto& [name, count] : proxies) out.line("  %-26s %d", name.c_str(), count);
  // The text lists unreadable records only when there are some, while the "unreadable" field is
  // always written, as an empty array when there are none.
  if (!damaged.empty()) {
    out.line("unreadable   %zu (records their class could not read, kept as they are):",
             damaged.size());
    for (const Json& d : damaged)
      out.line("  %-26s handle %s, %s", d["class"].get<std::string>().c_str(),
               d["handle"].get<std::string>().c_str(), d["cause"].get<std::string>().c_str());
  }
  out["objects"] = Json{{"count", ids.size()}, {"byClass", byClass}};
  out["proxies"] = Json{{"count", proxyCount}, {"byClass", proxies}};
  out["unreadable"] = damaged;
  // Adds the "record", "primary" and "secondary" fields and their lines.
  reportLibraries(db.get(), out);
  out.finish();
}

}  // namespace

void addInfoVerb(CLI::App& app, Host& host) {
  // The options live on the heap and are shared with the callback, because the callback runs after
  // parsing, once this function has returned.
  auto o = std::make_shared<InfoOptions>();
  CLI::App* info =
      app.add_subcommand("info",
                         "Show a drawing's header variables, objects, library record (cache state) "
                         "and both libraries: files and content by type");
  info->add_option("FILE", o->file, "Drawing file")->required();
  addJsonFlag(info, o->json);
  info->callback([o, &host] { runInfo(*o, host); });
}

}  // namespace orvidb

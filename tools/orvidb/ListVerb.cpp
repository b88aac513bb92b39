// list: the objects of one type in a drawing's primary (or secondary) library, under the keys
// that copy takes.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Host.h"
#include "LibraryReport.h"
#include "ObjectKinds.h"
#include "Report.h"
#include "TextCells.h"
#include "Verbs.h"
#include "orvilib/Library.h"

namespace orvidb {
namespace {

struct ListOptions {
  std::string file, type;
  bool secondary = false;
  bool json = false;
};

// The widest key list shows whole.
constexpr std::size_t kKeyCells = 48;

void runList(const ListOptions& o, Host& host) {
  const ObjectKind& kind = objectKind(o.type);
  host.start();
  Drawing db = openDrawing(host, o.file, Access::kRead);
  const char* role = o.secondary ? "secondary" : "primary";
  const std::shared_ptr<const orvilib::Library> lib = libraryOf(db, o.secondary, o.file);
  const std::vector<ListRow> rows = kind.list(lib);
  Report out(o.json);
  out.line("%s of the %s library (%s): %zu", kind.name, role, libraryPlace(*lib).c_str(),
           rows.size());
  out["type"] = kind.name;
  out["library"] = role;
  out["place"] = libraryPlace(*lib);
  out["unit"] = lib->unit() == orvilib::kInch ? "inch" : "millimeter";
  out["count"] = rows.size();
  Json& objects = out["objects"] = Json::array();
  // Keys as a terminal shows them: control characters visible, an overlong one cut (--json
  // has them whole), the column as wide as the widest.
  std::vector<std::string> shown;
  shown.reserve(rows.size());
  std::size_t width = 0;
  for (const ListRow& r : rows) {
    shown.push_back(cutToWidth(visible(r.key), kKeyCells));
    width = std::max(width, displayWidth(shown.back()));
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ListRow& r = rows[i];
    if (r.detail.empty())
      out.line("  %s", shown[i].c_str());
    else
      out.line("  %s  %s", padToWidth(shown[i], width).c_str(), visible(r.detail).c_str());
    for (const std::string& line : r.lines) out.line("      %s", visible(line).c_str());
    Json j{{"key", r.key}};
    j.update(r.fields);
    objects.push_back(std::move(j));
  }
  out.finish();
}

}  // namespace

void addListVerb(CLI::App& app, Host& host) {
  auto o = std::make_shared<ListOptions>();
  CLI::App* ls =
      app.add_subcommand("list",
                         "List the objects of one type in a drawing's primary (or secondary) "
                         "library, with the keys that copy takes");
  ls->add_option("FILE", o->file, "Drawing file")->required();
  ls->add_option("TYPE", o->type, "One of: " + objectKindNames())->required();
  ls->add_flag("--secondary", o->secondary, "List the secondary library instead of the primary");
  addJsonFlag(ls, o->json);
  ls->callback([o, &host] { runList(*o, host); });
}

}  // namespace orvidb

// hatch: a material's hatch patterns by view (cut, surface), from the primary library, else
// the secondary, as the module's material helpers find them. Changes nothing.
#include <cctype>
#include <memory>
#include <string>

#include "Host.h"
#include "ObjectKinds.h"
#include "Report.h"
#include "Verbs.h"
#include "ol_db/DocumentLibraries.h"
#include "ol_db/MaterialHelpers.h"
#include "orvilib/Material.h"

namespace orvidb {
namespace {

std::string text(const OdString& s) { return s.toUtf8(); }

struct HatchOptions {
  std::string file, type, name, view;
  bool json = false;
};

std::string patternText(const orvilib::Pattern& p) {
  // Names for pattern types 0 to 2, indexed by p.type.
  const char* kinds[] = {"user defined", "predefined", "custom"};
  // A negative type means the view has no pattern; the JSON entry below is null in that case.
  if (p.type < 0) return "none";
  // Types above 2 are shown by number, so type 4 prints as "type 4".
  std::string out = p.type <= 2 ? kinds[p.type] : "type " + std::to_string(p.type);
  if (!p.name.isEmpty()) out += " " + text(p.name);
  out += ", scale " + shortNumber(p.scale) + ", angle " +
         shortNumber(p.angle * 180.0 / 3.14159265358979323846) + " deg";
  if (p.cross) out += ", crossed";
  return out;
}

void runHatch(const HatchOptions& o, Host& host) {
  std::string type = o.type;
  // TYPE is compared in lower case, so "Materials" is accepted; --view is not folded and must be
  // lower case.
  for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (type != "materials" && type != "material")
    throw UsageError(
        "hatch patterns belong to materials: orvidb hatch DRAWING materials NAME, not '" + o.type +
        "'");
  // Both arguments are checked before the host starts, so usage errors never open the drawing.
  if (!o.view.empty() && o.view != "cut" && o.view != "surface")
    throw UsageError("--view is cut or surface, not '" + o.view + "'");
  host.start();
  Drawing db = openDrawing(host, o.file, Access::kRead);
  ol_db::DocumentLibraries& set = librariesOf(db.get());
  const Found<orvilib::Material> found = findMaterial(set, o.name);
  if (!found) throw notInLibraries(set, "material \"" + o.name + "\"", o.file);
  const ZrSmartPtr<const orvilib::Material> material = found.object;
  Report out(o.json);
  out.line("hatch patterns of material \"%s\" (%s library)", o.name.c_str(), roleName(found.role));
  out["material"] = o.name;
  out["library"] = roleName(found.role);
  // Views are reported in this order, cut first, then surface.
  const struct {
    const char* name;
    ol_db::EHatchViewType view;
  } views[] = {{"cut", ol_db::kHatchCut}, {"surface", ol_db::kHatchSurface}};
  for (const auto& v : views) {
    // With --view given, only the matching view is printed and only its key appears in the JSON.
    if (!o.view.empty() && o.view != v.name) continue;
    const orvilib::Pattern p = ol_db::hatchPattern(material, v.view);
    out.line("  %-8s %s", v.name, patternText(p).c_str());
    // A view without a pattern becomes null in JSON; otherwise its angle is given in degrees with
    // an explicit unit.
    out[v.name] = p.type < 0
                      ? Json()
                      : Json{{"type", p.type},
                             {"name", text(p.name)},
                             {"scale", p.scale},
                             {"angle", Json{{"value", p.angle * 180.0 / 3.14159265358979323846},
                                            {"unit", "deg"}}},
                             {"cross", p.cross}};
  }
  out.finish();
}

}  // namespace

void addHatchVerb(CLI::App& app, Host& host) {
  auto hatch = std::make_shared<HatchOptions>();
  CLI::App* ht = app.add_subcommand(
      "hatch",
      "Show a material's hatch patterns (cut and surface) from the primary, else the secondary library");
  ht->add_option("FILE", hatch->file, "Drawing file")->required();
  ht->add_option("TYPE", hatch->type, "materials")->required();
  ht->add_option("NAME", hatch->name, "The material's name")->required();
  ht->add_option("--view", hatch->view, "Only this view's pattern: cut or surface");
  addJsonFlag(ht, hatch->json);
  ht->callback([hatch, &host] { runHatch(*hatch, host); });
}

}  // namespace orvidb

// Verbs that show library objects as the module's domain helpers present them: profile (a
// profile's full name, shape, type and standard labels and its dimensions)
// and hatch (a material's hatch patterns by view). Both read the primary library, else the
// secondary, and change nothing.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Host.h"
#include "ObjectKinds.h"
#include "Report.h"
#include "Verbs.h"
#include "ol_db/DocumentLibraries.h"
#include "ol_db/MaterialHelpers.h"
#include "ol_db/ProfileLabels.h"
#include "orvilib/Field.h"
#include "orvilib/Library.h"
#include "orvilib/Material.h"
#include "orvilib/Profile.h"

namespace orvidb {
namespace {

std::string text(const OdString& s) { return s.toUtf8(); }

// "%g" keeps at most six significant digits, so 12.7 prints as "12.7" and 1234567.0 as
// "1.23457e+06". Any %g text of a double fits in the 32-byte buffer.
std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// Any role other than kDbPrimary is labelled "secondary".
const char* roleName(ol_db::EDbType role) {
  return role == ol_db::kDbPrimary ? "primary" : "secondary";
}

// ---- profile

struct ProfileOptions {
  // Filled by the FILE and KEY options that addProfileVerbs registers.
  std::string file, key;
  bool json = false;
};

// The labels of the bits of a profile type ("Structural Steel, Piping"); bits without a label
// are shown as their number.
std::string typeText(int type) {
  std::string out;
  // Tries the single-bit values 1, 2, 4 and so on while the value stays positive. For example,
  // type 5 gives bits 1 and 4, joined with ", ". A bit whose label is empty prints as its number,
  // as in "Structural Steel, 4".
  for (int bit = 1; bit > 0; bit <<= 1) {
    if (!(type & bit)) continue;
    const std::string label =
        text(ol_db::getProfileTypeLabel(static_cast<orvilib::ProfileType>(bit)));
    out += (out.empty() ? "" : ", ") + (label.empty() ? std::to_string(bit) : label);
  }
  // A type of 0 sets no bit, so the loop adds nothing and this fallback is returned.
  return out.empty() ? std::string("none (0)") : out;
}

// Every human line has a matching JSON field set next to it. Report prints only one of the two
// forms, so both must be filled. An unknown key throws notInLibraries before anything is printed.
void runProfile(const ProfileOptions& o, Host& host) {
  host.start();
  // Read-only access: the verb never writes to the drawing.
  Drawing db = openDrawing(host, o.file, Access::kRead);
  ol_db::DocumentLibraries& set = librariesOf(db.get());
  const Found<orvilib::Profile> found = findProfile(set, o.key);
  // The text after the file name reminds the user which key forms findProfile accepts.
  if (!found)
    throw notInLibraries(set, "profile \"" + o.key + "\"", o.file,
                         " (keys are NAME|SIZE or STANDARD|NAME|SIZE, as list prints them)");
  const orvilib::Profile& p = *found.object;
  // Any library unit other than kInch is labelled mm. Values are printed as stored and are not
  // converted.
  const char* unit = found.library->unit() == orvilib::kInch ? "in" : "mm";

  Report out(o.json);
  out.line("profile %s (%s library)", text(ol_db::fullProfileName(&p)).c_str(),
           roleName(found.role));
  out.line("  key       %s", profileKey(p).c_str());
  // The same lookup with the flag true gives the class shown in parentheses. An empty shape label
  // prints as "-".
  const std::string shape = text(ol_db::getProfileShapeLabel(p.objectType(), false));
  const std::string shapeClass = text(ol_db::getProfileShapeLabel(p.objectType(), true));
  out.line("  shape     %s (%s)", shape.empty() ? "-" : shape.c_str(), shapeClass.c_str());
  out.line("  type      %s", typeText(p.type()).c_str());
  out["name"] = text(ol_db::fullProfileName(&p));
  out["library"] = roleName(found.role);
  out["key"] = profileKey(p);
  out["shape"] = Json{{"label", shape}, {"class", shapeClass}};
  out["type"] = Json{{"value", p.type()}, {"labels", typeText(p.type())}};
  // A profile may have no name, and a name may have no standard. Either case reaches the else
  // branch: "standard none" in text and JSON null.
  const ZrSmartPtr<orvilib::ProfileName> name = p.profile_name();
  const ZrSmartPtr<orvilib::ProfileStandard> standard = name ? name->standard() : nullptr;
  if (standard) {
    // The stored standard name is converted to its displayed label. When the two differ, both are
    // printed, e.g. "Y (stored as X)".
    const OdString shown =
        ol_db::convertProfileStandardLabel(standard->name(), ol_db::kGlobalToLocal);
    out.line(
        "  standard  %s%s", text(shown).c_str(),
        shown != standard->name() ? (" (stored as " + text(standard->name()) + ")").c_str() : "");
    out["standard"] = Json{{"label", text(shown)}, {"name", text(standard->name())}};
  } else {
    out.line("  standard  none");
    out["standard"] = Json();
  }
  // The shape's lengths, in the unit of the library that holds the profile.
  std::size_t width = 0;
  // The first pass only measures the longest name among the length fields, so the names line up in
  // one column.
  for (const orvilib::Field* f : p.classInfo().allFields())
    if (f->isLength()) width = std::max(width, std::string(f->name).size());
  bool any = false;
  // Created before the loop, so the JSON document has "dimensions": {} even when nothing is added.
  Json& dims = out["dimensions"] = Json::object();
  for (const orvilib::Field* f : p.classInfo().allFields()) {
    if (!f->isLength()) continue;
    any = true;
    std::string value;
    // A single value gets its unit appended, e.g. 12.7 in an inch library gives "12.7 in".
    if (f->kind == orvilib::FieldKind::kDouble) {
      const double v = orvilib::fieldValue<double>(p, *f);
      value = number(v) + " " + unit;
      dims[f->name] = Json{{"value", v}, {"unit", unit}};
    } else if (f->kind == orvilib::FieldKind::kDoubleList) {
      const auto& list = orvilib::fieldValue<std::vector<double>>(p, *f);
      for (double v : list) value += (value.empty() ? "" : " ") + number(v);
      value = list.empty() ? std::string("none") : value + " " + unit;
      dims[f->name] = Json{{"value", list}, {"unit", unit}};
    } else {
      continue;
    }
    // "%-*s" pads each name on the right to the width measured above.
    out.line("  %-*s  %s", static_cast<int>(width), f->name, value.c_str());
  }
  // Reached only when the profile's class has no length field at all.
  if (!any) out.line("  (no dimensions)");
  // The JSON is printed last, so a throw anywhere above leaves standard output empty.
  out.finish();
}

// ---- hatch

struct HatchOptions {
  // type is checked in runHatch. An empty view means both views.
  std::string file, type, name, view;
  bool json = false;
};

std::string patternText(const orvilib::Pattern& p) {
  // A type from 0 to 2 picks a word from kinds, a negative type means no pattern, and a larger
  // type prints as "type N". The angle is converted from radians, so 0.785398 shows as "45 deg".
  // An example result is "predefined X, scale 1, angle 45 deg, crossed".
  const char* kinds[] = {"user defined", "predefined", "custom"};
  if (p.type < 0) return "none";
  std::string out = p.type <= 2 ? kinds[p.type] : "type " + std::to_string(p.type);
  if (!p.name.isEmpty()) out += " " + text(p.name);
  out += ", scale " + number(p.scale) + ", angle " +
         number(p.angle * 180.0 / 3.14159265358979323846) + " deg";
  if (p.cross) out += ", crossed";
  return out;
}

void runHatch(const HatchOptions& o, Host& host) {
  std::string type = o.type;
  // TYPE is compared without case, so "Materials" is accepted. --view is compared exactly.
  for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (type != "materials" && type != "material")
    throw UsageError(
        "hatch patterns belong to materials: orvidb hatch DRAWING materials NAME, not '" + o.type +
        "'");
  // Both usage checks run before host.start, so a wrong argument fails before any drawing is
  // opened.
  if (!o.view.empty() && o.view != "cut" && o.view != "surface")
    throw UsageError("--view is cut or surface, not '" + o.view + "'");
  host.start();
  Drawing db = openDrawing(host, o.file, Access::kRead);
  ol_db::DocumentLibraries& set = librariesOf(db.get());
  const Found<orvilib::Material> found = findMaterial(set, o.name);
  if (!found) throw notInLibraries(set, "material \"" + o.name + "\"", o.file);
  const ZrSmartPtr<const orvilib::Material> material = found.object;
  Report out(o.json);
  // The header echoes the name as the user typed it, not a name read from the library.
  out.line("hatch patterns of material \"%s\" (%s library)", o.name.c_str(), roleName(found.role));
  out["material"] = o.name;
  out["library"] = roleName(found.role);
  // The table fixes the order of the output, cut then surface. Each entry also names the JSON key.
  const struct {
    const char* name;
    ol_db::EHatchViewType view;
  } views[] = {{"cut", ol_db::kHatchCut}, {"surface", ol_db::kHatchSurface}};
  for (const auto& v : views) {
    // With --view set, only that entry is printed, and the JSON holds only that key.
    if (!o.view.empty() && o.view != v.name) continue;
    const orvilib::Pattern p = ol_db::hatchPattern(material, v.view);
    out.line("  %-8s %s", v.name, patternText(p).c_str());
    // A negative type means no pattern and becomes JSON null. Otherwise the angle is given in
    // degrees, with its unit.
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

// Each verb's options live in a shared_ptr captured by its callback. CLI11 fills them while
// parsing, and the callback runs after parsing. host is captured by reference, so it must outlive
// the app's parse.
void addProfileVerbs(CLI::App& app, Host& host) {
  auto profile = std::make_shared<ProfileOptions>();
  CLI::App* pr = app.add_subcommand(
      "profile",
      "Show a profile of the primary (else the secondary) library: full name, shape, type, "
      "standard and dimensions");
  pr->add_option("FILE", profile->file, "Drawing file")->required();
  pr->add_option("KEY", profile->key, "NAME|SIZE or STANDARD|NAME|SIZE, as list prints it")
      ->required();
  addJsonFlag(pr, profile->json);
  pr->callback([profile, &host] { runProfile(*profile, host); });

  auto hatch = std::make_shared<HatchOptions>();
  CLI::App* ht = app.add_subcommand(
      "hatch",
      "Show a material's hatch patterns (cut and surface) from the primary, else the secondary library");
  ht->add_option("FILE", hatch->file, "Drawing file")->required();
  // Required as a positional argument; runHatch accepts only "materials" or "material".
  ht->add_option("TYPE", hatch->type, "materials")->required();
  ht->add_option("NAME", hatch->name, "The material's name")->required();
  // Optional. When absent, both views are shown.
  ht->add_option("--view", hatch->view, "Only this view's pattern: cut or surface");
  addJsonFlag(ht, hatch->json);
  ht->callback([hatch, &host] { runHatch(*hatch, host); });
}

}  // namespace orvidb

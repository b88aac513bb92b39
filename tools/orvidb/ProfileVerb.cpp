// profile: a profile of the primary (else the secondary) library as the module's domain
// helpers present it: full name, shape, type and standard labels, and its dimensions.
// Changes nothing.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Host.h"
#include "ObjectKinds.h"
#include "Report.h"
#include "Verbs.h"
#include "ol_db/DocumentLibraries.h"
#include "ol_db/ProfileLabels.h"
#include "orvilib/Field.h"
#include "orvilib/Library.h"
#include "orvilib/Profile.h"

namespace orvidb {
namespace {

std::string text(const OdString& s) { return s.toUtf8(); }

struct ProfileOptions {
  std::string file, key;
  bool json = false;
};

// The labels of the bits of a profile type ("Structural Steel, Piping"); bits without a label
// are shown as their number.
std::string typeText(int type) {
  std::string out;
  // Each set bit is named from 1 upward, while bit stays positive: type 5 lists bit 1, then bit 4,
  // each as its label or, with no label, as its number. A type of 0 gives "none (0)".
  for (int bit = 1; bit > 0; bit <<= 1) {
    if (!(type & bit)) continue;
    const std::string label =
        text(ol_db::getProfileTypeLabel(static_cast<orvilib::ProfileType>(bit)));
    out += (out.empty() ? "" : ", ") + (label.empty() ? std::to_string(bit) : label);
  }
  return out.empty() ? std::string("none (0)") : out;
}

void runProfile(const ProfileOptions& o, Host& host) {
  host.start();
  // Opened for reading only. findProfile throws for a malformed or ambiguous key, and the
  // not-found error repeats the key forms.
  Drawing db = openDrawing(host, o.file, Access::kRead);
  ol_db::DocumentLibraries& set = librariesOf(db.get());
  const Found<orvilib::Profile> found = findProfile(set, o.key);
  if (!found)
    throw notInLibraries(set, "profile \"" + o.key + "\"", o.file,
                         " (keys are NAME|SIZE or STANDARD|NAME|SIZE, as list prints them)");
  const orvilib::Profile& p = *found.object;
  // The unit symbol comes from the library that holds the profile: kInch gives in, any other unit
  // mm.
  const char* unit = found.library->unit() == orvilib::kInch ? "in" : "mm";

  Report out(o.json);
  out.line("profile %s (%s library)", text(ol_db::fullProfileName(&p)).c_str(),
           roleName(found.role));
  out.line("  key       %s", profileKey(p).c_str());
  // The same label lookup is asked twice: false gives the shape's label, true the label of its
  // class.
  const std::string shape = text(ol_db::getProfileShapeLabel(p.objectType(), false));
  const std::string shapeClass = text(ol_db::getProfileShapeLabel(p.objectType(), true));
  out.line("  shape     %s (%s)", shape.empty() ? "-" : shape.c_str(), shapeClass.c_str());
  out.line("  type      %s", typeText(p.type()).c_str());
  out["name"] = text(ol_db::fullProfileName(&p));
  out["library"] = roleName(found.role);
  out["key"] = profileKey(p);
  out["shape"] = Json{{"label", shape}, {"class", shapeClass}};
  out["type"] = Json{{"value", p.type()}, {"labels", typeText(p.type())}};
  const ZrSmartPtr<orvilib::ProfileName> name = p.profile_name();
  // A standard is shown only when the profile has a name and that name has a standard; otherwise
  // the text says none and the JSON field is null.
  const ZrSmartPtr<orvilib::ProfileStandard> standard = name ? name->standard() : nullptr;
  if (standard) {
    // The stored standard name is turned into its local label; the stored name is added in
    // brackets only when the two differ.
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
  // The first pass sizes the name column over every length field, including those of kinds the
  // second pass skips.
  for (const orvilib::Field* f : p.classInfo().allFields())
    if (f->isLength()) width = std::max(width, std::string(f->name).size());
  bool any = false;
  Json& dims = out["dimensions"] = Json::object();
  for (const orvilib::Field* f : p.classInfo().allFields()) {
    if (!f->isLength()) continue;
    any = true;
    std::string value;
    // A single length prints as one number and the unit. A list prints its numbers joined by
    // spaces with the unit once at the end, so {10, 12.5} in millimetres prints "10 12.5 mm"; an
    // empty list prints "none".
    if (f->kind == orvilib::FieldKind::kDouble) {
      const double v = orvilib::fieldValue<double>(p, *f);
      value = shortNumber(v) + " " + unit;
      dims[f->name] = Json{{"value", v}, {"unit", unit}};
    } else if (f->kind == orvilib::FieldKind::kDoubleList) {
      const auto& list = orvilib::fieldValue<std::vector<double>>(p, *f);
      for (double v : list) value += (value.empty() ? "" : " ") + shortNumber(v);
      value = list.empty() ? std::string("none") : value + " " + unit;
      dims[f->name] = Json{{"value", list}, {"unit", unit}};
    } else {
      continue;
    }
    out.line("  %-*s  %s", static_cast<int>(width), f->name, value.c_str());
  }
  // This shows only when the profile has no length field at all.
  if (!any) out.line("  (no dimensions)");
  out.finish();
}

}  // namespace

void addProfileVerb(CLI::App& app, Host& host) {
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
}

}  // namespace orvidb

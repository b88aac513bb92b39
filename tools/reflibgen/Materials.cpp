// Building materials (TEASER templates and design values), the initial content of a new
// library, and the typical compositions.

#include <cctype>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include <pugixml.hpp>

#include "Csv.h"
#include "Generator.h"
#include "orvilib/Composition.h"
#include "orvilib/Material.h"
#include "orvilib/PropertyModel.h"

namespace reflibgen {
namespace {

using orvilib::Library;

OdString od(const std::string& s) { return OdString::fromUtf8(s); }

// Lowercases byte by byte through unsigned char, so bytes outside ASCII are passed to tolower
// without becoming negative.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Uses the stream's default precision of six significant digits, so 1234567 prints as
// "1.23457e+06".
std::string format(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

// Physical data that the data notes would flag: none of the tables' sound rows comes near
// these bounds (air 1.2 kg/m3, steel 7800 kg/m3; aluminium 237 W/(m K); 360..2550 J/(kg K)).
void checkPlausible(const Table& t, const Row& row, double density, double conductivity,
                    double heat) {
  // Bounds are checked in order, so only the first value out of range is reported for a row.
  if (density < 0.5 || density > 25000)
    t.fail(row, "implausible density " + format(density) + " kg/m3");
  if (conductivity < 0.005 || conductivity > 500)
    t.fail(row, "implausible thermal conductivity " + format(conductivity) + " W/(m K)");
  if (heat < 100 || heat > 5000)
    t.fail(row, "implausible specific heat " + format(heat) + " J/(kg K)");
}

// "pattern,type": the type of a material is that of the first rule whose pattern its name
// contains, or equals when the pattern starts with '=' (letter case aside); no rule: "Generic".
class TypeRules {
 public:
  // Rules keep the file's order because typeOf takes the first match. Each type name is resolved
  // in the library only once through m_types; an unknown name fails at the first row that uses it.
  TypeRules(Library& lib, const std::string& path) {
    const Table t(path);
    const std::size_t pattern = t.column("pattern"), type = t.column("type");
    for (const Row& row : t.rows()) {
      const std::string name = t.text(row, type);
      auto it = m_types.find(name);
      if (it == m_types.end()) {
        ZrSmartPtr<orvilib::MaterialType> mt =
            lib.get<orvilib::MaterialType>(orvilib::NameKey(od(name)));
        if (!mt)
          t.fail(row, "the material type '" + name +
                          "' is not one of a new library (support/Support/orvilib.xml)");
        it = m_types.emplace(name, mt).first;
      }
      // An empty pattern would be found in every name, and a bare "=" would match only an empty
      // name.
      if (t.text(row, pattern).empty() || t.text(row, pattern) == "=")
        t.fail(row, "an empty pattern");
      m_rules.push_back({lower(t.text(row, pattern)), it->second});
    }
    m_generic = lib.get<orvilib::MaterialType>(orvilib::NameKey(L"Generic"));
    if (!m_generic) throw InputError(path, 0, "a new library has no material type 'Generic'");
  }
  // For example, with rules "=steel" and then "wood", "Steel" matches the first rule exactly and
  // "Softwood board" contains "wood". A name matching neither gets m_generic.
  ZrSmartPtr<orvilib::MaterialType> typeOf(const std::string& material) const {
    const std::string name = lower(material);
    for (const auto& r : m_rules) {
      // Indexing the first character is sound because the constructor rejects empty patterns.
      const bool exact = r.first[0] == '=';
      if (exact ? name == r.first.substr(1) : name.find(r.first) != std::string::npos)
        return r.second;
    }
    return m_generic;
  }

 private:
  // The library's material types by the names the rules file uses, filled as rows are read.
  std::map<std::string, ZrSmartPtr<orvilib::MaterialType>> m_types;
  // Lowercased patterns paired with their types, in file order.
  std::vector<std::pair<std::string, ZrSmartPtr<orvilib::MaterialType>>> m_rules;
  ZrSmartPtr<orvilib::MaterialType> m_generic;
};

void saveMaterial(Library& lib, const TypeRules& rules, const std::string& name,
                  const std::string& description, const std::string& comments, double density,
                  double conductivity, double heat) {
  // The physical asset and the material share the given name, and the asset is attached before the
  // material is saved.
  ZrSmartPtr<orvilib::PhysicalAsset> asset = orvilib::PhysicalAsset::create(od(name));
  asset->set_density(density);
  asset->set_thermal_conductivity(conductivity);
  asset->set_specific_heat(heat);
  ZrSmartPtr<orvilib::Material> m = orvilib::Material::create(od(name));
  m->set_description(od(description));
  m->set_comments(od(comments));
  m->set_type(rules.typeOf(name));
  m->set_physical_asset(asset);
  lib.save(m);
}

// The sources of reference_design_values.csv (data/materials/SOURCE.md).
const std::map<std::string, std::string> kDesignSources = {
    {"S1", "design thermal values after prEN ISO 10077-2:2000 and prEN 12524:1998"},
    {"S2", "building physics key figures of construction materials, data sheet 26"},
    {"S3", "dataholz.eu, material layers of the timber-frame external wall awropi31b"},
    {"S4", "CIBSE Guide A, Table 3.36"},
};

}  // namespace

void addInitialContent(Library& lib, const std::string& xmlPath) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_file(xmlPath.c_str());
  if (!parsed)
    throw InputError(xmlPath, 0, std::string("cannot be read as XML: ") + parsed.description());
  const pugi::xml_node top = doc.first_child();
  const pugi::xml_node meta = top.child("meta");
  lib.locale(od(meta.child("locale").text().get()));
  lib.region(od(meta.child("region").text().get()));
  orvilib::ImportOptions options;
  const std::string unit = meta.child("Unit").text().get();
  // Any other text, including a missing Unit element, which pugixml reads as empty, gives -1.
  options.unit = unit == "Inch" ? 0 : unit == "Millimeter" ? 1 : -1;
  lib.importFromXml(top, options);
}

void addUnits(Library& lib, const std::string& xmlPath) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_file(xmlPath.c_str());
  if (!parsed)
    throw InputError(xmlPath, 0, std::string("cannot be read as XML: ") + parsed.description());
  lib.importFromXml(doc.first_child(), orvilib::ImportOptions());
  // The default units a new drawing's library gets for the library's unit system.
  const bool inches = lib.unit() == orvilib::kInch;
  const char* defaults[] = {inches ? "in" : "mm", inches ? "ft^2" : "m^2", inches ? "ft^3" : "m^3",
                            inches ? "lbs" : "kg"};
  for (const char* name : defaults) {
    ZrSmartPtr<orvilib::Unit> unit = lib.get<orvilib::Unit>(orvilib::NameKey(od(name)));
    if (!unit) throw InputError(xmlPath, 0, std::string("has no unit ") + name);
    lib.setDefaultUnit(unit);
  }
}

void addMaterials(Library& lib, const std::string& dataDir, const std::string& typeRules,
                  Report& report) {
  // The rules file is read before either table, so a bad rule stops the step before any material
  // is saved. names is shared by both tables so that a design name cannot repeat a TEASER
  // template.
  const TypeRules rules(lib, typeRules);
  std::set<std::string> names;

  // TEASER templates: the rows the data notes flag (a missing value, an implausible value,
  // a name given to two templates) are left out.
  const Table teaser(dataDir + "/materials/derived/teaser_materials.csv");
  const std::size_t flag = teaser.column("flag"), uuid = teaser.column("uuid"),
                    name = teaser.column("name");
  for (const Row& row : teaser.rows()) {
    // A row with any text in the flag column is skipped and counted, whatever that text says.
    if (!teaser.text(row, flag).empty()) {
      ++report.skippedMaterials;
      continue;
    }
    const std::string n = teaser.text(row, name);
    if (n.empty()) teaser.fail(row, "a material without a name");
    if (!names.insert(n).second)
      teaser.fail(row, "the material " + n + " is given twice (and not flagged)");
    const double density = teaser.positive(row, "density_kg_m3");
    const double conductivity = teaser.positive(row, "thermal_conductivity_W_mK");
    const double heat = teaser.positive(row, "specific_heat_J_kgK");
    checkPlausible(teaser, row, density, conductivity, heat);
    saveMaterial(lib, rules, n, "TEASER material template",
                 "TEASER MaterialTemplates.json, template " + teaser.text(row, uuid), density,
                 conductivity, heat);
    ++report.materials;
  }

  // Design values: one material per name, capitalised ("Steel"); a range gives its middle.
  // A name given again by another source keeps the first row's values; the comments list
  // every source with its values.
  const Table design(dataDir + "/materials/reference_design_values.csv");
  // Holds the first row's values for a name; later rows add only to comments.
  struct Design {
    double density, conductivity, heat;
    bool ranged;
    std::string description, comments;
  };
  // order keeps names in first-appearance order, and index maps a name to its position in order.
  std::vector<std::pair<std::string, Design>> order;
  std::map<std::string, std::size_t> index;
  for (const Row& row : design.rows()) {
    std::string n = design.text(row, "material");
    if (n.empty()) design.fail(row, "a material without a name");
    // Only the first byte is capitalised, so "steel" and "Steel" merge into one material while
    // "STEEL" stays apart.
    n[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(n[0])));
    const double dMin = design.positive(row, "density_kg_m3_min"),
                 dMax = design.positive(row, "density_kg_m3_max");
    const double kMin = design.positive(row, "conductivity_W_mK_min"),
                 kMax = design.positive(row, "conductivity_W_mK_max");
    const double heat = design.positive(row, "specific_heat_J_kgK");
    if (dMin > dMax || kMin > kMax) design.fail(row, "a minimum above its maximum");
    // For example, a density of 1800 to 2000 kg/m3 is stored as 1900.
    const double density = (dMin + dMax) / 2, conductivity = (kMin + kMax) / 2;
    checkPlausible(design, row, density, conductivity, heat);
    const std::string source = design.text(row, "source");
    auto s = kDesignSources.find(source);
    if (s == kDesignSources.end()) design.fail(row, "unknown source '" + source + "'");
    // Equal bounds print once: 7800 and 7800 give "7800", while 1800 and 2000 give "1800-2000".
    auto range = [](double lo, double hi) {
      return lo == hi ? format(lo) : format(lo) + "-" + format(hi);
    };
    const std::string values = source + " (" + s->second + "): " + range(dMin, dMax) + " kg/m3, " +
                               range(kMin, kMax) + " W/(m K), " + format(heat) + " J/(kg K)";
    auto it = index.find(n);
    if (it == index.end()) {
      // The clash with a TEASER name is checked only at a name's first row, because later rows
      // merge into it.
      if (names.count(n)) design.fail(row, "the material " + n + " is a TEASER template too");
      index.emplace(n, order.size());
      // ranged is true when either range has different bounds; only the first row sets it.
      order.push_back({n, Design{density, conductivity, heat, dMin != dMax || kMin != kMax,
                                 "Design value (" + source + ": " + s->second + ")", values}});
    } else {
      order[it->second].second.comments += "; " + values;
    }
  }
  // Saving begins only after every design row has passed its checks, so a fault in a later row
  // leaves no design material saved. TEASER materials saved above remain.
  for (const auto& [n, d] : order) {
    const std::string comments =
        d.ranged ? d.comments + " (a range is stored as its middle)" : d.comments;
    saveMaterial(lib, rules, n, d.description, comments, d.density, d.conductivity, d.heat);
    ++report.designMaterials;
  }
}

void addCompositions(Library& lib, const std::string& path, Report& report) {
  const Table t(path);
  // The thickness column is chosen by the library's unit: thickness_in for inch libraries,
  // thickness_mm otherwise.
  const bool inches = lib.unit() == orvilib::kInch;
  const std::string thicknessColumn = inches ? "thickness_in" : "thickness_mm";
  const std::map<std::string, int> types = {
      {"wall", orvilib::kWall}, {"roof", orvilib::kRoof}, {"slab", orvilib::kSlab}};
  const std::map<std::string, orvilib::MaterialFunction> functions = {
      {"none", orvilib::kFunctionNone},   {"structure", orvilib::kStructure},
      {"substrate", orvilib::kSubstrate}, {"insulation", orvilib::kInsulation},
      {"finish1", orvilib::kFinish1},     {"finish2", orvilib::kFinish2},
      {"membrane", orvilib::kMembrane}};

  // A composition under construction, with its first row kept for the error reported when it has
  // no structure ply.
  struct Pending {
    ZrSmartPtr<orvilib::Composition> composition;
    const Row* first;
    bool hasStructure = false;
  };
  std::vector<Pending> pending;
  std::map<std::string, std::size_t> byName;
  for (const Row& row : t.rows()) {
    const std::string name = t.text(row, "composition");
    if (name.empty()) t.fail(row, "a ply of no composition");
    auto it = byName.find(name);
    if (it == byName.end()) {
      auto type = types.find(t.text(row, "type"));
      if (type == types.end())
        t.fail(row, "the type '" + t.text(row, "type") + "' is not wall, roof or slab");
      ZrSmartPtr<orvilib::Composition> c = orvilib::Composition::create(od(name));
      c->set_type(type->second);
      c->set_description(od(t.text(row, "description")));
      it = byName.emplace(name, pending.size()).first;
      // The stored pointer refers into t.rows(), which stays alive until the function returns.
      pending.push_back({c, &row});
    } else if (it->second + 1 != pending.size()) {
      t.fail(row, "the plies of " + name + " are not given one after another");
    }
    Pending& p = pending[it->second];
    const std::string material = t.text(row, "material");
    // Materials must already be in the library, so this step depends on materials having been
    // added first.
    ZrSmartPtr<orvilib::Material> m = lib.get<orvilib::Material>(orvilib::NameKey(od(material)));
    if (!m) t.fail(row, "no material '" + material + "' in the library");
    auto function = functions.find(t.text(row, "function"));
    if (function == functions.end())
      t.fail(row, "the function '" + t.text(row, "function") + "' is not known");
    const double thickness = t.positive(row, thicknessColumn);
    // Only the first structure ply counts. i is the ply count before the append, so for finish1,
    // insulation, structure it is 2. That index becomes the core's both ends and the structural
    // ply.
    if (function->second == orvilib::kStructure && !p.hasStructure) {
      const unsigned int i = static_cast<unsigned int>(p.composition->plies_size());
      p.composition->set_first_core_ply(i);
      p.composition->set_last_core_ply(i);
      p.composition->set_structural_ply(i);
      p.hasStructure = true;
    }
    p.composition->append_ply(orvilib::Ply(m, thickness, function->second));
  }
  // All rows are read before any save. Compositions are saved in first-appearance order, so one
  // without a structure ply fails after those before it were saved.
  for (const Pending& p : pending) {
    if (!p.hasStructure)
      t.fail(*p.first,
             "the composition " + p.composition->name().toUtf8() + " has no structure ply");
    lib.save(p.composition);
    ++report.compositions;
  }
}

}  // namespace reflibgen

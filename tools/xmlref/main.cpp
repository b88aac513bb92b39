// Writes the XML vocabulary of every library object class, generated from the field tables:
// docs/orvilib-xml-reference.md. Usage: orvi_xmlref OUT.md
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "orvilib/Field.h"
#include "orvilib/Object.h"
#include "orvilib/orvilib.h"

namespace {

using orvilib::ClassInfo;
using orvilib::Field;
using orvilib::FieldKind;

// Finds the shortest %g form that reads back as exactly v. 0.5 stops at precision 1, while 0.1 +
// 0.2 needs 17 digits. A NaN never compares equal, so it ends at 17. Forty bytes hold 17 digits
// with a sign, point and exponent.
std::string real(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, v);
    if (std::stod(buf) == v) break;
  }
  return buf;
}

// Wraps the text in double quotes inside a Markdown code span.
std::string quoted(const OdString& s) { return "`\"" + std::string(s.toUtf8()) + "\"`"; }

// The attributes that name an object of `cls` by its key, under `prefix`: the first text key
// field under the prefix itself, the others under prefix.field, references recursively.
void keyAttributes(const ClassInfo& cls, const std::string& prefix, std::vector<std::string>& out) {
  // Only the first text key gets the bare prefix; a non-text key before it does not use up that
  // place. Later text keys and other kinds get prefix.name. A key reference recurses with
  // prefix.name as the new prefix, so a key field "material" under prefix "ref" whose target has a
  // text key gives "ref.material".
  bool first = true;
  for (const Field* k : cls.keyFields()) {
    const bool text = k->kind == FieldKind::kText || k->kind == FieldKind::kOptText;
    if (text && first) {
      out.push_back(prefix);
      first = false;
    } else if (k->kind == FieldKind::kRef) {
      keyAttributes(ClassInfo::get(k->target), prefix + "." + k->name, out);
    } else {
      out.push_back(prefix + "." + k->name);
    }
  }
  // An object of a subclass of the referenced class is named with its class.
  if (cls.concreteClasses().size() > 1 || cls.isAbstract()) out.push_back(prefix + ".class");
}

// "a Material", "an InformationAsset".
std::string withArticle(const char* name) {
  // Checks only uppercase vowels: "Material" gives "a Material", "InformationAsset" gives "an
  // InformationAsset".
  return std::string(std::string("AEIOU").find(name[0]) == std::string::npos ? "a " : "an ") + name;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string s;
  // Each part goes in backquotes, and the parts are joined with commas.
  for (const std::string& p : parts) s += (s.empty() ? "" : ", ") + ("`" + p + "`");
  return s;
}

// One line of a class's Markdown table.
struct Row {
  std::string attribute, type, unit, defaultValue, role;
};

// Defaults are read from a freshly created object, so they are what a new object holds. Optional
// kinds show "none" and list kinds show "empty" without reading the object. A pattern or property
// type becomes several rows with dotted attribute names.
void rowsOf(const Field& f, orvilib::Object& fresh, std::vector<Row>& rows) {
  const std::string n = f.name;
  const std::string unit = f.isLength() ? "library unit (mm or in)" : "";
  const std::string role = f.isKey() ? "key" : "";
  switch (f.kind) {
    case FieldKind::kText:
      rows.push_back({n, "text", unit, quoted(orvilib::fieldValue<OdString>(fresh, f)), role});
      return;
    case FieldKind::kOptText: rows.push_back({n, "text, optional", unit, "none", role}); return;
    case FieldKind::kInt:
      rows.push_back(
          {n, "integer", unit, std::to_string(orvilib::fieldValue<int>(fresh, f)), role});
      return;
    case FieldKind::kOptInt: rows.push_back({n, "integer, optional", unit, "none", role}); return;
    case FieldKind::kUInt:
      rows.push_back({n, "unsigned integer", unit,
                      std::to_string(orvilib::fieldValue<unsigned int>(fresh, f)), role});
      return;
    case FieldKind::kOptUInt:
      rows.push_back({n, "unsigned integer, optional", unit, "none", role});
      return;
    case FieldKind::kBool:
      rows.push_back(
          {n, "boolean", unit, orvilib::fieldValue<bool>(fresh, f) ? "true" : "false", role});
      return;
    case FieldKind::kOptBool: rows.push_back({n, "boolean, optional", unit, "none", role}); return;
    case FieldKind::kDouble:
      rows.push_back({n, "real", unit, real(orvilib::fieldValue<double>(fresh, f)), role});
      return;
    case FieldKind::kOptDouble: rows.push_back({n, "real, optional", unit, "none", role}); return;
    case FieldKind::kDoubleList:
      rows.push_back({n, "reals separated by blanks", unit, "empty", role});
      return;
    case FieldKind::kPattern: {
      const orvilib::Pattern& p = orvilib::fieldValue<orvilib::Pattern>(fresh, f);
      rows.push_back({n + ".type", "integer (-1 none, 0 user defined, 1 predefined, 2 custom)", "",
                      std::to_string(p.type), role});
      rows.push_back({n + ".name", "text", "", quoted(p.name), role});
      rows.push_back({n + ".scale", "real", "", real(p.scale), role});
      rows.push_back({n + ".angle", "real", "radians", real(p.angle), role});
      rows.push_back({n + ".cross", "boolean", "", p.cross ? "true" : "false", role});
      return;
    }
    case FieldKind::kPropertyType: {
      const orvilib::PropertyType& t = orvilib::fieldValue<orvilib::PropertyType>(fresh, f);
      rows.push_back({n + ".structure", "integer (1 single, 2 array, 3 map)", "",
                      std::to_string(t.structure), role});
      rows.push_back({n + ".element", "integer (0 bool ... 18 nested property)", "",
                      std::to_string(t.element), role});
      rows.push_back({n + ".value_element", "integer", "", std::to_string(t.valueElement), role});
      return;
    }
    case FieldKind::kRef: {
      const ClassInfo& target = ClassInfo::get(f.target);
      std::vector<std::string> attrs;
      keyAttributes(target, n, attrs);
      // The attribute cell is already a backquoted list, which cell() leaves as it is.
      rows.push_back({joined(attrs), "reference", "", "none",
                      std::string(f.isKey() ? "key; " : "") + "names " +
                          withArticle(target.name()) + " by its key" +
                          (f.isRequired() ? " (required)" : "")});
      return;
    }
    case FieldKind::kRefList: {
      const ClassInfo& target = ClassInfo::get(f.target);
      std::vector<std::string> attrs;
      keyAttributes(target, "ref", attrs);
      rows.push_back(
          {"`<" + n + ">` elements", "list, in order", "", "empty",
           "each names " + withArticle(target.name()) + " by its key: " + joined(attrs)});
      return;
    }
    case FieldKind::kPlies:
      rows.push_back({"`<" + n + ">` elements",
                      "list, in order: `material` (a Material by its key), `thickness` (real), "
                      "`function` (integer)",
                      "thickness: library unit (mm or in)", "empty", ""});
      return;
    case FieldKind::kCustomValues:
      rows.push_back({"`<" + n + ">` elements",
                      "map: `property`, `property.object_type` (a CustomProperty by its key), "
                      "`value` (text)",
                      "", "empty", ""});
      return;
  }
}

// An empty text, or one that already starts with a backquote, is passed through; anything else is
// wrapped in backquotes.
std::string cell(const std::string& attribute) {
  return attribute.empty() || attribute[0] == '`' ? attribute : "`" + attribute + "`";
}

}  // namespace

// Builds the whole document in memory and writes it at the end. A wrong argument count exits with
// 2, a failed write with 1.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orvi_xmlref OUT.md\n");
    return 2;
  }
  std::ostringstream md;
  md << "# orvilib: XML reference, class by class\n\n"
        "Generated from the field tables by `tools/xmlref` (`cmake --build BUILD --target xml-reference`);\n"
        "a test fails when this file is out of date. The rules that every class follows (references by\n"
        "key, optional values, collections, export order) are in [orvilib-xml.md](orvilib-xml.md).\n"
        "Defaults are those of a new object; an attribute left out takes its default.\n";
  for (const ClassInfo* cls : ClassInfo::all()) {
    // Abstract classes get no section of their own: they cannot be created to read defaults, and
    // their fields appear in the sections of their subclasses.
    if (cls->isAbstract()) continue;
    // The object lives only while its rows are built, and is released before the section is
    // written.
    orvilib::Object* fresh = cls->create();
    std::vector<Row> rows;
    for (const Field* f : cls->allFields()) rowsOf(*f, *fresh, rows);
    fresh->release();
    md << "\n## `<" << cls->name() << ">`\n\n";
    if (cls->parent()) {
      std::string chain;
      // Every class in the chain except cls itself is listed as an ancestor.
      for (const ClassInfo* c : cls->chain())
        if (c != cls) chain += (chain.empty() ? "" : ", ") + std::string(c->name());
      md << "Inherits the fields of " << chain << ".\n\n";
    }
    md << "| Attribute | Type | Unit | Default | Key or reference |\n|---|---|---|---|---|\n";
    for (const Row& r : rows)
      md << "| " << cell(r.attribute) << " | " << r.type << " | " << r.unit << " | "
         << r.defaultValue << " | " << r.role << " |\n";
  }
  // Binary mode writes the "\n" line ends unchanged, so the file is the same on every platform.
  std::ofstream out(argv[1], std::ios::binary);
  out << md.str();
  out.close();
  // Checked after close, so a failure while flushing is also reported.
  if (!out) {
    std::fprintf(stderr, "orvi_xmlref: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}

#pragma once

// The reference library generator: the steps that fill a library from the published tables
// under data/ (the README's "Reference libraries"). Each step reads its input whole and raises
// InputError (Csv.h) naming the file and line of the first fault; what it stores goes
// through the domain library's own objects and Library::save.

#include <map>
#include <memory>
#include <string>

#include "orvilib/Library.h"

namespace reflibgen {

// What went into a library, for the report on standard output: profiles per profile name,
// materials per source, skipped rows.
struct Report {
  std::map<std::string, int> profiles;
  int materials = 0;
  int designMaterials = 0;
  int skippedMaterials = 0;
  int compositions = 0;
};

// The initial content of a new library (support/Support/orvilib.xml): locale, region and
// the material types, imported as the module imports it into every new library.
void addInitialContent(orvilib::Library& lib, const std::string& xmlPath);

// The measures and units of support/Support/orvilib_units.xml, and the default units (length,
// area, volume, mass) that a new drawing's library of the same unit system gets.
void addUnits(orvilib::Library& lib, const std::string& xmlPath);

// EN sections (data/en-sections/derived) in millimetres.
void addEnSections(orvilib::Library& lib, const std::string& dataDir, Report& report);

// AISC shapes (data/aisc-shapes) in inches, named by data/aisc-shapes/derived/aisc_labels.csv.
void addAiscShapes(orvilib::Library& lib, const std::string& dataDir, Report& report);

// Building materials with their physical assets (data/materials), each under the material
// type that the first matching rule of `typeRules` names.
void addMaterials(orvilib::Library& lib, const std::string& dataDir, const std::string& typeRules,
                  Report& report);

// The typical compositions of `compositions`, plies in the library's unit.
void addCompositions(orvilib::Library& lib, const std::string& compositions, Report& report);

}  // namespace reflibgen

// reflibgen: writes a reference library (Support/metric.orvilib or Support/imperial.orvilib)
// from the published tables under data/. The build runs it (tools/reflibgen/CMakeLists.txt).
//
//   reflibgen --system metric|imperial --data DIR --initial-content orvilib.xml
//             --units orvilib_units.xml
//             --type-rules material_types.csv --compositions compositions.csv --out FILE
//
// The library is written beside FILE under another name and renamed over FILE only when it
// is complete: a failed run leaves FILE as it was. Bad input is reported as FILE:LINE: cause
// on standard error, with exit status 1; a usage mistake gives exit status 2.

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <string>

#include "Csv.h"
#include "Generator.h"
#include "orvilib/Exception.h"
#include "orvilib/LibraryManager.h"

namespace fs = std::filesystem;

namespace {

int usage(const std::string& why) {
  std::fprintf(stderr,
               "reflibgen: %s\n"
               "usage: reflibgen --system metric|imperial --data DIR --initial-content FILE\n"
               "                 --units FILE --type-rules FILE --compositions FILE --out FILE\n",
               why.c_str());
  return 2;
}

// Removes the scratch library (and its journal) unless it was renamed into place.
struct Scratch {
  std::string path;
  ~Scratch() {
    if (path.empty()) return;
    orvilib::LibraryManager::instance().removeAndCloseSqliteDb(path);
    std::error_code ec;
    fs::remove(path, ec);
    fs::remove(path + "-journal", ec);
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      usage("writes a reference library from the published tables");
      return 0;
    }
    if (a.compare(0, 2, "--") != 0 || i + 1 >= argc)
      return usage("unexpected argument '" + a + "'");
    if (!args.emplace(a.substr(2), argv[++i]).second) return usage(a + " is given twice");
  }
  for (const char* required :
       {"system", "data", "initial-content", "units", "type-rules", "compositions", "out"})
    if (!args.count(required)) return usage(std::string("--") + required + " is missing");
  for (const auto& a : args)
    if (a.first != "system" && a.first != "data" && a.first != "initial-content" &&
        a.first != "units" && a.first != "type-rules" && a.first != "compositions" &&
        a.first != "out")
      return usage("unknown option --" + a.first);
  const std::string system = args["system"];
  if (system != "metric" && system != "imperial") return usage("--system is metric or imperial");
  const bool metric = system == "metric";

  const fs::path out = fs::absolute(args["out"]);
  Scratch scratch;
  scratch.path =
      (out.parent_path() / ("." + out.filename().string() + ".tmp-" + std::to_string(::getpid())))
          .string();
  try {
    std::error_code ec;
    fs::create_directories(out.parent_path(), ec);
    fs::remove(scratch.path, ec);
    reflibgen::Report report;
    {
      std::shared_ptr<orvilib::Library> lib = orvilib::LibraryManager::instance().create(
          scratch.path, metric ? orvilib::kMillimeter : orvilib::kInch,
          metric ? L"Metric reference library" : L"Imperial reference library");
      if (!lib) throw orvilib::Exception("cannot create " + scratch.path);
      orvilib::Library::Transaction transaction(*lib);
      reflibgen::addInitialContent(*lib, args["initial-content"]);
      reflibgen::addUnits(*lib, args["units"]);
      if (metric)
        reflibgen::addEnSections(*lib, args["data"], report);
      else
        reflibgen::addAiscShapes(*lib, args["data"], report);
      reflibgen::addMaterials(*lib, args["data"], args["type-rules"], report);
      reflibgen::addCompositions(*lib, args["compositions"], report);
      transaction.commit();
    }
    orvilib::LibraryManager::instance().removeAndCloseSqliteDb(scratch.path);
    fs::rename(scratch.path, out);
    scratch.path.clear();

    std::string profiles;
    int total = 0;
    for (const auto& [name, n] : report.profiles) {
      profiles += (profiles.empty() ? "" : ", ") + name + " " + std::to_string(n);
      total += n;
    }
    std::printf(
        "reflibgen: %s: %d profiles (%s), %d materials (%d TEASER templates, %d design values; "
        "%d flagged templates left out), %d compositions\n",
        out.string().c_str(), total, profiles.c_str(), report.materials + report.designMaterials,
        report.materials, report.designMaterials, report.skippedMaterials, report.compositions);
    return 0;
  } catch (const reflibgen::InputError& e) {
    std::fprintf(stderr, "reflibgen: %s\n", e.what());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "reflibgen: %s: %s\n", out.string().c_str(), e.what());
  }
  return 1;
}

// orvidb: the command-line host of the module. It loads orvilib_db.tx the way a CAD
// application does, opens drawing files and runs one verb on them.
#include <cstdio>
#include <exception>
#include <string>

#include "Host.h"
#include "Verbs.h"
#include "od/OdError.h"
#include "orvilib/Exception.h"

int main(int argc, char** argv) {
  CLI::App app{
      "orvidb: binds drawings to BIM domain libraries (materials, compositions,\n"
      "profiles, units, property sets) and inspects them.",
      "orvidb"};
  app.set_version_flag("--version", "orvidb " ORVIDB_VERSION);
  app.require_subcommand(1);
  orvidb::HostOptions options;
  app.add_option(
      "--support", options.support,
      "Roamable root folder: its Support/ holds the support files, locale/ the catalogues "
      "(default: support/ beside orvidb's bin/)");
  app.add_option("--lang", options.language, "Language of the module's texts (e.g. de)");
  app.add_option("--wait", options.wait,
                 "Seconds to wait for a drawing or shared library file that another process is "
                 "using before giving up (default 5)")
      ->check(CLI::Range(0.0, 3600.0));
  orvidb::Host host(options);
  orvidb::addNewVerb(app, host);
  orvidb::addInfoVerb(app, host);
  orvidb::addExtractVerb(app, host);
  orvidb::addTagsVerb(app, host);
  orvidb::addListVerb(app, host);
  orvidb::addCopyVerb(app, host);
  orvidb::addLinkVerb(app, host);
  orvidb::addImportVerb(app, host);
  orvidb::addExportVerb(app, host);
  orvidb::addEntityVerbs(app, host);
  orvidb::addPropsVerbs(app, host);
  orvidb::addPaletteVerbs(app, host);
  orvidb::addProfileVerb(app, host);
  orvidb::addHatchVerb(app, host);
  // An unknown verb would otherwise only be reported as a missing subcommand.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--support" || arg == "--lang" || arg == "--wait") {
      ++i;  // its value
      continue;
    }
    if (arg.empty() || arg[0] == '-') continue;
    bool known = false;
    for (const CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; }))
      known = known || sub->get_name() == arg;
    if (!known) {
      std::fprintf(stderr, "orvidb: unknown verb '%s' (orvidb --help lists the verbs)\n",
                   arg.c_str());
      return 2;
    }
    break;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // The parser prints help (status 0) or what is wrong; anything wrong is a usage error,
    // whatever number the parser gives it.
    return app.exit(e) == 0 ? 0 : 2;
  } catch (const orvidb::UsageError& e) {
    std::fprintf(stderr, "orvidb: %s\n", e.what());
    return 2;
  } catch (const orvidb::VerbError& e) {
    std::fprintf(stderr, "orvidb: %s\n", e.what());
    return 1;
  } catch (const OdError& e) {
    std::fprintf(stderr, "orvidb: %s\n", e.what());
    return 1;
  } catch (const orvilib::Exception& e) {
    std::fprintf(stderr, "orvidb: library error: %s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvidb: unexpected error: %s\n", e.what());
    return 1;
  }
  return 0;
}

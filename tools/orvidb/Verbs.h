#pragma once
// The verbs of orvidb, one file each (NAMEVerb.cpp), as main() registers them, in the order
// --help lists them. Each registers its subcommand on the application; a verb reports
// failures by throwing (OdError from the platform, orvilib::Exception from the domain
// library, VerbError for the user's mistakes) and prints its results to standard output. A
// verb opens and commits a drawing through Drawing.h, and saves it only after the change
// succeeded.
#include <CLI/CLI.hpp>

#include "Drawing.h"
#include "VerbError.h"

namespace orvidb {

class Host;

void addNewVerb(CLI::App& app, Host& host);
void addInfoVerb(CLI::App& app, Host& host);
void addExtractVerb(CLI::App& app, Host& host);
void addTagsVerb(CLI::App& app, Host& host);
void addListVerb(CLI::App& app, Host& host);
void addCopyVerb(CLI::App& app, Host& host);
void addLinkVerb(CLI::App& app, Host& host);
void addImportVerb(CLI::App& app, Host& host);
void addExportVerb(CLI::App& app, Host& host);
// entity add, entity list (EntityVerbs.cpp).
void addEntityVerbs(CLI::App& app, Host& host);
// props (PropsVerb.cpp).
void addPropsVerbs(CLI::App& app, Host& host);
// palette (PaletteVerb.cpp).
void addPaletteVerbs(CLI::App& app, Host& host);
void addProfileVerb(CLI::App& app, Host& host);
void addHatchVerb(CLI::App& app, Host& host);

}  // namespace orvidb

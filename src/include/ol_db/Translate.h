#pragma once
// Translated text. Every user-visible text of the module goes through tr(), written with the
// English source text as a literal so that xgettext (keyword "tr") extracts it into
// support/locale/orvilib_db.pot.
#include "od/OdString.h"
#include "ol_db/Export.h"

namespace ol_db {

// The translation of `english` in the host's wxWidgets catalogues (looked up by source text,
// empty domain and context), or `english` itself when no catalogue is installed or none
// translates it. A null `english` gives the empty string. Thread-safe as far as the host's
// catalogues are (they are set up before use and not changed while texts are looked up).
OL_DB_API OdString tr(const wchar_t* english);

}  // namespace ol_db

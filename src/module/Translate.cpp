/*
 * Translates English interface text through the catalogues wxWidgets has loaded; a null text gives
 * empty text.
 */
#include "ol_db/Translate.h"

#include <wx/string.h>
#include <wx/translation.h>

namespace ol_db {

OdString tr(const wchar_t* english) {
  if (!english) return OdString();
  const wxString source(english);
  if (const wxTranslations* catalogues = wxTranslations::Get()) {
    if (const wxString* text = catalogues->GetTranslatedString(source, wxString(), wxString()))
      return OdString(text->wc_str());
  }
  // Without a loaded catalogue or a translation, the source's untranslated form is returned.
  return OdString(wxTranslations::GetUntranslatedString(source).wc_str());
}

}  // namespace ol_db

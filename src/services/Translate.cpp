/*
 * tr looks an English source text up in the catalogues wxTranslations has installed and falls back
 * to wxWidgets' untranslated form when there are none or no entry matches; a null text gives an
 * empty string. substitute then walks the translated text once, copying characters and replacing
 * each recognised directive with its argument.
 */
#include "ol_db/Translate.h"

#include "services/Substitute.h"

#include <wx/string.h>
#include <wx/translation.h>

#include <string>
#include <vector>

namespace ol_db {

OdString tr(const wchar_t* english) {
  if (!english) return OdString();
  const wxString source(english);
  if (const wxTranslations* catalogues = wxTranslations::Get()) {
    if (const wxString* text = catalogues->GetTranslatedString(source, wxString(), wxString()))
      return OdString(text->wc_str());
  }
  return OdString(wxTranslations::GetUntranslatedString(source).wc_str());
}

OdString substitute(const OdString& text, std::initializer_list<OdString> args) {
  const std::vector<OdString> values(args);
  const wchar_t* s = text.c_str();
  const std::size_t n = static_cast<std::size_t>(text.getLength());
  std::wstring out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (s[i] != L'%') {
      out += s[i];
      continue;
    }
    if (i + 1 < n && s[i + 1] == L'%') {
      out += L'%';
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    std::size_t position = 0;
    // Digits stop being read once position reaches 1000, so a long run cannot overflow. The next
    // character is then a digit, not '$', so the directive counts as unnumbered and its '%' is
    // kept: "%99999999999$ls" comes out unchanged.
    while (j < n && s[j] >= L'0' && s[j] <= L'9' && position < 1000)
      position = position * 10 + (s[j++] - L'0');
    // A number counts only with at least one digit and a following '$'. Otherwise scanning
    // restarts right after '%', so "%5d" reads as 'd'-less text.
    const bool numbered = j > i + 1 && j < n && s[j] == L'$';
    if (numbered)
      ++j;
    else
      j = i + 1;
    std::size_t length = 0;
    if (j < n && (s[j] == L'u' || s[j] == L'd' || s[j] == L's'))
      length = 1;
    else if (j + 1 < n && s[j] == L'l' && s[j + 1] == L's')
      length = 2;
    if (length == 0) {
      out += L'%';
      continue;
    }
    const std::size_t index = numbered ? position - 1 : next++;  // position 0 wraps: no argument
    if (index < values.size()) out.append(values[index].c_str(), values[index].getLength());
    // Steps over the directive, allowing for the loop's ++i: for "%2$ls" at i = 0, j ends at 3,
    // length is 2, so i becomes 4.
    i = j + length - 1;
  }
  return OdString(out);
}

}  // namespace ol_db

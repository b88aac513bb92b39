#pragma once
// Installs a catalogue of orvilib_db for one test, as a host does: the build tree's catalogue
// of a language, or one made in memory from (source text, translation) pairs. wxWidgets'
// catalogue lookup needs its console application object, which this holds too.
#include <wx/arrstr.h>
#include <wx/init.h>
#include <wx/translation.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class Catalogue {
 public:
  // The build tree's catalogue of `language` ("de").
  explicit Catalogue(const char* language) {
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(ORVI_SUPPORT_ROOT "/locale");
    install(new wxTranslations, language);
  }
  // A catalogue of the language "xx" that translates exactly `texts` (UTF-8).
  explicit Catalogue(const std::map<std::string, std::string>& texts) {
    auto* translations = new wxTranslations;
    translations->SetLoader(new MemoryLoader(moFile(texts)));
    install(translations, "xx");
  }
  ~Catalogue() { wxTranslations::Set(nullptr); }
  Catalogue(const Catalogue&) = delete;
  Catalogue& operator=(const Catalogue&) = delete;

  bool loaded() const { return m_loaded; }

 private:
  void install(wxTranslations* translations, const char* language) {
    translations->SetLanguage(language);
    m_loaded = translations->AddCatalog("orvilib_db");
    wxTranslations::Set(translations);
  }

  class MemoryLoader : public wxTranslationsLoader {
   public:
    explicit MemoryLoader(std::string mo) : m_mo(std::move(mo)) {}
    wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString& lang) override {
      if (lang != "xx") return nullptr;
      return wxMsgCatalog::CreateFromData(
          wxScopedCharBuffer::CreateNonOwned(m_mo.data(), m_mo.size()), domain);
    }
    wxArrayString GetAvailableTranslations(const wxString&) const override {
      wxArrayString languages;
      languages.Add("xx");
      return languages;
    }

   private:
    std::string m_mo;
  };

  // The bytes of a gettext .mo file (little-endian, no hash table) with a UTF-8 header.
  static std::string moFile(std::map<std::string, std::string> texts) {
    texts[""] = "Content-Type: text/plain; charset=UTF-8\n";
    const std::uint32_t n = static_cast<std::uint32_t>(texts.size());
    std::string out, strings;
    auto u32 = [&out](std::uint32_t v) {
      for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    const std::uint32_t tables = 28, data = tables + 16 * n;
    u32(0x950412de), u32(0), u32(n), u32(tables), u32(tables + 8 * n), u32(0), u32(data);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> originals, translations;
    for (const auto& [source, text] : texts) {
      originals.emplace_back(static_cast<std::uint32_t>(source.size()),
                             data + static_cast<std::uint32_t>(strings.size()));
      strings += source + '\0';
    }
    for (const auto& [source, text] : texts) {
      translations.emplace_back(static_cast<std::uint32_t>(text.size()),
                                data + static_cast<std::uint32_t>(strings.size()));
      strings += text + '\0';
    }
    for (const auto& e : originals) u32(e.first), u32(e.second);
    for (const auto& e : translations) u32(e.first), u32(e.second);
    return out + strings;
  }

  wxInitializer m_wx;
  bool m_loaded = false;
};

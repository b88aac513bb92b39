// Translated texts come from the host's wxWidgets catalogues, with the English fallback.
#include <gtest/gtest.h>

#include <wx/init.h>
#include <wx/translation.h>

#include "ol_db/Translate.h"

namespace {

// Installs the build tree's catalogue of orvilib_db in `language` for one test, as a host
// does (wxWidgets' catalogue lookup needs its console application object).
class Catalogue {
 public:
  explicit Catalogue(const char* language) {
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(ORVI_SUPPORT_ROOT "/locale");
    auto* translations = new wxTranslations;
    translations->SetLanguage(language);
    m_loaded = translations->AddCatalog("orvilib_db");
    wxTranslations::Set(translations);
  }
  ~Catalogue() { wxTranslations::Set(nullptr); }
  bool loaded() const { return m_loaded; }

 private:
  wxInitializer m_wx;
  bool m_loaded = false;
};

TEST(TranslateTest, WithoutCatalogueTheEnglishTextComesBack) {
  ASSERT_EQ(wxTranslations::Get(), nullptr);
  EXPECT_EQ(ol_db::tr(L"Concrete"), OdString(L"Concrete"));
  EXPECT_EQ(ol_db::tr(L"no such text"), OdString(L"no such text"));
  EXPECT_EQ(ol_db::tr(nullptr), OdString());
}

TEST(TranslateTest, GermanCatalogueTranslatesByEnglishSourceText) {
  Catalogue german("de");
  ASSERT_TRUE(german.loaded());
  EXPECT_EQ(ol_db::tr(L"Concrete"), OdString(L"Beton"));
  EXPECT_EQ(ol_db::tr(L"User"), OdString(L"Benutzer"));
  EXPECT_EQ(ol_db::tr(L"Earth"), OdString(L"Erde"));
  // Not in the catalogue: the source text.
  EXPECT_EQ(ol_db::tr(L"no such text"), OdString(L"no such text"));
}

}  // namespace

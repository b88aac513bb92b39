// Keys whose parts hold '|': list prints them escaped ("\|"), and what list prints is what
// copy takes.
#include <nlohmann/json.hpp>

#include "OrvidbFixture.h"

namespace {

TEST_F(OrvidbTest, KeysWithBarsAreEscapedAndWhatListPrintsCopies) {
  const std::string catalogue = path("catalogue.odb"), d = path("d.odb");
  // Bars inside a namespace and a set name, and a namespace name that ends in a backslash.
  std::ofstream(path("sets.xml")) << R"(<library>
  <PropertyNamespace name="Fire|Safety"/>
  <PropertyNamespace name="C:\temp\"/>
  <EntityType name="Wall"/>
  <PropertySet name="Doors|Walls" namespace="Fire|Safety"><entity_types ref="Wall"/></PropertySet>
  <PropertySet name="Plain" namespace="C:\temp\"><entity_types ref="Wall"/></PropertySet>
</library>
)";
  ASSERT_EQ(orvidb("new " + catalogue).status, 0);
  ASSERT_EQ(orvidb("import " + catalogue + " " + path("sets.xml")).status, 0);
  ASSERT_EQ(orvidb("extract " + catalogue + " " + path("catalogue.orvilib")).status, 0);
  ASSERT_EQ(orvidb("new " + d).status, 0);
  // Linked as the secondary, so the sets are listed with --secondary and copied into the primary.
  ASSERT_EQ(orvidb("link " + d + " --secondary " + path("catalogue.orvilib")).status, 0);

  const Result listed = orvidb("list " + d + " sets --secondary --json");
  ASSERT_EQ(listed.status, 0) << listed.err;
  const auto doc = nlohmann::json::parse(listed.out);
  std::vector<std::string> keys;
  for (const auto& o : doc["objects"]) keys.push_back(o["key"]);
  EXPECT_EQ(keys, (std::vector<std::string>{"Fire\\|Safety|Doors\\|Walls", "C:\\temp\\\\|Plain"}));
  for (const std::string& key : keys) {
    SCOPED_TRACE(key);
    // Single quotes keep the shell from changing the backslashes, so copy gets exactly what list
    // printed.
    const Result copied = orvidb("copy " + d + " sets '" + key + "'");
    EXPECT_EQ(copied.status, 0) << copied.err;
  }
  const Result primary = orvidb("list " + d + " sets");
  EXPECT_NE(primary.out.find("Fire\\|Safety|Doors\\|Walls"), std::string::npos) << primary.out;
  // Unescaped, the same text names another set: none.
  EXPECT_EQ(orvidb("copy " + d + " sets 'Fire|Safety|Doors|Walls'").status, 1);
}

}  // namespace

# Tests of the module orvilib_db.tx: the module frame (loading through the SDK's dynamic
# linker, singletons, translations), the drawing record, and the per-drawing library layer.
if(TARGET orvilib_db)
  find_package(wxWidgets REQUIRED COMPONENTS base)
  orvi_test_suite(NAME tests_module DIR ${CMAKE_CURRENT_SOURCE_DIR}/module
                  DEPS orvilib_db SQLite::SQLite3 ${wxWidgets_LIBRARIES} ${CMAKE_DL_LIBS})
  orvi_test_suite(NAME tests_dbobject DIR ${CMAKE_CURRENT_SOURCE_DIR}/dbobject
                  DEPS orvilib_db SQLite::SQLite3 ${wxWidgets_LIBRARIES})
  orvi_test_suite(NAME tests_doclibs DIR ${CMAKE_CURRENT_SOURCE_DIR}/doclibs
                  DEPS orvilib_db ${wxWidgets_LIBRARIES})
  orvi_test_suite(NAME tests_domain DIR ${CMAKE_CURRENT_SOURCE_DIR}/domain
                  DEPS orvilib_db ${wxWidgets_LIBRARIES})
  foreach(_t tests_module tests_dbobject tests_doclibs tests_domain)
    if(TARGET ${_t})
      # The German catalogue and the support files in the build tree.
      add_dependencies(${_t} orvilib_db_support)
      target_include_directories(${_t} SYSTEM PRIVATE ${wxWidgets_INCLUDE_DIRS})
      target_compile_definitions(${_t} PRIVATE ${wxWidgets_DEFINITIONS}
                                 ORVI_SUPPORT_ROOT="${ORVI_SUPPORT_ROOT}")
    endif()
  endforeach()
endif()

# Every text marked with ol_db::tr in src/ has a German translation (support/locale/de.po).
find_program(XGETTEXT_EXECUTABLE xgettext)
find_program(MSGCMP_EXECUTABLE msgcmp)
if(TARGET orvilib_db AND XGETTEXT_EXECUTABLE AND MSGCMP_EXECUTABLE)
  file(GLOB_RECURSE _ol_db_texts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.h)
  set(_pot ${CMAKE_CURRENT_BINARY_DIR}/orvilib_db-current.pot)
  add_test(NAME catalogue.de_translates_every_text
           COMMAND sh -c "x=$0 pot=$1 cmp=$2 po=$3; shift 3; \"$x\" --language=C++ --from-code=UTF-8 --keyword=tr -o \"$pot\" \"$@\" && \"$cmp\" \"$po\" \"$pot\""
                   ${XGETTEXT_EXECUTABLE} ${_pot} ${MSGCMP_EXECUTABLE} ${CMAKE_SOURCE_DIR}/support/locale/de.po
                   ${_ol_db_texts})
endif()

# orvidb's own tests read the library files it writes, and its JSON.
if(TARGET tests_orvidb)
  find_package(nlohmann_json 3 REQUIRED)
  target_link_libraries(tests_orvidb PRIVATE SQLite::SQLite3 nlohmann_json::nlohmann_json)
endif()

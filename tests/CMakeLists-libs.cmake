# Tests of the library facade (keys, name order, the library wrapper and its type-spec cache,
# the abstract interfaces, XML exchange), of the dynamic properties, and of the events (the
# library reactor and the removal questions across drawings). The document library sets and typed access are tested in doclibs/ (CMakeLists-module.cmake).
if(TARGET orvilib_db)
  orvi_test_suite(NAME tests_library DIR ${CMAKE_CURRENT_SOURCE_DIR}/library
                  DEPS orvilib_db ${CMAKE_DL_LIBS})
  orvi_test_suite(NAME tests_events DIR ${CMAKE_CURRENT_SOURCE_DIR}/events
                  DEPS orvilib_db ${CMAKE_DL_LIBS})
  orvi_test_suite(NAME tests_dynprops DIR ${CMAKE_CURRENT_SOURCE_DIR}/dynprops
                  DEPS orvilib_db ${CMAKE_DL_LIBS})
  orvi_test_suite(NAME tests_propsources DIR ${CMAKE_CURRENT_SOURCE_DIR}/propsources
                  DEPS orvilib_db)
endif()

# The module exports getValue and setValue of DynamicProperty for each of the 95 value types.
if(TARGET orvilib_db AND CMAKE_NM)
  add_test(NAME module.exports_dynamic_property_values_of_every_type
           COMMAND sh -c "g=$(\"$0\" -DC --defined-only \"$1\" | grep -c 'ol_db::DynamicProperty::getValue<'); s=$(\"$0\" -DC --defined-only \"$1\" | grep -c 'ol_db::DynamicProperty::setValue<'); echo \"getValue $g, setValue $s\"; test \"$g\" -eq 95 && test \"$s\" -eq 95"
                   ${CMAKE_NM} $<TARGET_FILE:orvilib_db>)
endif()

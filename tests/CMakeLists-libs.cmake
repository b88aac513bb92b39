# Tests of the library facade (keys, name order, the library wrapper and its type-spec cache)
# and of the events (the library reactor and the removal questions across drawings). The
# document library sets and typed access are tested in doclibs/ (CMakeLists-module.cmake).
if(TARGET orvilib_db)
  orvi_test_suite(NAME tests_library DIR ${CMAKE_CURRENT_SOURCE_DIR}/library
                  DEPS orvilib_db ${CMAKE_DL_LIBS})
  orvi_test_suite(NAME tests_events DIR ${CMAKE_CURRENT_SOURCE_DIR}/events
                  DEPS orvilib_db ${CMAKE_DL_LIBS})
endif()

# orvi_platform_library(NAME <target> DEPS <targets...> PRIVATE_DEPS <targets...>)
# A platform layer: one shared library from src/*.cpp with public headers in include/.
function(orvi_platform_library)
  cmake_parse_arguments(A "" "NAME" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.c)
  add_library(${A_NAME} SHARED ${_srcs})
  add_library(orvilib_db::${A_NAME} ALIAS ${A_NAME})
  target_include_directories(${A_NAME}
    PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:include>
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  # Installed with its public headers (cmake/Install.cmake).
  install(TARGETS ${A_NAME} EXPORT orvilib_dbTargets LIBRARY DESTINATION lib COMPONENT runtime)
  install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/include/ DESTINATION include COMPONENT development)
  target_link_libraries(${A_NAME} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS} orvi_build_flags)
endfunction()

# orvi_test_suite(NAME <exe> DIR <folder> DEPS <targets...>)
# One GoogleTest executable per tests/ folder, discovered by CTest.
function(orvi_test_suite)
  cmake_parse_arguments(A "" "NAME;DIR" "DEPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp)
  add_executable(${A_NAME} ${_srcs})
  target_include_directories(${A_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${A_DIR})
  target_link_libraries(${A_NAME} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main Threads::Threads
                        orvi_build_flags)
  target_compile_definitions(${A_NAME} PRIVATE
    ORVI_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ORVI_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${A_NAME} DISCOVERY_TIMEOUT 120 PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1")
endfunction()

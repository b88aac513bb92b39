# cmake --install: the module orvilib_db.tx and the platform libraries in lib/ (they find each
# other through $ORIGIN), their public headers in include/, orvidb in bin/, the roamable root in
# support/, and a CMake package: find_package(orvilib_db) gives the imported targets
# orvilib_db::orvilib_db, ::orvilib, ::tdx, ::oa, ::zrutils and ::odsdk.
# make package (CPack) makes a Debian package of the same.
include(CMakePackageConfigHelpers)

install(EXPORT orvilib_dbTargets NAMESPACE orvilib_db:: DESTINATION lib/cmake/orvilib_db COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/orvilib_dbConfig.cmake.in
  ${PROJECT_BINARY_DIR}/orvilib_dbConfig.cmake INSTALL_DESTINATION lib/cmake/orvilib_db)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/orvilib_dbConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/orvilib_dbConfig.cmake ${PROJECT_BINARY_DIR}/orvilib_dbConfigVersion.cmake
  DESTINATION lib/cmake/orvilib_db COMPONENT development)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvilib-db)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "orvilib_db developers <orvilib-db@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "CAD module binding drawings to BIM domain libraries, with the orvidb tool")
set(CPACK_PACKAGING_INSTALL_PREFIX /opt/orvilib_db)
# The package's library dependencies, when dpkg-shlibdeps (dpkg-dev) is there to find them.
find_program(ORVI_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(ORVI_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)

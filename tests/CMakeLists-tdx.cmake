orvi_test_suite(NAME tests_tdx DIR ${CMAKE_CURRENT_SOURCE_DIR}/tdx DEPS tdx odsdk zrutils)
orvi_test_suite(NAME tests_oa DIR ${CMAKE_CURRENT_SOURCE_DIR}/oa DEPS oa tdx odsdk zrutils)

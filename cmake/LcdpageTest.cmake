find_package(GTest REQUIRED)

# lcdpage_add_test(<name> SOURCES <file>... [LIBRARIES <lib>...] [LABELS <label>...] [QTEST])
# Builds one test program and registers it with CTest. GoogleTest programs share
# GTest's main; QTEST programs bring their own (QTEST_MAIN). Each finds the test data
# through LCDPAGE_TEST_DATA, the source tree's tests/data, whatever folder it runs in.
function(lcdpage_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "QTEST" "" "SOURCES;LIBRARIES;LABELS")
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES})
  if(NOT arg_QTEST)
    target_link_libraries(${name} PRIVATE GTest::gtest_main GTest::gmock)
  endif()
  target_compile_definitions(${name} PRIVATE
    LCDPAGE_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${arg_LABELS}")
endfunction()

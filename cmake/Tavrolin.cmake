# tav_library(<name> SOURCES ... [DEPS ...])
# One static library per source folder; includes are rooted at src/.
function(tav_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    # A folder whose units are not written yet: an interface library keeps the tree configurable.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# tav_test(<name> SOURCES ... LIBS ...)
# A GoogleTest executable registered with ctest; it links the libraries and compiles no source again.
function(tav_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  if(TAVROLIN_SANITIZE)
    # Known leaks inside system libraries are listed in tests/lsan.supp.
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/SanitizerOptions.cpp)
    target_compile_definitions(${name} PRIVATE
      TAV_LSAN_SUPPRESSIONS="${PROJECT_SOURCE_DIR}/tests/lsan.supp")
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} tav_testsupport GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    # One value per property: gtest_discover_tests splits a list value into separate arguments.
    PROPERTIES ENVIRONMENT "TAVROLIN_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data"
               ENVIRONMENT_MODIFICATION "TAVROLIN_BINARY=set:$<TARGET_FILE:tavrolin>")
endfunction()

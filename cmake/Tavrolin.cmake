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

# tav_test(<name> SOURCES ... LIBS ... [ONE_PROCESS] [LIBRARY_PATH <dir>] [LABEL <label> LABEL_FILTER <gtest filter>])
# A GoogleTest executable registered with ctest; it links the libraries and compiles no source again.
# Each case runs as a ctest test of its own (a process per case); ONE_PROCESS registers the
# executable as one test instead, for suites whose per-suite setup (a server, tables) would
# otherwise run again in every case's process.
# LIBRARY_PATH: the folder put on LD_LIBRARY_PATH when the tests start (a process cannot change its
# own loader path); ctest runs them through "cmake -E env" for that.
# LABEL: the ctest label of the cases LABEL_FILTER selects (the others stay unlabelled).
function(tav_test name)
  cmake_parse_arguments(ARG "ONE_PROCESS" "LIBRARY_PATH;LABEL;LABEL_FILTER" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_LIBRARY_PATH)
    set_target_properties(${name} PROPERTIES
      CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;LD_LIBRARY_PATH=${ARG_LIBRARY_PATH}")
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  if(TAVROLIN_SANITIZE)
    # Known leaks inside system libraries are listed in tests/lsan.supp.
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/SanitizerOptions.cpp)
    target_compile_definitions(${name} PRIVATE
      TAV_LSAN_SUPPRESSIONS="${PROJECT_SOURCE_DIR}/tests/lsan.supp")
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} tav_testsupport tav_testmain GTest::gtest)
  # One value per property: gtest_discover_tests splits a list value into separate arguments.
  set(properties ENVIRONMENT "TAVROLIN_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data"
                 ENVIRONMENT_MODIFICATION "TAVROLIN_BINARY=set:$<TARGET_FILE:tavrolin>")
  if(ARG_ONE_PROCESS)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ${properties})
  elseif(ARG_LABEL)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${ARG_LABEL_FILTER}" PROPERTIES ${properties})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${ARG_LABEL_FILTER}"
      PROPERTIES ${properties} LABELS ${ARG_LABEL})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  endif()
endfunction()

# Helpers shared by every folder's CMakeLists.txt.

# zarn_library(NAME SOURCES ... [LIBS ...])
# A static library whose public headers are included from the repository
# root ("platform/win32/types.h", "framework/UString.h").
function(zarn_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARG_LIBS)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  endif()
endfunction()

# zarn_test(NAME LABEL label SOURCES ... [LIBS ...])
# A GoogleTest program run by ctest under the given label. Each test gets a
# fresh machine root so no test sees another's registry or files.
function(zarn_test name)
  if(NOT ZARN_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zarn_testmain GTest::gtest)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT 600
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZARN_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# zarn_benchmark(NAME SOURCES ... [LIBS ...]): built by default, never run by CI.
function(zarn_benchmark name)
  if(NOT ZARN_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark_main)
endfunction()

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

# GoogleTest's header costs about 3 CPU-seconds of compiling in every test
# source (of about 4.5 for a trivial test), and Qt's about 2.5 in every
# source of the Qt window system; with ZARN_PCH a target parses them once
# instead. Off by default where ccache serves, whose cache precompiled
# headers defeat; on for CI and with CCACHE_DISABLE, whose builds are cold
# (-DZARN_PCH=ON/OFF chooses; ZARN_TEST_PCH, its older name, still counts).
if(DEFINED ZARN_TEST_PCH)
  set(ZARN_PCH_DEFAULT ${ZARN_TEST_PCH})
elseif(CCACHE_PROGRAM AND NOT "$ENV{CI}" AND NOT "$ENV{CCACHE_DISABLE}")
  set(ZARN_PCH_DEFAULT OFF)
else()
  set(ZARN_PCH_DEFAULT ON)
endif()
option(ZARN_PCH "Precompile GoogleTest's header per test program and Qt's per Qt library" ${ZARN_PCH_DEFAULT})

# zarn_test(NAME LABEL label... SOURCES ... [LIBS ...])
# A GoogleTest program run by ctest under the given label. Each test gets a
# fresh machine root so no test sees another's registry or files.
function(zarn_test name)
  if(NOT ZARN_BUILD_TESTS)
    return()
  endif()
  # A label list ("pages;console") reaches here as several words.
  cmake_parse_arguments(ARG "" "" "LABEL;SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zarn_testmain GTest::gtest)
  # The header's precompiled form costs about three sources' worth: it pays
  # from six sources on.
  list(LENGTH ARG_SOURCES sourceCount)
  if(ZARN_PCH AND sourceCount GREATER_EQUAL 6)
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h>)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  # Sanitizer builds (ZARN_SANITIZE) run several times slower.
  set(timeout 600)
  if(ZARN_SANITIZE)
    set(timeout 1800)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT ${timeout}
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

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

# The static libraries a target links, with the ones they link in turn,
# in link order; the kernel's own (platform_*) and non-targets are left out.
function(zarn_driver_closure out)
  set(seen "")
  set(queue ${ARGN})
  while(queue)
    list(POP_FRONT queue lib)
    if(NOT TARGET ${lib} OR lib IN_LIST seen OR lib MATCHES "^platform_")
      continue()
    endif()
    get_target_property(type ${lib} TYPE)
    if(NOT type STREQUAL "STATIC_LIBRARY")
      continue()
    endif()
    list(APPEND seen ${lib})
    get_target_property(deps ${lib} LINK_LIBRARIES)
    if(deps)
      list(APPEND queue ${deps})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# zarn_driver_module(NAME ENTRY function HEADER header LIBS lib...)
# The driver file NAME.sys in drivers/images of the build, as Windows has a
# driver's .sys file: the driver's libraries behind an exported DriverEntry
# that calls ENTRY. What the driver takes from the kernel (the platform_*
# libraries) is not in the file: it is resolved when the machine maps the
# file, against the program that booted the machine (zarn_kernel_program).
function(zarn_driver_module name)
  cmake_parse_arguments(ARG "" "ENTRY;HEADER" "LIBS" ${ARGN})
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}Entry.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT
"// The exported entry of the driver file ${name}.sys.
#include \"${ARG_HEADER}\"

extern \"C\" __attribute__((visibility(\"default\"))) NTSTATUS DriverEntry(PDRIVER_OBJECT driver,
                                                                       PUNICODE_STRING registryPath) {
  return ${ARG_ENTRY}(driver, registryPath);
}
")
  add_library(${name} MODULE ${source})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  zarn_driver_closure(libs ${ARG_LIBS})
  set(files "")
  foreach(lib IN LISTS libs)
    list(APPEND files $<TARGET_FILE:${lib}>)
    add_dependencies(${name} ${lib})
  endforeach()
  # The libraries by file, so that the kernel's are not linked in; a group,
  # so that their order does not matter.
  target_link_libraries(${name} PRIVATE -Wl,--start-group ${files} -Wl,--end-group)
  # The file exports its DriverEntry and nothing of the libraries in it, as
  # a driver file does.
  target_link_options(${name} PRIVATE "LINKER:--exclude-libs,ALL")
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".sys"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/drivers/images)
  set_property(GLOBAL APPEND PROPERTY ZARN_DRIVER_MODULES ${name})
endfunction()

# zarn_kernel_program(TARGET): a program that boots a machine and maps
# driver files. The kernel's libraries are linked whole and their names
# (only theirs) exported, so that every import of a driver file resolves to
# this program's one kernel while the drivers the program links itself stay
# its own: a driver file never binds to a linked driver's code.
set(ZARN_KERNEL_LIBRARIES platform_wdm platform_win32 platform_ks platform_bus)
function(zarn_kernel_program target)
  set(list ${CMAKE_CURRENT_BINARY_DIR}/${target}.kernel-exports)
  set(files "")
  foreach(lib IN LISTS ZARN_KERNEL_LIBRARIES)
    list(APPEND files $<TARGET_FILE:${lib}>)
  endforeach()
  add_custom_command(OUTPUT ${list}
    COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/kernel-exports.sh ${list} ${files}
    DEPENDS ${ZARN_KERNEL_LIBRARIES} ${PROJECT_SOURCE_DIR}/cmake/kernel-exports.sh
    COMMENT "Listing the kernel's exports for ${target}" VERBATIM)
  add_custom_target(${target}_kernel_exports DEPENDS ${list})
  add_dependencies(${target} ${target}_kernel_exports)
  target_link_options(${target} PRIVATE "LINKER:--dynamic-list=${list}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${list})
  # Whole, ahead of the program's objects; the libraries come again in their
  # usual place, with what they need.
  string(REPLACE ";" " " spaced "${files}")
  target_link_options(${target} PRIVATE "SHELL:-Wl,--whole-archive ${spaced} -Wl,--no-whole-archive")
  target_link_libraries(${target} PRIVATE ${ZARN_KERNEL_LIBRARIES})
endfunction()

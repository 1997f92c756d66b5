# Build conventions shared by every module.
#
#   vx_library(<name> [SHARED|STATIC] SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
#   vx_program(<name> SOURCES ... [DEPS ...])
#   vx_tests(<name> SOURCES ... [DEPS ...])   # in a module's tests/ folder
#
# Platform libraries are shared so that state every module must see once per
# process (the system root, the clock, the class registry, the message loop)
# exists once, also in modules loaded later with dlopen.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
# Programs compile as position-independent code too, not as code of a
# position-independent program: they then reach a library's data through
# their global offset table instead of copying it into themselves, so each
# library binds its own data to itself when it is linked (vx_library).
set(CMAKE_C_COMPILE_OPTIONS_PIE ${CMAKE_C_COMPILE_OPTIONS_PIC})
set(CMAKE_CXX_COMPILE_OPTIONS_PIE ${CMAKE_CXX_COMPILE_OPTIONS_PIC})
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(CMAKE_BUILD_RPATH ${CMAKE_BINARY_DIR}/lib)

# The compiler cache. Paths under the source folder enter the hash relative to
# the build folder and the folder itself does not, so a clone in another
# folder on the same machine reuses what an earlier build compiled; the debug
# information names the source folder as "." for the same reason. The cache
# lives outside the clone (ccache's own default folder, or CCACHE_DIR) and is
# bounded by VX_CCACHE_SIZE. A cached object is reused only for the same
# preprocessed input and the same flags.
find_program(CCACHE_PROGRAM ccache)
set(VX_CCACHE_SIZE "8G" CACHE STRING "Upper bound of the compiler cache")
if(CCACHE_PROGRAM)
  set(vx_ccache_env
    CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
    CCACHE_NOHASHDIR=1
    CCACHE_MAXSIZE=${VX_CCACHE_SIZE})
  set(vx_launcher ${CMAKE_COMMAND} -E env ${vx_ccache_env} ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${vx_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${vx_launcher})
  # The launcher of the sources that use a precompiled header (vx_test_pch).
  # clang's precompiled header names the clone it was made in; its launcher
  # (scripts/ccache-pch) makes the objects built on it reusable across clones.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(vx_pch_launcher ${CMAKE_COMMAND} -E env ${vx_ccache_env}
      ${PROJECT_SOURCE_DIR}/scripts/ccache-pch ${PROJECT_SOURCE_DIR} ${CCACHE_PROGRAM})
  else()
    set(vx_pch_launcher ${CMAKE_COMMAND} -E env ${vx_ccache_env}
      CCACHE_SLOPPINESS=pch_defines,time_macros ${CCACHE_PROGRAM})
  endif()
endif()

# Debug information goes to .dwo files beside the objects: the linker and the
# loader no longer carry it, and the debugger still finds it.
add_compile_options(-gsplit-dwarf)

# No unity builds: their batches clash on the file-local helpers that many
# sources name alike. The code under test takes no precompiled header either:
# with GCC 12 a precompiled standard header loses its system-header status for
# the optimiser's warnings (-Warray-bounds inside std::string's operator+ at
# -O2), so -Werror would fail sources on libstdc++'s own false positives. The
# test programs share one (see vx_test_pch below).

# A program that links a shared library of the project is not linked again
# when only that library changed: it loads the new library when it runs.
set(CMAKE_LINK_DEPENDS_NO_SHARED ON)

# lld links the test programs and the shared libraries several times faster
# than the default linker.
find_program(VX_LLD ld.lld)
if(VX_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# The test programs and their support libraries (a vx_library named
# *_testing, and every vx_tests, vx_program and vx_library of a tests/
# folder) compile with these options after the build type's own: the code
# generation and debug information of the test macros are most of the
# build's time, and the code under test keeps the flags it ships with. Every
# warning and -Werror still apply. The presets choose the options (the
# default build's test code at -Og -g1 compiles in half the time of -O2 -g
# and keeps the optimiser's warnings and line tables; the sanitizer build
# inherits them, since there test code at -O0 compiles no faster: the
# sanitizers' checks are most of its code); an empty list gives test code the
# flags of the rest, for a debugger's full view of a test.
#
# The code under test keeps line tables only in both presets too (-g1; the
# default preset sets it in CMAKE_CXX_FLAGS_RELWITHDEBINFO): the compiler
# makes the same code as with -g, a backtrace or a sanitizer's report still
# names function, file and line, and the optimised code compiles in a
# quarter less time, the location lists of its local variables being the
# costliest part of its debug information. For a debugger's view of local
# variables configure with -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g -DNDEBUG"
# (and -DVX_TEST_CODE_OPTIONS= for the tests).
set(VX_TEST_CODE_OPTIONS "" CACHE STRING "Compile options of the test programs and test-support libraries")

option(VX_WERROR "Treat warnings as errors" ON)
option(VX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

add_compile_options(-Wall -Wextra)
if(VX_WERROR)
  add_compile_options(-Werror)
endif()
if(VX_SANITIZE)
  # The sanitizer build stays at -O0: at -O1 a test source compiles two to
  # three times slower with the sanitizers on, and the build, not the run of
  # the tests, is most of the time of this preset. Its preset keeps line
  # tables only (-g1, a quarter less compile time than -g): the sanitizers'
  # reports still name file and line.
  #
  # Its preset compiles with clang (the default preset with g++, so the code
  # meets both compilers' warnings). With the two sanitizers together g++
  # guards every one of the undefined-behaviour checker's own static records
  # as a global of the program: a source's data grows about fourfold and its
  # code doubles, each test process spends a third of a second registering,
  # relocating and, at its exit, scanning them for leaks, and a source
  # compiles in nearly twice the time. clang runs the same checks without
  # that. There the test code compiles without debug information (-g0, a
  # sixth of its compile time): a sanitizer's report still names file and
  # line in the code under test, and a test's own failures give theirs from
  # the test macros.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # clang's set of undefined-behaviour checks has one that g++'s lacks: a
    # call through a function pointer whose type differs from the function's
    # own. The add-in calls the providers' entry points as their declarations
    # in the till's scripts do, with VB's Long for an unsigned long, which is
    # the same call on this platform; the check stays off as with g++.
    add_compile_options(-fno-sanitize=function)
  endif()
  add_link_options(-fsanitize=address,undefined)
  # Its test preset runs every test, and every program a test starts, with
  # intercept_tls_get_addr=0. The runtime of this tool chain takes a module's
  # thread-local block, allocated when a module loaded at run time (the
  # add-in, a provider's library, a port driver) is first used on a thread,
  # for an old C library's block with a header in front whenever the block
  # happens to lie at one offset of its page, and reads a bound from before
  # it; at the exit of a process the leak check's tracer then faults, after
  # every test's check has held. The blocks are ordinary heap blocks the
  # thread's own records point at, so the leak check still sees what they
  # hold.
endif()

# Adds every direct subfolder of <top> that has a CMakeLists.txt.
function(vx_add_module_folders top)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/${top}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# Whether the current folder is a tests/ folder or lies inside one.
function(vx_in_tests_folder out)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if("/${rel}/" MATCHES "/tests/")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Gives a target of test code the options of VX_TEST_CODE_OPTIONS.
function(vx_test_code target)
  if(VX_TEST_CODE_OPTIONS)
    target_compile_options(${target} PRIVATE ${VX_TEST_CODE_OPTIONS})
  endif()
endfunction()

function(vx_library name)
  cmake_parse_arguments(A "SHARED;STATIC" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  set(kind SHARED)
  if(A_STATIC)
    set(kind STATIC)
  endif()
  add_library(${name} ${kind} ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  vx_in_tests_folder(in_tests)
  if(in_tests OR name MATCHES "_testing$")
    vx_test_code(${name})
  endif()
  if(kind STREQUAL "SHARED")
    # Start-up is mostly the loader binding symbols. A library binds its own
    # functions and data to itself when it is linked, all but the weak and
    # unique data every module must share one copy of (its dynamic list,
    # written with its version script by scripts/library-exports): no
    # program holds a copy of a library's data (see
    # CMAKE_CXX_COMPILE_OPTIONS_PIE above), so its own is the only one. It
    # records only the libraries it uses. Its weak type records and virtual
    # tables of templates and lambdas stay inside it; every other symbol
    # stays exported: the tests link the libraries' internals. A symbol it
    # uses and nothing it links defines fails its link (not in the sanitizer
    # build, whose libraries leave the runtime's symbols to the program), so
    # a program may bind a library's calls lazily without meeting a missing
    # one in the middle of a sale.
    set(map ${CMAKE_CURRENT_BINARY_DIR}/${name}.exports)
    target_link_options(${name} PRIVATE -Wl,--dynamic-list=${map}.shared -Wl,--as-needed)
    if(NOT VX_SANITIZE)
      target_link_options(${name} PRIVATE -Wl,-z,defs)
    endif()
    add_custom_command(TARGET ${name} PRE_LINK
      COMMAND ${PROJECT_SOURCE_DIR}/scripts/library-exports ${map} $<TARGET_OBJECTS:${name}>
      COMMAND_EXPAND_LISTS VERBATIM)
    target_link_options(${name} PRIVATE -Wl,--version-script=${map})
  endif()
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
endfunction()

function(vx_program name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  vx_in_tests_folder(in_tests)
  if(in_tests)
    vx_test_code(${name})
  endif()
endfunction()

# A program a person uses shows real windows where the build has the window
# back end. It loads the back end when it starts the windows
# (forms::StartRealWindowsIfWanted), not at its own start, so it links none
# of it: the module only has to be built with the program.
function(vx_program_shows_windows name)
  if(TARGET vx_forms_window)
    add_dependencies(${name} vx_forms_window)
  endif()
endfunction()

# The test programs share one precompiled header: the test framework and the
# standard headers that most tests include, whose parsing was about a third
# of a test source's compile (a fifth under the sanitizers, whose code is
# most of the rest). It is made once per build folder by the
# program vx_test_pch and reused by every vx_tests program, which compiles
# with the same options (a header made with other options is refused by the
# compiler with a warning and the headers are read as text; -Werror is lifted
# for that one warning, so a test program with options of its own still
# builds). The header holds no header of the project: with the most used
# ones in it, its longer load took what their parsing saved, and an edit of
# the project rebuilds no more test sources than before. The compiler cache takes objects
# made with a precompiled header only when told that it may not see every
# macro the header defines (pch_defines) nor a __DATE__ or __TIME__ inside it
# (time_macros): the header itself enters the hash of every object by its
# contents, and the test code uses neither macro.
option(VX_TEST_PCH "Give the test programs a shared precompiled header" ON)
set(VX_TEST_PCH_HEADERS
  <gtest/gtest.h>
  <algorithm> <any> <atomic> <chrono> <condition_variable> <cstring> <deque>
  <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set>
  <span> <sstream> <string> <thread> <typeindex> <unordered_map> <variant>
  <vector>)

function(vx_test_pch target)
  if(NOT VX_TEST_PCH)
    return()
  endif()
  set(users ${target})
  if(NOT TARGET vx_test_pch)
    list(APPEND users vx_test_pch)
    set(source ${CMAKE_CURRENT_BINARY_DIR}/vx_test_pch.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// Holds the test programs' precompiled header.\n")
    add_executable(vx_test_pch ${source})
    set_target_properties(vx_test_pch PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    target_include_directories(vx_test_pch PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(vx_test_pch PRIVATE GTest::gmock GTest::gtest_main)
    vx_test_code(vx_test_pch)
    target_precompile_headers(vx_test_pch PRIVATE ${VX_TEST_PCH_HEADERS})
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      # clang stamps a header with its build time, which would make every
      # object built on it new to the compiler cache.
      target_compile_options(vx_test_pch PRIVATE -Xclang -fno-pch-timestamp)
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM vx_test_pch)
  foreach(user ${users})
    target_compile_options(${user} PRIVATE -Wno-error=invalid-pch)
    if(CCACHE_PROGRAM)
      set_target_properties(${user} PROPERTIES CXX_COMPILER_LAUNCHER "${vx_pch_launcher}")
    endif()
  endforeach()
endfunction()

# The labels of a test are its module's folder name, plus "platform" for
# everything under platform/ (a tests/ folder belongs to the folder above it).
function(vx_test_labels out)
  get_filename_component(dir ${CMAKE_CURRENT_SOURCE_DIR} ABSOLUTE)
  get_filename_component(leaf ${dir} NAME)
  if(leaf STREQUAL "tests")
    get_filename_component(dir ${dir} DIRECTORY)
  endif()
  get_filename_component(module ${dir} NAME)
  set(labels ${module})
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
  if(rel MATCHES "^platform/")
    list(APPEND labels platform)
  endif()
  set(${out} ${labels} PARENT_SCOPE)
endfunction()

# COST <seconds> is how long one of the program's tests runs at most (the
# sanitizer build's time): ctest starts the costliest tests first, so a long
# test does not start last and end the run alone. Without it a test is
# costed by ctest's record of earlier runs, which a new build folder lacks.
function(vx_tests name)
  cmake_parse_arguments(A "" "COST" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gmock GTest::gtest_main)
  vx_test_code(${name})
  vx_test_pch(${name})
  set(cost "")
  if(A_COST)
    set(cost " COST ${A_COST}")
  endif()
  vx_test_labels(labels)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    TEST_LIST ${name}_TESTS
    DISCOVERY_TIMEOUT 60)
  # Labels are set after discovery: a list passed through the discovery
  # script's PROPERTIES loses its separator. No test reaches the display of
  # the desktop it runs on (a program it starts without a script would show
  # its real windows there); the window tests start a screen of their own.
  set(label_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(WRITE ${label_file}
    "foreach(t IN LISTS ${name}_TESTS)\n"
    "  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${labels}\" ENVIRONMENT \"DISPLAY=\"${cost})\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_file})
endfunction()

# Gives the tests of test program `name` whose names match MATCHING (all of
# them without it) the label LABEL beside their folder's: the tests that run
# on a PostgreSQL server carry "pg", whichever program holds them.
#   vx_tests_labelled(<name> LABEL <label> [MATCHING <regex>])
function(vx_tests_labelled name)
  cmake_parse_arguments(A "" "LABEL;MATCHING" "" ${ARGN})
  vx_test_labels(labels)
  list(APPEND labels ${A_LABEL})
  set(matching ".")
  if(A_MATCHING)
    set(matching "${A_MATCHING}")
  endif()
  set(label_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_${A_LABEL}_labels.cmake)
  file(WRITE ${label_file}
    "foreach(t IN LISTS ${name}_TESTS)\n"
    "  if(t MATCHES \"${matching}\")\n"
    "    set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${labels}\")\n"
    "  endif()\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_file})
endfunction()

# Gives compile definitions to the named sources of a target only. A build
# path in a definition (a program or module the test starts, a fixture
# folder) differs from clone to clone; on the few files that use it, it keeps
# every other object of the target reusable from the compiler cache.
#   vx_source_definitions(<target> SOURCES a.cpp ... DEFINITIONS NAME="value" ...)
function(vx_source_definitions target)
  cmake_parse_arguments(A "" "" "SOURCES;DEFINITIONS" ${ARGN})
  set_property(SOURCE ${A_SOURCES} TARGET_DIRECTORY ${target}
    APPEND PROPERTY COMPILE_DEFINITIONS ${A_DEFINITIONS})
endfunction()

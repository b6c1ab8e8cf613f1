# Build helpers shared by every folder.
#
# Compile time is CI's budget: a module whose files can share translation units says UNITY and is
# compiled in batches when PICORA_UNITY is on, and when PICORA_PCH is on the libraries and fuzz
# targets reuse one precompiled header of the standard library, the test programs another of
# GoogleTest and the standard library.

include(${CMAKE_CURRENT_LIST_DIR}/ModuleOrder.cmake)

# The standard headers the libraries' files include most, parsed once per build instead of once
# per batch (a sixth of a batch's compile time in the sanitizer builds). The holder is compiled as
# the libraries are: a static library, with the fuzzing engine's coverage in a fuzz build. No
# <cmath>: its C function ::jnl clashes with the journal's namespace.
if(PICORA_PCH)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/picora_library_pch.cpp
    CONTENT "// Holds the precompiled header that every library and fuzz target reuses.\n")
  add_library(picora_library_pch STATIC ${PROJECT_BINARY_DIR}/generated/picora_library_pch.cpp)
  if(PICORA_FUZZ_ENGINE)
    target_compile_options(picora_library_pch PRIVATE -fsanitize=fuzzer-no-link)
  endif()
  target_precompile_headers(picora_library_pch PRIVATE
    <algorithm> <array> <atomic> <chrono> <cstddef> <cstdint> <cstring> <deque> <filesystem>
    <functional> <map> <memory> <mutex> <optional> <set> <sstream> <string> <string_view> <thread>
    <utility> <vector>)
endif()

# picora_module(<module> [UNITY [APART <file>...]] [DEPS <module>...] [LIBS <target>...])
#   Builds src/<module>/*.cpp into the static library picora_<module>, and the files of the
#   module's other folders (PICORA_MODULE_FOLDERS_<module> in cmake/ModuleOrder.cmake) with them.
#   A main.cpp is a program's entry point (app's is the Picora executable's): its folder's
#   CMakeLists.txt builds it into that program, not into the library.
#   DEPS name other modules (glo, win, ...), each below this one in PICORA_MODULE_ORDER; LIBS
#   name outside targets. UNITY: the files may be compiled as batches; APART names the files
#   (by file name, in any of its folders) that include <cmath> beside a header of jnl (the math
#   library declares a function jnl), compiled on their own.
function(picora_module name)
  cmake_parse_arguments(M "UNITY" "" "DEPS;LIBS;APART" ${ARGN})
  picora_check_module_dep(${name} ${name})
  foreach(dep IN LISTS M_DEPS)
    picora_check_module_dep(${name} ${dep})
  endforeach()
  set(sources "")
  set(headers "")
  set(folders ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(folder IN LISTS PICORA_MODULE_FOLDERS_${name})
    list(APPEND folders ${PROJECT_SOURCE_DIR}/src/${folder})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  foreach(folder IN LISTS folders)
    file(GLOB folder_sources CONFIGURE_DEPENDS ${folder}/*.cpp)
    file(GLOB folder_headers CONFIGURE_DEPENDS ${folder}/*.h)
    list(APPEND sources ${folder_sources})
    list(APPEND headers ${folder_headers})
  endforeach()
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(sources)
    add_library(picora_${name} STATIC ${sources} ${headers})
    set(scope PUBLIC)
    if(M_UNITY)
      picora_unity(picora_${name})
      foreach(source IN LISTS sources)
        get_filename_component(file_name ${source} NAME)
        if(file_name IN_LIST M_APART)
          set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
      endforeach()
    endif()
    picora_library_options(picora_${name})
  else()
    add_library(picora_${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(picora_${name} ${scope} ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
  foreach(dep IN LISTS M_DEPS)
    target_link_libraries(picora_${name} ${scope} picora_${dep})
  endforeach()
  target_link_libraries(picora_${name} ${scope} ${M_LIBS} Threads::Threads)
endfunction()

# picora_library_options(<target>)
#   Compiles the files of a static or object library as every library's are: in a build with the
#   fuzzing engine with its coverage, so that the tests and the fuzz targets link the same
#   objects, and with the shared precompiled header (which is compiled with the same options).
function(picora_library_options target)
  if(PICORA_FUZZ_ENGINE)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
  if(PICORA_PCH)
    target_precompile_headers(${target} REUSE_FROM picora_library_pch)
  endif()
endfunction()

# picora_unity(<target>)
#   Compiles the files of the target in batches when PICORA_UNITY is on.
function(picora_unity target)
  if(PICORA_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${PICORA_UNITY_BATCH})
  endif()
endfunction()

# picora_test(<name> SOURCES <file>... [OPTIMIZED <file>...] [NO_PCH] [DEPS <module>...] [LIBS <target>...]
#             [LABELS <label>...] [ARGS <arg>...] [TIMEOUT <seconds>] [RESOURCE_LOCK <name>]
#             [SHARD_SIZE <tests>])
#   One GoogleTest program; each of its tests becomes a ctest test, or, when PICORA_TEST_SHARD_SIZE
#   is above 0, each shard of that many tests does (of SHARD_SIZE, when smaller, for a program
#   whose tests are slow). Its files are compiled apart (test files keep same-named helpers);
#   the shared precompiled header saves their parsing. Its main (tests/support/TestMain.cpp)
#   installs the language module's loader, as the program's start-up does; a program whose
#   files define main keeps its own, which must do the same.
function(picora_test name)
  cmake_parse_arguments(T "NO_PCH" "TIMEOUT;RESOURCE_LOCK;SHARD_SIZE" "SOURCES;OPTIMIZED;DEPS;LIBS;LABELS;ARGS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
  foreach(dep IN LISTS T_DEPS)
    target_link_libraries(${name} PRIVATE picora_${dep})
  endforeach()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock picora_test_main)
  # Files whose own loops do the heavy work of their tests are compiled as the libraries are,
  # without the shared header (it is compiled at the tests' level).
  if(PICORA_TEST_OPTIMIZE)
    foreach(source IN LISTS T_SOURCES)
      if(source IN_LIST T_OPTIMIZED)
        set_source_files_properties(${source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      else()
        set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS "${PICORA_TEST_OPTIMIZE}")
      endif()
    endforeach()
  endif()
  if(PICORA_PCH AND NOT T_NO_PCH)
    target_precompile_headers(${name} REUSE_FROM picora_test_pch)
  endif()
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # The ThreadSanitizer run of CI builds only these.
  if("threads" IN_LIST T_LABELS)
    set_property(GLOBAL APPEND PROPERTY PICORA_THREAD_TESTS ${name})
  endif()
  set(environment "PICORA_BIN_DIR=${PICORA_OUTPUT_DIR};PICORA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  # GUI tests need no display and keep what they showed as pictures.
  if("gui" IN_LIST T_LABELS)
    string(APPEND environment ";QT_QPA_PLATFORM=offscreen;PICORA_SCREENSHOT_DIR=${PROJECT_BINARY_DIR}/screenshots")
  endif()
  if(NOT T_SHARD_SIZE OR T_SHARD_SIZE GREATER PICORA_TEST_SHARD_SIZE)
    set(T_SHARD_SIZE ${PICORA_TEST_SHARD_SIZE})
  endif()
  # What a further run of the program (picora_test_run) takes over.
  set_target_properties(${name} PROPERTIES
    PICORA_TEST_LABELS "${T_LABELS}" PICORA_TEST_TIMEOUT ${T_TIMEOUT} PICORA_TEST_ARGS "${T_ARGS}"
    PICORA_TEST_ENVIRONMENT "${environment}" PICORA_TEST_RESOURCE_LOCK "${T_RESOURCE_LOCK}"
    PICORA_TEST_SHARD_SIZE "${T_SHARD_SIZE}")
  picora_test_add_run(${name} ${name} "" "")
endfunction()

# picora_test_run(<run> PROGRAM <program> CODE_PAGE <code page> [FILTER <pattern>])
#   Runs the tests of the picora_test program <program> that the GoogleTest filter <pattern>
#   takes (all without one) again, as the ctest tests <run>..., under the program's code page
#   <code page> (PICORA_CODEPAGE): a program is compiled and linked once for every code page its
#   tests are tried under. Its files must leave the code page to the environment when it names one.
function(picora_test_run run)
  cmake_parse_arguments(R "" "PROGRAM;CODE_PAGE;FILTER" "" ${ARGN})
  if(NOT R_PROGRAM OR NOT R_CODE_PAGE)
    message(FATAL_ERROR "picora_test_run(${run}) needs PROGRAM and CODE_PAGE")
  endif()
  picora_test_add_run(${run} ${R_PROGRAM} "${R_FILTER}" "PICORA_CODEPAGE=${R_CODE_PAGE}")
endfunction()

# picora_test_add_run(<run> <program> <filter> <environment>)
#   The ctest tests <run>... that run the tests of <program> the filter takes (all when empty),
#   with the program's settings and the further environment.
function(picora_test_add_run run name filter extra_environment)
  foreach(property LABELS TIMEOUT ARGS ENVIRONMENT RESOURCE_LOCK SHARD_SIZE)
    get_target_property(T_${property} ${name} PICORA_TEST_${property})
    if(NOT T_${property})
      set(T_${property} "")
    endif()
  endforeach()
  set(environment "${T_ENVIRONMENT}")
  if(extra_environment)
    list(APPEND environment "${extra_environment}")
  endif()
  if(PICORA_TEST_SHARD_SIZE GREATER 0)
    # A ctest test per shard of tests, written once the program is linked.
    set(shards_file ${CMAKE_CURRENT_BINARY_DIR}/${run}_shards.cmake)
    string(REPLACE ";" "|" labels "${T_LABELS}")
    string(REPLACE ";" "|" shard_environment "${environment}")
    string(REPLACE ";" "|" args "${T_ARGS}")
    add_custom_command(TARGET ${name} POST_BUILD
      BYPRODUCTS ${shards_file}
      COMMAND ${CMAKE_COMMAND}
        "-DPROGRAM=$<TARGET_FILE:${name}>" "-DNAME=${run}" "-DSHARD_SIZE=${T_SHARD_SIZE}"
        "-DOUT_FILE=${shards_file}" "-DWORKING_DIR=${PROJECT_BINARY_DIR}/tests" "-DTIMEOUT=${T_TIMEOUT}"
        "-DLABELS=${labels}" "-DENVIRONMENT=${shard_environment}" "-DARGS=${args}"
        "-DFILTER=${filter}" "-DRESOURCE_LOCK=${T_RESOURCE_LOCK}"
        -P ${PROJECT_SOURCE_DIR}/cmake/PicoraShards.cmake
      VERBATIM)
    # A program this build left out (the thread sanitizer build makes only the threaded ones)
    # is a failing test without labels, as it is for gtest_discover_tests().
    set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${run}_include.cmake)
    file(WRITE ${include_file}
      "if(EXISTS \"${shards_file}\")\n"
      "  include(\"${shards_file}\")\n"
      "else()\n"
      "  add_test(${run}_NOT_BUILT ${run}_NOT_BUILT)\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
    return()
  endif()
  set(filter_option "")
  if(filter)
    set(filter_option TEST_FILTER ${filter})
  endif()
  gtest_discover_tests(${name}
    TEST_PREFIX "${run}."
    EXTRA_ARGS ${T_ARGS}
    ${filter_option}
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/tests
    TEST_LIST ${run}_TESTS
    DISCOVERY_TIMEOUT 60)
  # gtest_discover_tests() flattens list-valued PROPERTIES, so labels and the environment
  # are set by a script that ctest reads after the discovered tests.
  set(properties_file ${CMAKE_CURRENT_BINARY_DIR}/${run}_properties.cmake)
  file(WRITE ${properties_file}
    "if(${run}_TESTS)\n"
    "  set_tests_properties(\${${run}_TESTS} PROPERTIES\n"
    "    LABELS \"${T_LABELS}\" TIMEOUT ${T_TIMEOUT}\n"
    "    ENVIRONMENT \"${environment}\")\n"
    "  if(NOT \"${T_RESOURCE_LOCK}\" STREQUAL \"\")\n"
    "    set_tests_properties(\${${run}_TESTS} PROPERTIES RESOURCE_LOCK \"${T_RESOURCE_LOCK}\")\n"
    "  endif()\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties_file})
endfunction()

# picora_bench(<name> SOURCES <file>... [DEPS <module>...] [LIBS <target>...])
function(picora_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;DEPS;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
  foreach(dep IN LISTS B_DEPS)
    target_link_libraries(${name} PRIVATE picora_${dep})
  endforeach()
  # bench::Main installs the language module's loader.
  target_link_libraries(${name} PRIVATE ${B_LIBS} picora_win benchmark::benchmark)
endfunction()

# Adds every immediate sub-folder of the current folder that has a CMakeLists.txt,
# in the order given first and then alphabetically.
function(picora_add_subfolders)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  set(ordered ${ARGN} ${children})
  list(REMOVE_DUPLICATES ordered)
  foreach(child IN LISTS ordered)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# picora_gcc_misfire(<warning> <file>...)
#   GCC 12's flow warnings (-Warray-bounds, -Wrestrict, -Wstringop-overflow/-overread,
#   -Wmaybe-uninitialized) misfire inside libstdc++'s std::string and std::regex once an
#   optimised build inlines them into certain callers. Each file where that happens is named
#   with the one warning it trips, so the warning stays on everywhere else.
function(picora_gcc_misfire warning)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS -Wno-${warning})
  endif()
endfunction()

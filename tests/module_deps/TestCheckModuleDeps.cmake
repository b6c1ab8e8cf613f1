# cmake -DSOURCE_DIR=<repository> -P TestCheckModuleDeps.cmake
# The module dependency check run on a small tree with one fault of each kind: it fails, naming
# each faulty module with the module it includes undeclared or declares unused, and only those
# (the tree's sound modules, a Qt part among them, pass).
set(fixture ${CMAKE_CURRENT_LIST_DIR}/fixture)
execute_process(
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${fixture} -P ${SOURCE_DIR}/cmake/CheckModuleDeps.cmake
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree of faults:\n${output}")
endif()

string(REPLACE "\n" ";" lines "${output}")
set(reported "")
foreach(line IN LISTS lines)
  if(line MATCHES "^    ([^ ].*)$")
    list(APPEND reported "${CMAKE_MATCH_1}")
  endif()
endforeach()
set(expected
  "lost (src/lost/LOST_Orphan.cpp) has no picora_module() declaring its DEPS"
  "mid declares glo (src/mid/CMakeLists.txt) but includes none of it"
  "top includes low (src/top/TOP_Whole.cpp) but does not declare it (src/top/CMakeLists.txt)"
  "mpl includes mid (src/mdb/MDB_Tile.h) but does not declare it (src/mpl/CMakeLists.txt)"
  "Picora includes top_qt (src/app/main.cpp) but does not declare it (src/app/CMakeLists.txt)")
list(SORT reported)
list(SORT expected)
if(NOT reported STREQUAL expected)
  list(JOIN expected "\n  " expected_text)
  message(FATAL_ERROR "expected the faults\n  ${expected_text}\nthe check printed:\n${output}")
endif()
list(LENGTH expected count)
message(STATUS "module dependency check: the ${count} faults of the fixture, and only those")

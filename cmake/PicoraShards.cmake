# Run after a test program is linked: lists its tests and writes the ctest file that runs them in
# shards of at most SHARD_SIZE tests, one process per shard (GoogleTest's own sharding).
#
# Every process of the sanitizer build pays a few tenths of a processor-second to start and to
# check for leaks at its end; run once per test, that was a third of CI's test step.
#
# Inputs (-D): PROGRAM, NAME, SHARD_SIZE, OUT_FILE, WORKING_DIR, TIMEOUT, FILTER (a GoogleTest
# filter, or empty for every test), and '|'-separated LABELS, ENVIRONMENT, ARGS and RESOURCE_LOCK.
cmake_minimum_required(VERSION 3.25)

set(filter "")
if(FILTER)
  set(filter "--gtest_filter=${FILTER}")
endif()
execute_process(
  COMMAND "${PROGRAM}" --gtest_list_tests ${filter}
  WORKING_DIRECTORY "${WORKING_DIR}"
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result
  TIMEOUT 120)
if(NOT result EQUAL 0)
  file(REMOVE "${OUT_FILE}")
  message(FATAL_ERROR "${PROGRAM} could not list its tests (${result}):\n${listing}\n${errors}")
endif()

# Test names are the indented lines; suites and the start-up banner are not.
string(REGEX MATCHALL "\n  [^ \n][^\n]*" names "\n${listing}")
list(LENGTH names count)
if(count EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} has no tests ${filter}")
endif()
math(EXPR shards "(${count} + ${SHARD_SIZE} - 1) / ${SHARD_SIZE}")
math(EXPR per_shard "(${count} + ${shards} - 1) / ${shards}")
# A shard's time limit is its tests' limits together, up to ten minutes.
math(EXPR timeout "${TIMEOUT} * ${per_shard}")
if(timeout GREATER 600)
  set(timeout 600)
endif()
# ctest starts the costliest first: programs allowed long tests, or with small shards, are slow.
math(EXPR cost "${TIMEOUT} * ${per_shard} / ${SHARD_SIZE}")

string(REPLACE "|" ";" labels "${LABELS}")
string(REPLACE "|" ";" environment "${ENVIRONMENT}")
string(REPLACE "|" ";" args "${ARGS}")
list(APPEND args ${filter})

set(content "")
math(EXPR last "${shards} - 1")
foreach(index RANGE ${last})
  set(test "${NAME}/${index}")
  set(command "[==[${PROGRAM}]==]")
  foreach(arg IN LISTS args)
    string(APPEND command " [==[${arg}]==]")
  endforeach()
  set(env "GTEST_TOTAL_SHARDS=${shards}" "GTEST_SHARD_INDEX=${index}" ${environment})
  string(APPEND content
    "add_test([==[${test}]==] ${command})\n"
    "set_tests_properties([==[${test}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==]"
    " LABELS [==[${labels}]==] TIMEOUT ${timeout} COST ${cost} ENVIRONMENT [==[${env}]==]")
  if(RESOURCE_LOCK)
    string(APPEND content " RESOURCE_LOCK [==[${RESOURCE_LOCK}]==]")
  endif()
  string(APPEND content ")\n")
endforeach()
file(WRITE "${OUT_FILE}" "${content}")

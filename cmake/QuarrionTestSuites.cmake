# Run by CTest (through a test program's include file) with
# QUARRION_CTEST_PER_SUITE set in the environment: one CTest test per
# GoogleTest suite of the program instead of one per test, so a run starts a
# few hundred sanitised processes instead of a few thousand. The test is named
# after the suite, so `ctest -R <Suite>` selects the same tests either way.
#
# Set by the include file: quarrion_suite_executable, quarrion_suite_target,
# quarrion_suite_dir, quarrion_suite_environment,
# quarrion_suite_environment_modification, quarrion_suite_labels and
# quarrion_suite_cost (empty, or each suite's CTest COST) and
# quarrion_suite_costs (Suite=seconds items: the COST of the suites named,
# which overrides quarrion_suite_cost).

cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${quarrion_suite_executable}")
  add_test("${quarrion_suite_target}_NOT_BUILT" "${quarrion_suite_executable}")
  return()
endif()

execute_process(
  COMMAND "${quarrion_suite_executable}" --gtest_list_tests
  WORKING_DIRECTORY "${quarrion_suite_dir}"
  TIMEOUT 60
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_error
  RESULT_VARIABLE listing_status)
if(NOT listing_status EQUAL 0)
  message(FATAL_ERROR
    "Listing the tests of ${quarrion_suite_executable} failed (${listing_status}):\n${listing}${listing_error}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # Suites start in the first column ("Suite." or "Prefix/Suite/0.  # TypeParam = ...").
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_")
      continue()
    endif()
    # A suite name used by an earlier program gets this program's name too.
    set(name "${suite}")
    if(name IN_LIST quarrion_suite_names)
      set(name "${suite}@${quarrion_suite_target}")
    endif()
    list(APPEND quarrion_suite_names "${name}")
    add_test("${name}" "${quarrion_suite_executable}" "--gtest_filter=${suite}.*")
    # A suite runs its tests one after another in one process: its limit
    # is well above the per-test limit scripts/test.sh gives CTest.
    set_tests_properties("${name}" PROPERTIES
      WORKING_DIRECTORY "${quarrion_suite_dir}"
      TIMEOUT 1800
      LABELS "${quarrion_suite_labels}"
      ENVIRONMENT "${quarrion_suite_environment}"
      ENVIRONMENT_MODIFICATION "${quarrion_suite_environment_modification}")
    set(cost "${quarrion_suite_cost}")
    foreach(item IN LISTS quarrion_suite_costs)
      if(item MATCHES "^(.+)=([0-9.]+)$" AND CMAKE_MATCH_1 STREQUAL name)
        set(cost "${CMAKE_MATCH_2}")
      endif()
    endforeach()
    if(NOT cost STREQUAL "")
      set_tests_properties("${name}" PROPERTIES COST "${cost}")
    endif()
  endif()
endforeach()

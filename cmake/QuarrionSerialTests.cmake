# Run by CTest (through a walk program's include file, after its tests are
# listed): the whole-program walks, label "serial", run with no other test
# beside them. With QUARRION_WALKS_SIDE_BY_SIDE set (not 0) in CTest's
# environment they may run beside each other, as each walk program draws on
# an Xvfb display of its own; the caller then runs them apart from the other
# tests (ctest -L serial -j N, as scripts/test.sh does).
# (No IN_LIST: the include files run without the policy set.)
function(quarrion_serial_tests labels)
  list(FIND labels serial serial_at)
  if(serial_at EQUAL -1 OR "${ARGN}" STREQUAL "")
    return()
  endif()
  if(DEFINED ENV{QUARRION_WALKS_SIDE_BY_SIDE} AND
     NOT "$ENV{QUARRION_WALKS_SIDE_BY_SIDE}" STREQUAL "0")
    return()
  endif()
  set_tests_properties(${ARGN} PROPERTIES RUN_SERIAL TRUE)
endfunction()

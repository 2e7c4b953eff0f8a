# Run by CTest (through a walk program's include file, after its tests are
# listed): the whole-program walks, label "serial", run with no other test
# beside them. With QUARRION_WALKS_SIDE_BY_SIDE set (not 0) in CTest's
# environment they may run beside each other, as each walk program draws on
# an Xvfb display of its own; the caller then runs them apart from the other
# tests (ctest -L serial -j N, as scripts/test.sh does).
# Each walk takes as many "walk_clients" slots as it runs clients (`clients`,
# 1 when empty): with a resource spec file that holds as many slots as the
# machine holds clients (ctest --resource-spec-file, as scripts/test.sh
# writes one), a walk waits while the running walks' clients fill them, and
# a walk of fewer clients that fits starts beside them instead. Without a
# spec file CTest ignores the slots.
# (No IN_LIST: the include files run without the policy set.)
function(quarrion_serial_tests labels clients)
  list(FIND labels serial serial_at)
  if(serial_at EQUAL -1 OR "${ARGN}" STREQUAL "")
    return()
  endif()
  if("${clients}" STREQUAL "")
    set(clients 1)
  endif()
  set_tests_properties(${ARGN} PROPERTIES RESOURCE_GROUPS "walk_clients:${clients}")
  if(DEFINED ENV{QUARRION_WALKS_SIDE_BY_SIDE} AND
     NOT "$ENV{QUARRION_WALKS_SIDE_BY_SIDE}" STREQUAL "0")
    return()
  endif()
  set_tests_properties(${ARGN} PROPERTIES RUN_SERIAL TRUE)
endfunction()

# Tests of the host link, against hosts on the real pipe (the test host, the mock host program,
# the plug-in in the simulated Illustrator once it is built). Every test sets its own pipe folder.

add_library(tesk_hostlink_test_support STATIC
  HostLinkFixture.cpp HostLinkFixture.h HostLinkTestHost.cpp HostLinkTestHost.h)
target_link_libraries(tesk_hostlink_test_support PUBLIC tesk_controller_test_support tesk_ipc)

function(tesk_hostlink_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE tesk_hostlink_test_support)
  gtest_discover_tests(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" DISCOVERY_TIMEOUT 60)
endfunction()

tesk_hostlink_test(hostlink_conversion_tests HostLinkJsonTest.cpp HostLinkMessagesTest.cpp)
# No mock host program can be found from this binary's folder.
tesk_hostlink_test(hostlink_connection_tests HostLinkConnectionTest.cpp)
tesk_hostlink_test(hostlink_eval_tests HostLinkEvalTest.cpp)
tesk_hostlink_test(hostlink_poll_tests HostLinkPollTest.cpp)
tesk_hostlink_test(hostlink_stall_tests HostLinkStallTest.cpp)
tesk_hostlink_test(hostlink_canvas_tests HostLinkCanvasTest.cpp)
# Two folders below the build tree's root, so that the mock host program in
# adapters/mock-illustrator-host/ is found the way the desktop program finds it.
tesk_hostlink_test(hostlink_mockhost_tests HostLinkMockHostTest.cpp)
set_target_properties(hostlink_mockhost_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests-bin/hostlink")
if(TARGET tesk-mock-host)
  add_dependencies(hostlink_mockhost_tests tesk-mock-host)
endif()
# Capsules from the shelf: preview, control-bar pin, native menu entry.
tesk_hostlink_test(hostlink_capsule_tests HostLinkCapsuleTest.cpp)

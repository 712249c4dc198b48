# Tests of the host link, against hosts on the real pipe (the test host, the mock host program,
# the plug-in in the simulated Illustrator once it is built). Every test sets its own pipe folder.

add_library(tesk_hostlink_test_support STATIC
  HostLinkFixture.cpp HostLinkFixture.h HostLinkTestHost.cpp HostLinkTestHost.h)
target_link_libraries(tesk_hostlink_test_support PUBLIC tesk_controller_test_support tesk_ipc)

function(tesk_hostlink_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE tesk_hostlink_test_support)
  gtest_discover_tests(${name} NO_PRETTY_VALUES PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" DISCOVERY_TIMEOUT 60)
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
if(UNIX)
  # The window's responsiveness while a connect waits: in a folder of its own, beside a mock host
  # stand-in that starts the real one only when the test says so.
  tesk_hostlink_test(hostlink_responsiveness_tests HostLinkResponsivenessTest.cpp)
  set(_slow_mock_dir "${CMAKE_BINARY_DIR}/tests-bin/hostlink-slow-mock")
  set_target_properties(hostlink_responsiveness_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${_slow_mock_dir}")
  set(TESK_REAL_MOCK_HOST "${CMAKE_BINARY_DIR}/adapters/mock-illustrator-host/tesk-mock-host.exe")
  configure_file(slow_mock_host.sh.in "${_slow_mock_dir}/tesk-mock-host.exe" @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  if(TARGET tesk-mock-host)
    add_dependencies(hostlink_responsiveness_tests tesk-mock-host)
  endif()
endif()

# The desktop program's Windows files in the Windows cross build. There is no Qt for Windows on
# these machines, so the program itself cannot be built; instead every Windows file of the
# desktop (its platform folder, where the controller's and deployment's Windows parts live too)
# is compiled by mingw-w64: for real when it needs no Qt, with -fsyntax-only against the Linux
# Qt headers when it does (a Windows API misuse is then still an error), and the program's
# resource script by windres. The files are found by a glob, so a new one is checked without
# being listed anywhere; the build log names each file with the way it was checked.
set(_tesk_qt_include /usr/include/x86_64-linux-gnu/qt6)
if(NOT EXISTS "${_tesk_qt_include}/QtCore/qglobal.h")
  message(FATAL_ERROR "缺少 Qt 头文件（${_tesk_qt_include}）。请先运行 tools/setup。")
endif()
file(GLOB _tesk_desktop_win_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/desktop/platform/win/*.cpp")

# The flags of the program's own Windows build: C++20, the project's warnings, the UNICODE
# definitions Qt gives every Windows target, and the include folders of its targets.
set(_tesk_check_flags -std=c++20 -Wall -Wextra -Werror -DUNICODE -D_UNICODE
  "-I${CMAKE_SOURCE_DIR}/desktop" "-I${CMAKE_SOURCE_DIR}/ipc/include"
  -isystem "${CMAKE_BINARY_DIR}/deps/include")
set(_tesk_qt_flags)
foreach(_m "" QtCore QtGui QtWidgets QtNetwork QtQml QtQuick QtQuickControls2)
  list(APPEND _tesk_qt_flags -isystem "${_tesk_qt_include}/${_m}")
endforeach()

set(_tesk_check_outputs)
foreach(_src IN LISTS _tesk_desktop_win_sources)
  file(RELATIVE_PATH _rel "${CMAKE_SOURCE_DIR}" "${_src}")
  string(MAKE_C_IDENTIFIER "${_rel}" _id)
  set(_out "${CMAKE_BINARY_DIR}/windows-check/${_id}.checked")
  add_custom_command(OUTPUT "${_out}"
    COMMAND "${CMAKE_COMMAND}" -DCXX=${CMAKE_CXX_COMPILER} -DSRC=${_src} -DOUT=${_out} -DREL=${_rel}
      "-DFLAGS=${_tesk_check_flags}" "-DQT_FLAGS=${_tesk_qt_flags}" -DQT_INCLUDE=${_tesk_qt_include}
      -P "${CMAKE_SOURCE_DIR}/cmake/TeskWindowsCheckFile.cmake"
    DEPENDS "${_src}" "${CMAKE_SOURCE_DIR}/cmake/TeskWindowsCheckFile.cmake"
    DEPFILE "${_out}.d"
    COMMENT "mingw-w64: ${_rel}"
    VERBATIM)
  list(APPEND _tesk_check_outputs "${_out}")
endforeach()

# The program's icon and manifest, compiled as its Windows build would link them.
set(_tesk_desktop_rc "${CMAKE_SOURCE_DIR}/desktop/app/tesk-desktop.rc")
set(_tesk_desktop_res "${CMAKE_BINARY_DIR}/windows-check/tesk-desktop.res.o")
add_custom_command(OUTPUT "${_tesk_desktop_res}"
  COMMAND "${CMAKE_RC_COMPILER}" -DTESK_EMBED_MANIFEST -I "${CMAKE_SOURCE_DIR}/desktop/app"
    -i "${_tesk_desktop_rc}" -o "${_tesk_desktop_res}"
  DEPENDS "${_tesk_desktop_rc}" "${CMAKE_SOURCE_DIR}/desktop/app/tesk-desktop.manifest"
    "${CMAKE_SOURCE_DIR}/desktop/assets/tesk_icon.ico"
  COMMENT "windres: desktop/app/tesk-desktop.rc"
  VERBATIM)
add_custom_target(tesk_windows_check ALL DEPENDS ${_tesk_check_outputs} "${_tesk_desktop_res}")

# The plug-in packages the Windows program carries beside itself (bin/adapters), with the list of
# their digests, made from the Windows plug-in as the Linux tree makes them from its own.
set(_tesk_win_packages "${CMAKE_BINARY_DIR}/bin/adapters")
add_custom_command(OUTPUT "${_tesk_win_packages}/TeskHostBridge-packages.sha256"
  COMMAND ${CMAKE_COMMAND} -DPLUGIN=$<TARGET_FILE:TeskHostBridge> -DOUT=${_tesk_win_packages}
          -P ${CMAKE_SOURCE_DIR}/desktop/app/AdapterPackages.cmake
  DEPENDS TeskHostBridge ${CMAKE_SOURCE_DIR}/desktop/app/AdapterPackages.cmake
  COMMENT "Windows plug-in packages in bin/adapters")
add_custom_target(tesk_adapter_packages ALL DEPENDS "${_tesk_win_packages}/TeskHostBridge-packages.sha256")

# The deployment's Qt-free Windows layer also runs: its tests under Wine.
add_subdirectory("${CMAKE_SOURCE_DIR}/desktop/deploy/tests/win" "${CMAKE_BINARY_DIR}/desktop-win-tests")

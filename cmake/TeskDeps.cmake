# One place that finds every dependency and says how to get it when it is missing.

macro(tesk_require name)
  find_package(${name} ${ARGN} QUIET)
  if(NOT ${name}_FOUND)
    message(FATAL_ERROR
      "缺少依赖 ${name} (${ARGN})。请先运行 tools/setup：它会准备 Debian 13 构建根并安装全部依赖。\n"
      "Missing dependency ${name}; run tools/setup, which prepares the build root with every dependency.")
  endif()
endmacro()

set(TESK_WINDOWS_CROSS OFF)
if(WIN32 AND CMAKE_CROSSCOMPILING)
  set(TESK_WINDOWS_CROSS ON)
  # Tests are listed when ctest runs them (under Wine), not after every link.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
  # The Windows cross build (pipe library and its tests, run under Wine). The build machine's
  # package configs point at its own /usr/include, which must not reach the cross compiler:
  # the header-only JSON library is staged into deps/include alone, and GoogleTest is built
  # from Debian's sources (added here, before the project's -Werror applies).
  set(_tesk_json_header /usr/include/nlohmann/json.hpp)
  if(NOT EXISTS "${_tesk_json_header}")
    message(FATAL_ERROR "缺少依赖 nlohmann_json（${_tesk_json_header}）。请先运行 tools/setup。")
  endif()
  file(READ /usr/include/nlohmann/detail/abi_macros.hpp _tesk_json_macros)
  set(_tesk_json_version "")
  foreach(_part MAJOR MINOR PATCH)
    string(REGEX MATCH "NLOHMANN_JSON_VERSION_${_part} ([0-9]+)" _m "${_tesk_json_macros}")
    list(APPEND _tesk_json_version "${CMAKE_MATCH_1}")
  endforeach()
  list(JOIN _tesk_json_version "." _tesk_json_version)
  if(_tesk_json_version VERSION_LESS 3.11.3)
    message(FATAL_ERROR "nlohmann_json ${_tesk_json_version} 太旧，需要 3.11.3。请先运行 tools/setup。")
  endif()
  file(COPY /usr/include/nlohmann DESTINATION "${CMAKE_BINARY_DIR}/deps/include")
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${CMAKE_BINARY_DIR}/deps/include"
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${CMAKE_BINARY_DIR}/deps/include")

  set(_tesk_gtest_src /usr/src/googletest)
  if(NOT EXISTS "${_tesk_gtest_src}/CMakeLists.txt")
    message(FATAL_ERROR "缺少 GoogleTest 源码（${_tesk_gtest_src}，Debian 软件包 googletest）。请先运行 tools/setup。")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory("${_tesk_gtest_src}" "${CMAKE_BINARY_DIR}/deps/googletest" EXCLUDE_FROM_ALL SYSTEM)
  foreach(_lib gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${_lib})
      add_library(GTest::${_lib} ALIAS ${_lib})
    endif()
  endforeach()
  tesk_require(Threads)
else()
  tesk_require(nlohmann_json 3.11.3)
  tesk_require(GTest)
  tesk_require(Threads)
endif()

if(TESK_WINDOWS_CROSS)
  include(TeskWindowsThirdParty)
else()
  tesk_require(Clipper2)
  tesk_require(qjs)
  # Each target names the Qt modules it links; this finds the ones shared by several folders (a
  # folder that alone needs another module finds it itself).
  tesk_require(Qt6 6.8 COMPONENTS Core Gui Network Qml Quick QuickControls2 Widgets Test)
  find_package(PkgConfig REQUIRED)
endif()

# One place that finds every dependency and says how to get it when it is missing.

macro(tesk_require name)
  find_package(${name} ${ARGN} QUIET)
  if(NOT ${name}_FOUND)
    message(FATAL_ERROR
      "缺少依赖 ${name} (${ARGN})。请先运行 tools/setup：它会准备 Debian 13 构建根并安装全部依赖。\n"
      "Missing dependency ${name}; run tools/setup, which prepares the build root with every dependency.")
  endif()
endmacro()

tesk_require(nlohmann_json 3.11.3)
tesk_require(GTest)
tesk_require(Threads)

if(NOT TESK_IPC_ONLY)
  tesk_require(Clipper2)
  tesk_require(qjs)
  # Each target names the Qt modules it links; this finds the ones the project uses at all.
  tesk_require(Qt6 6.8 COMPONENTS Core Gui Network Qml Quick QuickControls2 Widgets Test HttpServer)
  find_package(benchmark QUIET)
  find_package(PkgConfig REQUIRED)
endif()

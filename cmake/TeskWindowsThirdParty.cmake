# QuickJS-NG and Clipper2 for the Windows cross build. Debian has no mingw-w64 builds of them,
# so they are compiled from the upstream sources of the shared third-party folder (read-only,
# beside the checkout; never copied into the project), as the targets the Linux packages give:
# qjs and Clipper2::Clipper2. Their own warnings are theirs: -Werror does not apply to them.
set(TESK_THIRD_PARTY_DIR "" CACHE PATH "The shared third-party sources (shared/third_party)")
if(NOT TESK_THIRD_PARTY_DIR)
  if(DEFINED ENV{TESK_SHARED})
    set(TESK_THIRD_PARTY_DIR "$ENV{TESK_SHARED}/third_party" CACHE PATH "" FORCE)
  else()
    set(TESK_THIRD_PARTY_DIR "${CMAKE_SOURCE_DIR}/../shared/third_party" CACHE PATH "" FORCE)
  endif()
endif()
set(_tesk_qjs_dir "${TESK_THIRD_PARTY_DIR}/quickjs-ng")
set(_tesk_clipper_dir "${TESK_THIRD_PARTY_DIR}/clipper2-2.0.1/CPP/Clipper2Lib")
foreach(_f "${_tesk_qjs_dir}/quickjs.c" "${_tesk_clipper_dir}/src/clipper.engine.cpp")
  if(NOT EXISTS "${_f}")
    message(FATAL_ERROR "缺少 Windows 构建所需的第三方源码: ${_f}\n"
      "把 shared 文件夹放在源码旁边，或用 TESK_SHARED（tools/）或 -DTESK_THIRD_PARTY_DIR 指明位置。")
  endif()
endforeach()

add_library(qjs STATIC
  "${_tesk_qjs_dir}/dtoa.c"
  "${_tesk_qjs_dir}/libregexp.c"
  "${_tesk_qjs_dir}/libunicode.c"
  "${_tesk_qjs_dir}/quickjs.c")
# The definitions and the character signedness of the upstream build.
target_compile_definitions(qjs PRIVATE QUICKJS_NG_BUILD _GNU_SOURCE WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0601)
target_compile_options(qjs PRIVATE -w -funsigned-char)
target_include_directories(qjs SYSTEM INTERFACE "${_tesk_qjs_dir}")
target_link_libraries(qjs PUBLIC Threads::Threads)

add_library(tesk_clipper2 STATIC
  "${_tesk_clipper_dir}/src/clipper.engine.cpp"
  "${_tesk_clipper_dir}/src/clipper.offset.cpp"
  "${_tesk_clipper_dir}/src/clipper.rectclip.cpp"
  "${_tesk_clipper_dir}/src/clipper.triangulation.cpp")
# As the Debian package builds it.
target_compile_definitions(tesk_clipper2 PUBLIC CLIPPER2_MAX_DECIMAL_PRECISION=8)
target_compile_features(tesk_clipper2 PUBLIC cxx_std_17)
target_compile_options(tesk_clipper2 PRIVATE -w)
target_include_directories(tesk_clipper2 SYSTEM PUBLIC "${_tesk_clipper_dir}/include")
add_library(Clipper2::Clipper2 ALIAS tesk_clipper2)

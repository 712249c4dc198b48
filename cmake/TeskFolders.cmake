# tesk_add_folders(<folder>…): adds each folder, in order. Every folder named must exist with
# its CMakeLists.txt: a mistyped or removed folder stops the configure step instead of leaving
# its code silently unbuilt. A macro, not a function, so the folders are added in the
# caller's scope.
macro(tesk_add_folders)
  foreach(_tesk_folder ${ARGN})
    if(NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${_tesk_folder}/CMakeLists.txt")
      message(FATAL_ERROR "tesk_add_folders: ${CMAKE_CURRENT_SOURCE_DIR}/${_tesk_folder} 不存在或没有 CMakeLists.txt")
    endif()
    add_subdirectory(${_tesk_folder})
  endforeach()
endmacro()

# Platform implementations live in the platform folders (desktop/platform/win, …/linux,
# hostbridge/platform/…, ipc/src/platform/…), never as suffixed files among portable code:
# one found elsewhere stops the configure step.
function(tesk_check_platform_files)
  file(GLOB_RECURSE _files RELATIVE "${CMAKE_SOURCE_DIR}" "${CMAKE_SOURCE_DIR}/*.cpp" "${CMAKE_SOURCE_DIR}/*.h")
  list(FILTER _files INCLUDE REGEX "(_win|_win32|_linux|_unix|_posix)\\.(cpp|h)$")
  list(FILTER _files EXCLUDE REGEX "(^|/)platform/")
  if(_files)
    list(JOIN _files "\n  " _list)
    message(FATAL_ERROR "平台实现文件须放在 platform/win 或 platform/linux 文件夹中:\n  ${_list}")
  endif()
endfunction()

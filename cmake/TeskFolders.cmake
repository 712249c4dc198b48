# tesk_add_folders(<folder>…): adds each folder that has a build file. The folders themselves
# are watched, so one that gains its CMakeLists.txt later is picked up on the next build.
# A macro, not a function, so the folders are added in the caller's scope.
macro(tesk_add_folders)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}")
  foreach(_tesk_folder ${ARGN})
    if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${_tesk_folder}")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${_tesk_folder}")
    endif()
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${_tesk_folder}/CMakeLists.txt")
      add_subdirectory(${_tesk_folder})
    endif()
  endforeach()
endmacro()

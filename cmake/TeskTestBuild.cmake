# Test programs are most of what a fresh CI machine compiles (gtest bodies, fixtures, large
# JSON literals), and their own code's speed does not matter: what they exercise is the product
# code, built as usual. -O1 takes about a third off their compile time; it comes after the
# configuration's -O2 on the command line, so it wins for these targets only.
function(tesk_build_tests_for_compile_speed dir)
  get_property(_subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(_sub ${_subdirs})
    tesk_build_tests_for_compile_speed("${_sub}")
  endforeach()
  file(RELATIVE_PATH _rel "${CMAKE_SOURCE_DIR}" "${dir}")
  if(NOT _rel MATCHES "(^|/)tests(/|$)")
    return()
  endif()
  get_property(_targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_target ${_targets})
    get_target_property(_type ${_target} TYPE)
    if(_type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY)$")
      target_compile_options(${_target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-O1>)
    endif()
  endforeach()
endfunction()

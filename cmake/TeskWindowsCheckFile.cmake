# One desktop Windows file (see TeskWindowsCheck.cmake): its includes decide how it is
# compiled. Without Qt among them it is compiled to an object file; with Qt only its syntax
# and types are checked, against the Linux Qt headers. Run with cmake -P.
get_filename_component(_dir "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${_dir}")
# The full list of included files, also the build's dependency file.
execute_process(COMMAND ${CXX} ${FLAGS} ${QT_FLAGS} -M -MT "${OUT}" -MF "${OUT}.d" "${SRC}"
  ERROR_VARIABLE _err RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${REL}:\n${_err}")
endif()
file(READ "${OUT}.d" _deps)
string(FIND "${_deps}" "${QT_INCLUDE}" _qt)
if(_qt EQUAL -1)
  set(_mode "compiled")
  execute_process(COMMAND ${CXX} ${FLAGS} -c "${SRC}" -o "${OUT}.o" ERROR_VARIABLE _err RESULT_VARIABLE _rc)
else()
  set(_mode "syntax-checked against the Qt headers (it needs Qt)")
  execute_process(COMMAND ${CXX} ${FLAGS} ${QT_FLAGS} -fsyntax-only "${SRC}" ERROR_VARIABLE _err RESULT_VARIABLE _rc)
endif()
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${REL}:\n${_err}")
endif()
message(STATUS "${REL}: ${_mode}")
file(WRITE "${OUT}" "${_mode}\n")

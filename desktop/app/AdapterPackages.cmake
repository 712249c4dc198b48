# Lays the plug-in beside the program as one package per Illustrator generation, with the list of
# their SHA-256 digests that the deployment checks every package against.
# Run with -DPLUGIN=<built plug-in> -DOUT=<folder>.
file(MAKE_DIRECTORY "${OUT}")
file(SHA256 "${PLUGIN}" _digest)
set(_list "")
foreach(_year RANGE 2017 2027)
  set(_name "TeskHostBridge-ai${_year}.aip")
  file(COPY_FILE "${PLUGIN}" "${OUT}/${_name}" ONLY_IF_DIFFERENT)
  string(APPEND _list "${_digest}  ${_name}\n")
endforeach()
file(WRITE "${OUT}/TeskHostBridge-packages.sha256.tmp" "${_list}")
file(RENAME "${OUT}/TeskHostBridge-packages.sha256.tmp" "${OUT}/TeskHostBridge-packages.sha256")

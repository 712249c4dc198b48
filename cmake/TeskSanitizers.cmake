# TESK_SANITIZE=asan builds everything with AddressSanitizer + UndefinedBehaviorSanitizer,
# TESK_SANITIZE=tsan with ThreadSanitizer (tools/test makes one tree of each).
# Every undefined-behaviour finding stops the program, so a test cannot pass over one.
set(TESK_SANITIZE "" CACHE STRING "Sanitizer configuration: empty, asan or tsan")
if(TESK_SANITIZE STREQUAL "asan")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(TESK_SANITIZE STREQUAL "tsan")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT TESK_SANITIZE STREQUAL "")
  message(FATAL_ERROR "TESK_SANITIZE must be empty, asan or tsan, not '${TESK_SANITIZE}'")
endif()
if(TESK_SANITIZE)
  # The instrumentation makes GCC's flow warnings see faults in the standard library's own
  # inline code (uninitialised std::function inside std::regex, out-of-bounds copies in a
  # vector's assignment) that the plain build does not have; the sanitizer itself checks those.
  add_compile_options(-Wno-maybe-uninitialized -Wno-array-bounds -Wno-stringop-overflow)
  # The sanitizers' own advice is -O1: instrumented code at -O2 costs half as much again to
  # compile (the sanitizer trees are the largest part of a CI run from nothing) for runs that
  # are barely faster.
  foreach(_lang C CXX)
    string(REGEX REPLACE "-O[23]" "-O1" CMAKE_${_lang}_FLAGS_RELWITHDEBINFO "${CMAKE_${_lang}_FLAGS_RELWITHDEBINFO}")
  endforeach()
endif()
# Line tables are all a sanitizer report or a crash dump's stack needs; full debug information
# made every tree several times larger (enough to fill a shared CI disk) and its links slower.
if(NOT CMAKE_CROSSCOMPILING)
  add_compile_options(-g1)
endif()

# How the fuzz targets are compiled and linked, and the list of them that fuzz/build.sh packages.
#
# The fuzz preset: each target adds libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer
# itself. With BOARD_FUZZ_ENGINE set (fuzz/build.sh, under the conventions of the public
# continuous-fuzzing services), CFLAGS/CXXFLAGS already carry the sanitizers and the fuzzer
# instrumentation, and BOARD_FUZZ_ENGINE ($LIB_FUZZING_ENGINE: a flag or a library) supplies main;
# the targets then add no sanitizer of their own, so that any sanitizer the service asks for works.
set(BOARD_FUZZ_ENGINE "" CACHE STRING "Fuzzing engine to link the fuzz targets with, as \$LIB_FUZZING_ENGINE")

if(BOARD_FUZZ_ENGINE)
  set(BOARD_FUZZ_COMPILE_FLAGS)
  separate_arguments(BOARD_FUZZ_ENGINE_LINK UNIX_COMMAND "${BOARD_FUZZ_ENGINE}")
  set(BOARD_FUZZ_HELPER_LINK)
else()
  set(BOARD_FUZZ_COMPILE_FLAGS -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
                               -fno-omit-frame-pointer)
  set(BOARD_FUZZ_ENGINE_LINK -fsanitize=fuzzer,address,undefined)
  set(BOARD_FUZZ_HELPER_LINK -fsanitize=address,undefined)  # seed writers linked with the instrumented libraries
endif()

# fuzz_target(NAME SEEDS_DIR MAX_LEN): makes the executable NAME a fuzz target: links it with the
# engine, after its objects (a library engine must come after the objects that call into it), and
# lists it with its seed corpus and its -max_len (0: none) in fuzz_targets.tsv, which fuzz/build.sh
# packages. Every fuzz target calls it.
function(fuzz_target name seeds max_len)
  target_link_libraries(${name} PRIVATE ${BOARD_FUZZ_ENGINE_LINK})
  set_property(GLOBAL APPEND PROPERTY BOARD_FUZZ_TARGETS "${name}\t$<TARGET_FILE:${name}>\t${seeds}\t${max_len}")
  set_property(GLOBAL APPEND PROPERTY BOARD_FUZZ_TARGET_NAMES ${name})
endfunction()

# write_fuzz_target_list(): fuzz_targets.tsv in the build folder, and the target fuzz_targets
# that builds every fuzz target and seed corpus.
function(write_fuzz_target_list)
  get_property(lines GLOBAL PROPERTY BOARD_FUZZ_TARGETS)
  get_property(names GLOBAL PROPERTY BOARD_FUZZ_TARGET_NAMES)
  list(JOIN lines "\n" content)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz_targets.tsv CONTENT "${content}\n")
  add_custom_target(fuzz_targets DEPENDS ${names} ${ARGN})
endfunction()

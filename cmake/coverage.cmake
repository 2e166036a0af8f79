# The coverage build (the coverage preset, BOARD_COVERAGE=ON): every program and test is compiled
# with clang's source-based coverage and writes its counts into build/coverage/profiles/ (the test
# presets set LLVM_PROFILE_FILE). Each build empties that folder, so that the counts are of the
# binaries just built; the coverage-report test then runs the fuzz targets over their seed corpora
# and writes the report (scripts/coverage_report.py).
option(BOARD_COVERAGE "Build for the coverage report (clang, -fprofile-instr-generate -fcoverage-mapping)" OFF)
if(NOT BOARD_COVERAGE)
  return()
endif()
set(BOARD_COVERAGE_PROFILES ${PROJECT_BINARY_DIR}/profiles)
add_custom_target(coverage_clear_profiles ALL
                  COMMAND ${CMAKE_COMMAND} -E rm -rf ${BOARD_COVERAGE_PROFILES}
                  COMMAND ${CMAKE_COMMAND} -E make_directory ${BOARD_COVERAGE_PROFILES}
                  COMMENT "Emptying the coverage profiles of the previous run")
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME coverage_report
         COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/coverage_report.py
                 --build ${PROJECT_BINARY_DIR} --source ${PROJECT_SOURCE_DIR})
set_tests_properties(coverage_report PROPERTIES LABELS coverage-report TIMEOUT 1800)

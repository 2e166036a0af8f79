# The ASL sources of boards/acpi/, compiled with iasl into ${BOARD_AML_DIR}/NAME.aml (target
# acpi_fixtures), and the reference board's DSDT embedded in the simulator as ReferenceDsdt().
find_program(IASL_EXECUTABLE iasl REQUIRED)
set(BOARD_AML_DIR ${PROJECT_BINARY_DIR}/boards/acpi CACHE INTERNAL "iasl output of boards/acpi/*.asl")
file(GLOB BOARD_ASL_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/boards/acpi/*.asl)
set(BOARD_AML_FILES)
foreach(source IN LISTS BOARD_ASL_SOURCES)
  get_filename_component(name ${source} NAME_WE)
  add_custom_command(
    OUTPUT ${BOARD_AML_DIR}/${name}.aml
    COMMAND ${CMAKE_COMMAND} -E make_directory ${BOARD_AML_DIR}
    COMMAND ${IASL_EXECUTABLE} -vi -p ${BOARD_AML_DIR}/${name} ${source}
    DEPENDS ${source}
    COMMENT "iasl ${name}.asl"
    VERBATIM)
  list(APPEND BOARD_AML_FILES ${BOARD_AML_DIR}/${name}.aml)
endforeach()
add_custom_target(acpi_fixtures ALL DEPENDS ${BOARD_AML_FILES})

set(REFERENCE_DSDT_SOURCE ${PROJECT_BINARY_DIR}/generated/reference_dsdt.cpp)
add_custom_command(
  OUTPUT ${REFERENCE_DSDT_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${BOARD_AML_DIR}/reference.aml -DOUTPUT=${REFERENCE_DSDT_SOURCE}
          -P ${PROJECT_SOURCE_DIR}/cmake/embed_reference_dsdt.cmake
  DEPENDS ${BOARD_AML_DIR}/reference.aml ${PROJECT_SOURCE_DIR}/cmake/embed_reference_dsdt.cmake
  VERBATIM)

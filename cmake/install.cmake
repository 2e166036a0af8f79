# What `cmake --install` puts under the prefix. The host build: the programs in bin/, the EFI image
# (when the efi build has made it) and the example boards (with legacy-image.bin) in share/board-platform/, the READMEs in
# the documentation folder, with the tree's layout kept so that their references hold. The efi
# build: the EFI image alone. `programs` builds every installed program.
include(GNUInstallDirs)
set(BOARD_DATA_DIR ${CMAKE_INSTALL_DATADIR}/board-platform)

if(BOARD_EFI)
  install(FILES ${CMAKE_BINARY_DIR}/bin/BoardPlatformDxe.efi DESTINATION ${BOARD_DATA_DIR})
  return()
endif()

set(board_programs boardsim tiano)
if(TARGET fwpack)
  list(APPEND board_programs fwpack)
endif()
install(TARGETS ${board_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
add_custom_target(programs DEPENDS ${board_programs})

# The image comes from the other build tree; without it the install says so and goes on.
install(CODE "
  set(image \"${BOARD_EFI_IMAGE_PATH}\")
  if(EXISTS \"\${image}\")
    file(INSTALL \"\${image}\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${BOARD_DATA_DIR}\")
  else()
    message(STATUS \"Not installed: \${image} (cmake --build --preset efi builds it)\")
  endif()")

# legacy-image.json's F-segment image, written beside it by the build (generated, not kept in git:
# boards/*.bin is ignored), so that the board boots from the tree as it does installed.
set(BOARD_LEGACY_IMAGE ${PROJECT_SOURCE_DIR}/boards/legacy-image.bin)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(OUTPUT ${BOARD_LEGACY_IMAGE}
                   COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/boards/make_legacy_image.py ${BOARD_LEGACY_IMAGE}
                   DEPENDS ${PROJECT_SOURCE_DIR}/boards/make_legacy_image.py
                   COMMENT "boards/legacy-image.bin"
                   VERBATIM)
add_custom_target(legacy_board_image ALL DEPENDS ${BOARD_LEGACY_IMAGE})

file(GLOB example_boards ${PROJECT_SOURCE_DIR}/boards/*.json)
install(FILES ${example_boards} ${BOARD_LEGACY_IMAGE} ${PROJECT_SOURCE_DIR}/boards/make_legacy_image.py
        ${PROJECT_SOURCE_DIR}/boards/README.md DESTINATION ${BOARD_DATA_DIR}/boards)
# The boards name their JSON Schema by this relative path.
install(FILES ${PROJECT_SOURCE_DIR}/boards/schema/board.schema.json DESTINATION ${BOARD_DATA_DIR}/boards/schema)

file(GLOB_RECURSE readmes RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/README.md
     ${PROJECT_SOURCE_DIR}/*/README.md)
list(FILTER readmes EXCLUDE REGEX "^build/")
foreach(readme IN LISTS readmes)
  get_filename_component(folder ${readme} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${readme} DESTINATION ${CMAKE_INSTALL_DOCDIR}/${folder})
endforeach()

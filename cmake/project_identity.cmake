# The project identity stamped into the legacy BIOS image: ProjectIdentifier (three characters)
# and ProjectName (at most 18 characters, so its NUL fits the 19-byte name field). Both are checked
# here and written as byte arrays into a generated header, so no character needs escaping.
# Also runs as a script, for the configure-time checks' own test:
#   cmake -DProjectIdentifier=K52 -DProjectName=NAME -DOUTPUT=FILE -P cmake/project_identity.cmake

function(board_write_project_identity Identifier Name Output)
  string(LENGTH "${Identifier}" IdentifierLength)
  if(NOT IdentifierLength EQUAL 3)
    message(FATAL_ERROR "ProjectIdentifier \"${Identifier}\" must be exactly three characters")
  endif()
  string(FIND "${Identifier}" "\"" Quote)
  if(NOT Quote EQUAL -1)
    message(FATAL_ERROR "ProjectIdentifier \"${Identifier}\" must not hold a double quote")
  endif()
  string(LENGTH "${Name}" NameLength)
  if(NameLength GREATER 18)
    message(FATAL_ERROR "ProjectName \"${Name}\" is ${NameLength} characters; the name field holds at most 18 and its NUL")
  endif()

  # Each string as a list of 0xNN initialisers.
  foreach(Which Identifier Name)
    string(HEX "${${Which}}" Hex)
    string(REGEX REPLACE "(..)" "0x\\1, " ${Which}Bytes "${Hex}")
  endforeach()
  file(CONFIGURE OUTPUT "${Output}" CONTENT
"// Generated from the build settings ProjectIdentifier and ProjectName; do not edit.
#pragma once

#include \"driver/platform/uefi_base.h\"

// The identifier between two double quotes, then NUL.
constexpr UINT8 ProjectIdentifierStored[6] = {0x22, ${IdentifierBytes}0x22, 0x00};
// The name's characters; the name field adds the NUL and zero padding.
constexpr UINT8 ProjectName[] = {${NameBytes}0x00};
constexpr UINTN ProjectNameLength = ${NameLength};
" @ONLY)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  board_write_project_identity("${ProjectIdentifier}" "${ProjectName}" "${OUTPUT}")
endif()

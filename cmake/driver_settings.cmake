# Build-time settings of the driver, shared by both builds.
set(BOARD_DRIVER_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# The project identity stamped into the legacy BIOS image (driver/legacy/identity_stamp.cpp).
set(ProjectIdentifier "K52" CACHE STRING "Three-character project identifier stamped into the legacy BIOS image")
set(ProjectName "VORA_PROJECT_NAME" CACHE STRING "Project name stamped into the legacy BIOS image (at most 18 characters)")
include(${CMAKE_CURRENT_LIST_DIR}/project_identity.cmake)
board_write_project_identity("${ProjectIdentifier}" "${ProjectName}" "${PROJECT_BINARY_DIR}/generated/project_identity.h")

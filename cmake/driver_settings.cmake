# Build-time settings of the driver, shared by both builds.
set(BOARD_DRIVER_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# Sources of driver/core/.
list(APPEND DRIVER_SOURCES)

# Sources of driver/devices/.
list(APPEND DRIVER_SOURCES)

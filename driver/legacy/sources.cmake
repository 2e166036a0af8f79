# Sources of driver/legacy/.
list(APPEND DRIVER_SOURCES)

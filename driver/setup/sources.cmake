# Sources of driver/setup/.
list(APPEND DRIVER_SOURCES)

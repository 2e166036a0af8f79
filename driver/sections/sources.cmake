# Sources of driver/sections/.
list(APPEND DRIVER_SOURCES)

# Sources of driver/platform/.
list(APPEND DRIVER_SOURCES)

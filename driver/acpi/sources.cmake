# Sources of driver/acpi/.
list(APPEND DRIVER_SOURCES)

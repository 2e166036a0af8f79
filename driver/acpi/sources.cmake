# Sources of driver/acpi/.
list(APPEND DRIVER_SOURCES)
list(APPEND DRIVER_SOURCES acpi/shared_nvs_buffer.cpp acpi/op_region_search.cpp acpi/dsdt_region_patch.cpp)

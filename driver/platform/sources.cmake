# Sources of driver/platform/.
list(APPEND DRIVER_SOURCES)
list(APPEND DRIVER_SOURCES platform/pci_access.cpp)

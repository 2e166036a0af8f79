# Sources of driver/platform/.
list(APPEND DRIVER_SOURCES platform/pci_access.cpp platform/pci_express_base.cpp platform/driver_events.cpp platform/setup_variable.cpp
     platform/located_interface.cpp platform/service_context.cpp)

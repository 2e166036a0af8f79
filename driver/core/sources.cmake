# Sources of driver/core/.
list(APPEND DRIVER_SOURCES)
list(APPEND DRIVER_SOURCES core/driver_entry.cpp core/pci_express_base.cpp core/driver_events.cpp core/hook_lists.cpp core/hook_dispatcher.cpp)

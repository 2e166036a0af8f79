# Sources of driver/core/.
list(APPEND DRIVER_SOURCES core/driver_entry.cpp core/hook_lists.cpp core/hook_dispatcher.cpp)

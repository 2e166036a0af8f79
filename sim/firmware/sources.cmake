# Sources of sim/firmware/.
list(APPEND BOARD_SIM_SOURCES firmware/fault_plan.cpp firmware/firmware.cpp firmware/event_services.cpp
     firmware/protocol_database.cpp firmware/memory_services.cpp firmware/variable_services.cpp
     firmware/service_tables.cpp)

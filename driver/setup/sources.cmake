# Sources of driver/setup/.
list(APPEND DRIVER_SOURCES setup/last_ssd_state.cpp setup/onboard_lan_address.cpp setup/ready_to_boot_options.cpp)

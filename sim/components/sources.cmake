# Sources of sim/components/.
list(APPEND BOARD_SIM_SOURCES
     components/component_list.cpp
     components/guarded_buffer.cpp components/legacy_image.cpp components/legacy_board_section.cpp
     components/legacy_bios_component.cpp components/legacy_services_component.cpp
     components/board_controller.cpp
     components/device_records_component.cpp
     components/devices_board.cpp
     components/legacy_platform_link_component.cpp
     components/pci_io_provider.cpp
     components/platform_notification.cpp
     components/slot_table_component.cpp
     components/storage_readiness.cpp
     components/acpi_support_component.cpp components/onboard_lan.cpp components/token_store_component.cpp
     components/platform_services_component.cpp)

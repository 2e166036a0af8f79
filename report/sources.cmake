# The report writer's sources, built into the host simulator (board_report) and into the harness.
set(BOARD_REPORT_SOURCES
    ${PROJECT_SOURCE_DIR}/report/area_report.cpp
    ${PROJECT_SOURCE_DIR}/report/boot_report.cpp
    ${PROJECT_SOURCE_DIR}/report/json_writer.cpp
    ${PROJECT_SOURCE_DIR}/report/legacy_image_report.cpp
    ${PROJECT_SOURCE_DIR}/report/mailbox_report.cpp
    ${PROJECT_SOURCE_DIR}/report/names.cpp
    ${PROJECT_SOURCE_DIR}/report/pci_report.cpp)

# Sources of sim/board/.
list(APPEND BOARD_SIM_SOURCES board/board.cpp board/board_plan.cpp board/board_file.cpp board/board_checks.cpp
     board/json_reader.cpp board/board_schema.cpp board/field_json.cpp)

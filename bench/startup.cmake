# Start-up to DOMContentLoaded, resident memory and channel round trips of
# the console against a bare web view window (bench/startup.sh compares).
add_executable(startup_bench ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp)
target_link_libraries(startup_bench PRIVATE quorel_shell quorel_warnings)

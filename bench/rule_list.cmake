# The rule list reader on a page of the rules download (Google Benchmark).
find_package(benchmark REQUIRED)
add_executable(rule_list_bench ${CMAKE_CURRENT_LIST_DIR}/rule_list_bench.cpp)
target_link_libraries(rule_list_bench PRIVATE quorel_common benchmark::benchmark quorel_warnings)

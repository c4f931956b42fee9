# The rules synchronisation beside curl, on the loopback management server
# of the tests (built when the tests are).
if(TARGET quorel_management_server)
  find_package(benchmark REQUIRED)
  add_executable(server_rules_sync_bench ${CMAKE_CURRENT_LIST_DIR}/server_rules_sync_bench.cpp)
  target_link_libraries(server_rules_sync_bench PRIVATE quorel_commands quorel_management_server
    quorel_test_support benchmark::benchmark quorel_warnings)
endif()

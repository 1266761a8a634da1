# Read by ctest before it runs (a test include file): registers each test function of a Qt
# Test program as a test of its own, so that ctest -j runs the long ones side by side. The
# functions are listed by the program itself (-functions); a listing that fails registers
# the whole program as one test, which then shows the failure.
# Set by the including file: gui_test_name, gui_test_program, gui_test_environment,
# gui_test_timeout and gui_test_cmake (cmake itself, for its -E env).
execute_process(COMMAND "${gui_test_cmake}" -E env ${gui_test_environment} "${gui_test_program}" -functions
  OUTPUT_VARIABLE gui_test_listing RESULT_VARIABLE gui_test_status ERROR_QUIET TIMEOUT 30)
string(REGEX MATCHALL "[A-Za-z_][A-Za-z_0-9]*\\(\\)" gui_test_functions "${gui_test_listing}")
if(NOT gui_test_status EQUAL 0 OR NOT gui_test_functions)
  add_test(${gui_test_name} "${gui_test_program}")
  set_tests_properties(${gui_test_name} PROPERTIES TIMEOUT ${gui_test_timeout} ENVIRONMENT "${gui_test_environment}")
  return()
endif()
foreach(function IN LISTS gui_test_functions)
  string(REPLACE "()" "" function "${function}")
  add_test(${gui_test_name}.${function} "${gui_test_program}" ${function})
  set_tests_properties(${gui_test_name}.${function} PROPERTIES TIMEOUT ${gui_test_timeout} ENVIRONMENT "${gui_test_environment}")
endforeach()

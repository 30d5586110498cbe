# The tool's own end-to-end scenarios: Pictavo.exe driven through its window under Wine. Tests that
# write run beside a native reference terminal started by tests/with-terminal.sh, which hands its port
# and output folder to the test program.
add_executable(pictavo_e2e
  pictavo_session.cpp
  sources_e2e_test.cpp
  write_e2e_test.cpp
  save_settings_e2e_test.cpp
  pack_e2e_test.cpp)
target_include_directories(pictavo_e2e PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(pictavo_e2e PRIVATE e2e_support pictavo_test_support gtest_main)
target_compile_definitions(pictavo_e2e PRIVATE PICTAVO_EXE="$<TARGET_FILE:Pictavo>"
  PICTAVO_CLI_EXE="$<TARGET_FILE:pictavo-cli>")
add_dependencies(pictavo_e2e Pictavo pictavo-cli)

set(e2e_runner bash ${CMAKE_SOURCE_DIR}/tests/with-terminal.sh
  --exe $<TARGET_FILE:pictavo_e2e> --flavour ${PICTAVO_WINDOWS_FLAVOUR}
  --terminal ${PICTAVO_NATIVE_BUILD_DIR}/tools/terminal/pictavo-terminal)

# name | terminal: none, plain, slow (about 5 s for 1.2 MB), silent (falls silent after 700,000 bytes)
# or serial (on a pty pair as COM5) | filter
set(e2e_cases
  "Sources|none|Sources.*"
  "SaveAndSettings|none|SaveAndSettings.*"
  "PackEqualsSave|none|PackAndSave.*"
  "Write.ArrivesByteExact|plain|Write.UserImageArrivesByteExact"
  "Write.OverSerial|serial|Write.UserImageArrivesByteExact"
  "Write.PackageMode|plain|Write.PackageModeWritesAllThreePayloads"
  "Write.CommandLine|plain|Write.CommandLineWritesThePackage"
  "Write.SlowProgress|slow|Write.SlowWriteShowsItsProgress"
  "Write.CloseDuringSlowWrite|slow|Write.CloseDuringASlowWriteEndsAfterIt"
  "Write.TerminalFallsSilent|silent|Write.TerminalFallingSilentIsAWriteError"
  "Write.NoTerminal|none|Write.NoTerminalListeningIsAnOpenError"
  "Write.CommMode|none|Write.CommModeOpensTheLibrarysSettings")
foreach(case ${e2e_cases})
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 terminal)
  list(GET fields 2 filter)
  set(extra)
  if(terminal STREQUAL "none")
    set(extra --no-terminal)
  elseif(terminal STREQUAL "slow")
    set(extra --terminal-arg --rate --terminal-arg 240000)
  elseif(terminal STREQUAL "silent")
    set(extra --terminal-arg --silent-after --terminal-arg 700000)
  elseif(terminal STREQUAL "serial")
    set(extra --serial)
  endif()
  add_test(NAME e2e.app.${name} COMMAND ${e2e_runner} ${extra} --filter ${filter})
  set_tests_properties(e2e.app.${name} PROPERTIES ${e2e_properties})
  if(terminal STREQUAL "serial")
    set_tests_properties(e2e.app.${name} PROPERTIES RESOURCE_LOCK "e2e-wine-prefix;wine-com5")
  endif()
endforeach()

# Tests of the engine's compiler layer, relative to this folder.
set(TVS_COMPILER_TESTS
    tvsCompiler_test.cpp
    tvsCompiler_Calls_test.cpp
    tvsCompilerScale_test.cpp
    tvsDirectives_test.cpp
    tvsCompiler_Units_test.cpp
    tvsInfo_test.cpp
    tvsScripts_test.cpp
)

# A few runs of the real binary: what reaches stdout, stderr and the exit
# status is the command's contract, which the in-process tests cannot see.
set(TVS_SCRIPTS "${PROJECT_SOURCE_DIR}/tests/scripts")
set(TVS_RUN_CHECK "${TVS_SCRIPTS}/run_check.cmake")
add_test(NAME tervalo_run.hello_crlf
         COMMAND ${CMAKE_COMMAND} -DTERVALO=$<TARGET_FILE:tervalo>
                 -DSCRIPT=${TVS_SCRIPTS}/basics/hello_crlf.pas -DEXPECT_EXIT=0
                 "-DEXPECT_STDOUT=Hello, world!\\r\\na1\\r\\n" -P ${TVS_RUN_CHECK})
add_test(NAME tervalo_run.compile_error
         COMMAND ${CMAKE_COMMAND} -DTERVALO=$<TARGET_FILE:tervalo>
                 -DSCRIPT=${TVS_SCRIPTS}/errors/syntax.pas -DEXPECT_EXIT=1 -DEXPECT_STDOUT=
                 "-DEXPECT_STDERR_REGEX=^Syntax Error: \";\" expected. \\[line: 3, column: 1\\]"
                 -P ${TVS_RUN_CHECK})
add_test(NAME tervalo_run.runtime_error
         COMMAND ${CMAKE_COMMAND} -DTERVALO=$<TARGET_FILE:tervalo>
                 -DSCRIPT=${TVS_SCRIPTS}/integers/divzero.pas -DEXPECT_EXIT=2
                 "-DEXPECT_STDOUT=before\\r\\n"
                 "-DEXPECT_STDERR_REGEX=^Runtime Error: Division by zero \\[line: 5, column: 3\\]"
                 -P ${TVS_RUN_CHECK})
add_test(NAME tervalo_run.timeout
         COMMAND ${CMAKE_COMMAND} -DTERVALO=$<TARGET_FILE:tervalo>
                 -DSCRIPT=${TVS_SCRIPTS}/runtime/timeout.pas -DEXPECT_EXIT=2
                 -DTIMEOUT=200 "-DEXPECT_STDOUT=started\\r\\n"
                 "-DEXPECT_STDERR_REGEX=Runtime Error: Script was stopped\\."
                 -P ${TVS_RUN_CHECK})
add_test(NAME tervalo_run.memory_limit
         COMMAND ${CMAKE_COMMAND} -DTERVALO=$<TARGET_FILE:tervalo>
                 -DSCRIPT=${TVS_SCRIPTS}/limits/doubling.pas -DEXPECT_EXIT=2
                 -DMEMORY_LIMIT=4 "-DEXPECT_STDOUT=before\\r\\n"
                 "-DEXPECT_STDERR_REGEX=^Runtime Error: Out of memory \\(limit 4 MiB\\) \\[line: 6, column: 1\\]"
                 -P ${TVS_RUN_CHECK})
# An exception nothing catches: its message, position, calls and class on
# stderr.
add_test(NAME tervalo_run.unhandled_exception
         COMMAND ${CMAKE_COMMAND} -DTERVALO=$<TARGET_FILE:tervalo>
                 -DSCRIPT=${TVS_SCRIPTS}/exceptions/unhandled.pas -DEXPECT_EXIT=2
                 "-DEXPECT_STDOUT=loading\\r\\n"
                 "-DEXPECT_STDERR_REGEX=^Runtime Error: User defined exception: nothing to parse in Load \\[line: 8, column: 5\\]\r?\nLoad \\[line: 13, column: 3\\]\r?\n \\[line: 15, column: 1\\]\r?\nException class: EParse\r?\n$"
                 -P ${TVS_RUN_CHECK})
# Handlers that catch everything do not keep the time-out from ending a run.
add_test(NAME tervalo_run.timeout_passes_handlers
         COMMAND ${CMAKE_COMMAND} -DTERVALO=$<TARGET_FILE:tervalo>
                 -DSCRIPT=${TVS_SCRIPTS}/exceptions/fixtures/stop_not_caught.pas -DEXPECT_EXIT=2
                 -DTIMEOUT=200 "-DEXPECT_STDOUT=started\\r\\n"
                 "-DEXPECT_STDERR_REGEX=Runtime Error: Script was stopped\\."
                 -P ${TVS_RUN_CHECK})
add_test(NAME tervalo_run.missing_file
         COMMAND ${CMAKE_COMMAND} -DTERVALO=$<TARGET_FILE:tervalo>
                 -DSCRIPT=${TVS_SCRIPTS}/no_such_script.pas -DEXPECT_EXIT=66 -DEXPECT_STDOUT=
                 -P ${TVS_RUN_CHECK})
# Include files come from the script's folder, wherever tervalo runs.
add_test(NAME tervalo_run.includes_from_script_folder
         COMMAND ${CMAKE_COMMAND} -DTERVALO=$<TARGET_FILE:tervalo>
                 -DSCRIPT=${TVS_SCRIPTS}/includes/once.pas -DEXPECT_EXIT=0
                 "-DEXPECT_STDOUT=once\\r\\nonce\\r\\n"
                 "-DEXPECT_STDERR_REGEX=^Warning: Filename case does not match"
                 -P ${TVS_RUN_CHECK})
# Units too, and their initialization and finalization reach stdout.
add_test(NAME tervalo_run.units_from_script_folder
         COMMAND ${CMAKE_COMMAND} -DTERVALO=$<TARGET_FILE:tervalo>
                 -DSCRIPT=${TVS_SCRIPTS}/units/fixtures/app.pas -DEXPECT_EXIT=0
                 "-DEXPECT_STDOUT=init Helpers\\r\\ninit Tools, Helpers first: !\\r\\nhello, run! #1\\r\\nfinal Tools\\r\\nfinal Helpers\\r\\n"
                 -P ${TVS_RUN_CHECK})
# The symbol listing names the script as the command line does; a script
# that does not compile lists what was read and fails.
set(TVS_SYMBOLS_CASE "${TVS_SCRIPTS}/symbols/compile_error.pas")
add_test(NAME tervalo_run.symbols
         COMMAND ${CMAKE_COMMAND} -DTERVALO=$<TARGET_FILE:tervalo>
                 -DSCRIPT=${TVS_SYMBOLS_CASE} -DSYMBOLS=1 -DEXPECT_EXIT=1
                 "-DEXPECT_STDOUT=counted variable declaration+write ${TVS_SYMBOLS_CASE}:3:5\\ncounted variable read ${TVS_SYMBOLS_CASE}:4:9\\nPrintLn procedure reference ${TVS_SYMBOLS_CASE}:4:1\\n"
                 "-DEXPECT_STDERR_REGEX=^Syntax Error: Unknown name \"missing\""
                 -P ${TVS_RUN_CHECK})
# The script runs on the main thread of "tervalo run": its stack must hold
# the deepest recursion scripts are allowed.
add_test(NAME tervalo_run.recursion_limit
         COMMAND ${CMAKE_COMMAND} -DTERVALO=$<TARGET_FILE:tervalo>
                 -DSCRIPT=${TVS_SCRIPTS}/routines/recursion_limit.pas -DEXPECT_EXIT=2
                 "-DEXPECT_STDOUT=1023\\r\\n"
                 "-DEXPECT_STDERR_REGEX=^Runtime Error: Maximal recursion exceeded \\(1024 calls\\) in Depth"
                 -P ${TVS_RUN_CHECK})

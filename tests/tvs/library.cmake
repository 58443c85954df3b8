# Tests of the built-in function libraries and of the adapter that makes
# plain functions into built-ins, relative to this folder.
set(TVS_LIBRARY_TESTS
    tvsFunctions_test.cpp
    tvsMathFunctions_test.cpp
    tvsStringFunctions_test.cpp
    tvsTimeFunctions_test.cpp
)

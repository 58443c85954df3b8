# The built-in function libraries: the plain functions of each library and
# their registration in the internal unit.
set(TVS_LIBRARY_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tvsStringFunctions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tvsStringFunctions_Register.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tvsMathFunctions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tvsTimeFunctions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tvsVariantFunctions.cpp
)

# A command started once per use (tervalo run, tervalo serve) pays for every
# shared library it loads: resolving the C++ runtime's and ICU's symbols
# costs more than compiling and running a small script. A target whose
# property TERVALO_STATIC_RUNTIME is set links their archives in instead;
# every other target (the tests, the desktop window) keeps the shared ones.

# Makes target an interface library that stands for the shared library
# target `shared`, or for the archives named in ARGN (lib<name>.a) where the
# consumer asks for a static runtime. Without those archives it is the
# shared library everywhere.
function(tervalo_runtime_library target shared)
    set(archives)
    foreach(name IN LISTS ARGN)
        find_library(TERVALO_ARCHIVE_${name} NAMES lib${name}.a)
        if(NOT TERVALO_ARCHIVE_${name})
            set(archives)
            break()
        endif()
        list(APPEND archives ${TERVALO_ARCHIVE_${name}})
    endforeach()
    add_library(${target} INTERFACE)
    if(NOT archives)
        target_link_libraries(${target} INTERFACE ${shared})
        return()
    endif()
    set(static "$<BOOL:$<TARGET_PROPERTY:TERVALO_STATIC_RUNTIME>>")
    target_include_directories(${target} INTERFACE
        $<TARGET_PROPERTY:${shared},INTERFACE_INCLUDE_DIRECTORIES>)
    target_link_libraries(${target} INTERFACE "$<$<NOT:${static}>:${shared}>")
    foreach(archive IN LISTS archives)
        target_link_libraries(${target} INTERFACE "$<${static}:${archive}>")
    endforeach()
    target_link_libraries(${target} INTERFACE "$<${static}:${CMAKE_DL_LIBS}>" "$<${static}:m>")
endfunction()

# Asks for the static runtime on an executable. Not under the sanitizers,
# whose runtime wants the shared C++ library.
function(tervalo_static_runtime target)
    if(TERVALO_SANITIZE)
        return()
    endif()
    set_target_properties(${target} PROPERTIES TERVALO_STATIC_RUNTIME ON)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
    # The relocations of a position-independent program, packed: fewer
    # pages to read and write while it starts.
    include(CheckLinkerFlag)
    check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" TERVALO_HAVE_PACKED_RELOCS)
    if(TERVALO_HAVE_PACKED_RELOCS)
        target_link_options(${target} PRIVATE "-Wl,-z,pack-relative-relocs")
    endif()
endfunction()

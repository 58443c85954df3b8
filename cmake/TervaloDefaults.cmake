# Warnings and the sanitizer switch, applied to every target of the project.

option(TERVALO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
# Thread sanitizer cannot be combined with the address sanitizer, so it is a
# switch of its own.
option(TERVALO_SANITIZE_THREAD "Build with ThreadSanitizer" OFF)
# Coverage instrumentation for libFuzzer on every target (clang only); the
# fuzz targets in fuzz/ then link the fuzzer's own main.
option(TERVALO_FUZZ "Build the libFuzzer targets (clang)" OFF)

function(tervalo_defaults target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
        -Wimplicit-fallthrough)
    if(TERVALO_SANITIZE)
        target_compile_options(${target} PRIVATE
            -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()
    if(TERVALO_SANITIZE_THREAD)
        # Asio's fences are not understood by the sanitizer; GCC says so for
        # every file that includes it, which the dev preset makes an error.
        target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer -Wno-tsan)
        target_link_options(${target} PRIVATE -fsanitize=thread)
    endif()
    if(TERVALO_FUZZ)
        target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
    # Nodes and symbols are told apart by exact class (typeid(*node)), which
    # clang flags as an operand with side effects.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        target_compile_options(${target} PRIVATE -Wno-potentially-evaluated-expression)
    endif()
endfunction()

# The engine mixes int64, double and char16_t all day: narrowing must be explicit.
function(tervalo_engine_defaults target)
    tervalo_defaults(${target})
    target_compile_options(${target} PRIVATE -Wconversion)
    # clang's -Wconversion also warns of every signed index, which GCC's
    # leaves to -Wsign-conversion; the rule is GCC's.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        target_compile_options(${target} PRIVATE -Wno-sign-conversion)
    endif()
endfunction()

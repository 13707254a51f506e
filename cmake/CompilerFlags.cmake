# Compiler flags and build options shared by every target of the project.

option(SOLVARINDE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(SOLVARINDE_WERROR "Treat warnings as errors" ON)

set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# Only what a target exports on purpose is visible outside it; the plugin
# additionally restricts its exports with a linker version script.
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

set(SOLVARINDE_WARNING_FLAGS -Wall -Wextra -Wpedantic -Wshadow -Wcast-align -Wformat=2 -Wimplicit-fallthrough)
if(SOLVARINDE_WERROR)
  list(APPEND SOLVARINDE_WARNING_FLAGS -Werror)
endif()
add_compile_options("$<$<COMPILE_LANGUAGE:CXX,C>:${SOLVARINDE_WARNING_FLAGS}>")
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>")

if(SOLVARINDE_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX,C>:${_san}>")
  add_link_options(-fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Clang links its sanitizer runtime statically, and only into executables: the plugin, linked
    # with no undefined symbols allowed, would have no runtime to resolve against. Everything takes
    # the shared runtime instead (GCC's default), so the plugin and the program that loads it share
    # one; it lives outside the loader's search path, hence the run path.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir
                    OUTPUT_VARIABLE _san_runtime_dir OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE _san_result)
    if(NOT _san_result EQUAL 0 OR NOT IS_DIRECTORY "${_san_runtime_dir}")
      message(FATAL_ERROR "SOLVARINDE_SANITIZE: ${CMAKE_CXX_COMPILER} names no sanitizer runtime folder")
    endif()
    add_link_options(-shared-libasan "-Wl,-rpath,${_san_runtime_dir}")
  endif()
endif()

# Fast math for the kernel sources built by the host compiler (the CPU device layer), as nvcc's
# --use_fast_math gives the CUDA build: it lets the row loops call the vector maths library. A division
# by a per-pixel value stays a division, in scalar code (-fno-reciprocal-math) and in vector loops, where
# GCC would otherwise use a reciprocal estimate with one Newton step, which is not exact and turns a
# division by infinity into NaN (a sigmoid of a very bright pixel, for one). GCC's fast math still turns
# a division by a constant, or by a value that holds for the whole loop, into a multiplication by the
# correctly rounded reciprocal, within about an ulp of the quotient.
set(SOLVARINDE_KERNEL_HOST_FLAGS -ffast-math -fno-reciprocal-math)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND SOLVARINDE_KERNEL_HOST_FLAGS -mno-recip)
  # On x86 GCC schedules only after register allocation, within the order the allocation fixed. A row
  # loop of the look is one long block of dependent chains (an exp2 on a log2 on a quotient), several
  # of them independent (the channels, the contrast curve's evaluations); emitted one after another,
  # they are too long for the processor to overlap. Scheduling before allocation as well, weighed
  # against register pressure, interleaves them: the 1D look's loop runs about a third faster. It only
  # reorders instructions, so every result stays the same to the bit.
  list(APPEND SOLVARINDE_KERNEL_HOST_FLAGS -fschedule-insns -fsched-pressure)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # Clang reports every `omp simd` loop it leaves scalar as a warning; the row loops are a speed matter,
  # not a correctness one, and the GCC build is the one measured.
  list(APPEND SOLVARINDE_KERNEL_HOST_FLAGS -Wno-pass-failed)
endif()

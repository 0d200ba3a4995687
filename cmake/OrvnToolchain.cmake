# Compiler launcher, warnings and sanitizers shared by every target of ours.

find_program(ORVN_CCACHE ccache)
if(ORVN_CCACHE)
  # The units that load a precompiled header are cached only when ccache is told that the
  # header's own definitions and time stamps do not change what they compile to.
  set(_orvn_launcher env "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime" "${ORVN_CCACHE}")
  set(CMAKE_C_COMPILER_LAUNCHER ${_orvn_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_orvn_launcher})
endif()

# What the compiler writes (__FILE__ in assertion and log lines, debug information) names the
# source and build folders as "." and "build", never the builder's home: a log that goes out
# with a crash report must not carry the name of whoever built the program. The build folder
# comes last, as the later map wins where one folder holds the other.
add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}=." "-ffile-prefix-map=${PROJECT_BINARY_DIR}=build")

# mold links the many test programs, each carrying all of JUCE, in a fraction of the
# time of the default linker; without it the default linker does the same job.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=mold ORVN_HAS_MOLD)
if(ORVN_HAS_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

# Sanitizers apply to everything, JUCE included: the thread sanitizer reports
# false races when only part of a program is instrumented.
# Undefined behaviour ends the program, except out-of-bounds indexes and enum loads: those
# can be let through by name for library code we take as it is (scripts/ubsan.supp), and end
# the program everywhere else too.
if(ORVN_SANITIZE)
  set(_orvn_sanitize_flags -fsanitize=${ORVN_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  if(ORVN_SANITIZE MATCHES "undefined")
    list(APPEND _orvn_sanitize_flags -fsanitize-recover=bounds,enum)
  endif()
  add_compile_options(${_orvn_sanitize_flags})
  add_link_options(${_orvn_sanitize_flags})
endif()

# Our own code keeps -Wall -Wextra at zero warnings; third-party code is not ours to fix.
function(orvn_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# orvn_add_library(name SOURCES ... [INCLUDE_ROOT dir] [PUBLIC ...] [PRIVATE ...]): one
# subsystem's static library. Its headers are included by their path under INCLUDE_ROOT
# (renderer/Source unless given), e.g. "DSP/Renderer/VBAP_mixer.h".
function(orvn_add_library name)
  cmake_parse_arguments(ARG "" "INCLUDE_ROOT" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  if(NOT ARG_INCLUDE_ROOT)
    set(ARG_INCLUDE_ROOT "${PROJECT_SOURCE_DIR}/renderer/Source")
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${ARG_INCLUDE_ROOT}")
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  orvn_warnings(${name})
endfunction()

# Compiler launcher, warnings and sanitizers shared by every target of ours.

find_program(ORVN_CCACHE ccache)
if(ORVN_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER "${ORVN_CCACHE}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${ORVN_CCACHE}")
endif()

# Sanitizers apply to everything, JUCE included: the thread sanitizer reports
# false races when only part of a program is instrumented.
if(ORVN_SANITIZE)
  set(_orvn_sanitize_flags -fsanitize=${ORVN_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${_orvn_sanitize_flags})
  add_link_options(${_orvn_sanitize_flags})
endif()

# Our own code keeps -Wall -Wextra at zero warnings; third-party code is not ours to fix.
function(orvn_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# One set of compiler settings for every target of the project, on both
# toolchains: the same standard, the same warnings, warnings as errors.
# BRASTOVINA_SANITIZE (e.g. "address,undefined" or "thread") instruments
# every target of ours for the sanitizer builds of the tests.
function(brastovina_settings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  if(BRASTOVINA_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=${BRASTOVINA_SANITIZE} -fno-omit-frame-pointer
      -fno-sanitize-recover=all)
    target_link_options(${target} PRIVATE -fsanitize=${BRASTOVINA_SANITIZE})
  endif()
endfunction()

# Compiler warnings. The project's own targets build with -Wall -Wextra;
# ORVAN_WERROR (CI's normal and release builds) turns every warning into an
# error, so a new one fails the run instead of scrolling past. Sanitizer
# builds leave it off: GCC's sanitizer instrumentation reports warnings of
# its own that are not about the code.
option(ORVAN_WERROR "Fail the build on any compiler warning" OFF)
if(ORVAN_WERROR)
  add_compile_options(-Werror)
endif()

# GCC 12 (Debian 12's compiler, native and mingw-w64) reports -Wrestrict
# inside libstdc++'s std::string (char_traits::copy "accessing
# 9223372036854775810 or more bytes at offsets [2, ...]") where it inlines
# the assignment or append of a short literal at -O2 and above. No such copy
# exists: it is a false positive of that compiler release, gone in later ones.
# orvan_sin_restrict_gcc12(DIRECTORY <dir> SOURCES <file>...) silences it on
# the given files of the targets defined in <dir> (call it once that folder
# has been added), for GCC 12 only, so any other compiler still checks them.
function(orvan_sin_restrict_gcc12)
  cmake_parse_arguments(ARG "" "DIRECTORY" "SOURCES" ${ARGN})
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 12 OR
     CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 13)
    return()
  endif()
  set_property(SOURCE ${ARG_SOURCES} DIRECTORY ${ARG_DIRECTORY} APPEND
               PROPERTY COMPILE_OPTIONS -Wno-restrict)
endfunction()

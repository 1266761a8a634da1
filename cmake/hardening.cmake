# The programs are built hardened, as Debian's own packages are (dpkg-buildflags): stack
# protection, stack clash protection, control-flow protection of the processor, fortified
# C library calls where the compiler optimises, and linking with read-only relocations
# bound at start. Each flag is added only where the compiler or linker accepts it, so the
# arm64 cross build and the clang trees get what they support.
# The programs are position independent executables because Debian's compilers (gcc, clang
# and the arm64 cross gcc) make them so by default; the package tests check it. Asking CMake
# for position independent code would compile the static libraries with -fPIC, which costs
# the scanner about a third of its speed.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

set(hardening_flags -fstack-protector-strong -fstack-clash-protection)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86)$")
  list(APPEND hardening_flags -fcf-protection)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  list(APPEND hardening_flags -mbranch-protection=standard)
endif()
foreach(flag IN LISTS hardening_flags)
  string(MAKE_C_IDENTIFIER "accepts${flag}" accepted)
  check_cxx_compiler_flag(${flag} ${accepted})
  if(${accepted})
    add_compile_options(${flag})
  endif()
endforeach()

# Fortified calls need optimisation (glibc warns without it), and a sanitizer's checks of
# the same calls are weakened by them, so sanitized builds go without.
# detag_fortified is 1 in a fortified build, else 0 (a generator expression, for the tests).
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
  set(detag_fortified 0)
else()
  set(detag_fortified "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
endif()
add_compile_options("$<${detag_fortified}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")

foreach(flag -z,relro -z,now)
  string(MAKE_C_IDENTIFIER "links${flag}" accepted)
  check_linker_flag(CXX "LINKER:${flag}" ${accepted})
  if(${accepted})
    add_link_options("LINKER:${flag}")
  endif()
endforeach()

# Read by ctest before it starts the tests: every test, and every program a test starts,
# inherits this environment.

# Captures, textures and frame buffers take megabytes each. With this setting glibc's malloc
# hands them out in huge pages, a few page faults each instead of thousands: page faults are a
# large part of what an X or GL test costs on a virtual machine.
set(ENV{GLIBC_TUNABLES} "glibc.malloc.hugetlb=1")

# Mesa's software rasteriser starts a thread per processor in every GL process; with a test per
# processor running, two each are plenty.
set(ENV{LP_NUM_THREADS} 2)

# The sanitizer build checks for leaks at every process's exit, the programs and helpers the
# tests start included, with the repository's list of third-party leaks to ignore. Settings a
# developer gives are kept; only the list is added to them, by its absolute path, since the
# tests run from folders of their own.
# use_tls=0: GCC 12's leak checker crashes ("Tracer caught signal 11") reading a bogus dynamic
# TLS block that it has recorded for a thread of a GL process, and then fails a test that leaked
# nothing. Without thread-local storage as a root the check can only report more, not less; the
# one allocation it then reports is the dynamic loader's own (LeakSanitizer.supp).
if("$ENV{ASAN_OPTIONS}" STREQUAL "")
    set(ENV{ASAN_OPTIONS} "detect_leaks=1:abort_on_error=0")
endif()
if("$ENV{UBSAN_OPTIONS}" STREQUAL "")
    set(ENV{UBSAN_OPTIONS} "print_stacktrace=1:halt_on_error=1")
endif()
if(NOT "$ENV{LSAN_OPTIONS}" MATCHES "suppressions=")
    set(orvia_lsan_options "suppressions=${CMAKE_CURRENT_LIST_DIR}/LeakSanitizer.supp:print_suppressions=0:use_tls=0")
    if(NOT "$ENV{LSAN_OPTIONS}" STREQUAL "")
        string(PREPEND orvia_lsan_options "$ENV{LSAN_OPTIONS}:")
    endif()
    set(ENV{LSAN_OPTIONS} "${orvia_lsan_options}")
endif()

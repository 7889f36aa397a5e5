# Read by ctest before it starts the tests: every test, and every program a test starts,
# inherits this environment.

# Captures, textures and frame buffers take megabytes each. With this setting glibc's malloc
# hands them out in huge pages, a few page faults each instead of thousands: page faults are a
# large part of what an X or GL test costs on a virtual machine.
set(ENV{GLIBC_TUNABLES} "glibc.malloc.hugetlb=1")

# Mesa's software rasteriser starts a thread per processor in every GL process; with a test per
# processor running, two each are plenty.
set(ENV{LP_NUM_THREADS} 2)

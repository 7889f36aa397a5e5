# Read by ctest after it has listed the tests. A test's COST orders the start of a run that
# ctest has not timed yet (longest first); once it has, its own timings take over.

# Twenty rounds of shutting three systems down, each waiting out the 100 ms shutdown poll.
set_tests_properties(SystemShutdownTiming.EndsAtAnyMomentAfterExecutionStarted PROPERTIES COST 100)

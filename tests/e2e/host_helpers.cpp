// The backends' host helpers (Xvfb, processes, PNG reading), built into this
// test program as well so both suites drive the host the same way.
#include "tests/host/host_e2e.cpp"  // NOLINT(bugprone-suspicious-include)

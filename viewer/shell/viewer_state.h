#pragma once
// Every program-wide record of the viewer back to its state at program start,
// so that a test or a fuzz input starts from a fresh program as a fresh run
// would. A new record offers a reset_*() of its own beside it and is added to
// the list in viewer_state.cpp.
void reset_viewer_state();

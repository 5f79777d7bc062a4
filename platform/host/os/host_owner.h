#pragma once
#include "platform/host_only.h"
// Marks that name this process in the names of the temporaries it leaves
// while it works, so that a later run can tell a dead owner's leftovers from
// a living one's: the process id and its start time (an id the system gave
// again to another process comes with another start time).
#include <string>

// "PID-START" of this process, digits only.
const std::string& host_owner_mark();
// The process a mark names has ended (a malformed mark names none).
bool host_owner_gone(const std::string& mark);
// The mark at the start of `text` ("4242-98765-..." gives "4242-98765"), or
// empty; `rest` is what follows it.
std::string host_owner_mark_in(const std::string& text, std::string* rest = nullptr);

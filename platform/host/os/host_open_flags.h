#pragma once
#include "platform/host_only.h"
// Open flags shared by the openers of this folder; not for other callers.
#include "platform/host/os/host_files.h"

// Flags for `access`, never waiting on a pipe or device nor taking a terminal.
int host_open_flags(HostAccess access);
// Keeps an opened entry only when it is a plain file or folder (a look keeps
// anything) and gives a kept file its blocking reads back.
int host_settle_opened(HostFile& file, HostAccess access);

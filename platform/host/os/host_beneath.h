#pragma once
#include "platform/host_only.h"
// Opening entries beneath a folder so that no link, however it is swapped in
// or out meanwhile, leads outside it.
#include <string>
#include <vector>

#include "platform/host/os/host_files.h"

// A folder that opens stay beneath, and the absolute host paths that name it
// (an absolute link through one of them stays inside).
struct HostRoot {
  HostFile folder;
  std::vector<std::string> names;
};

// An entry at `relative` ('/'-separated) beneath the root. Links are followed
// while they stay beneath; one that leads out fails with EXDEV. Unless only
// looked at, the entry must be a plain file or folder (else EACCES); a pipe
// or device swapped in is never waited on.
int host_open_beneath(const HostRoot& root, const std::string& relative, HostAccess access,
                      HostFile& out);
// The same, one component at a time: what a kernel without a one-step
// resolver gets, and how absolute links that stay inside are followed.
int host_open_beneath_by_walk(const HostRoot& root, const std::string& relative, HostAccess access,
                              HostFile& out);

#pragma once
#include "platform/host_only.h"
// Asking the terminal which pictures it takes: a kitty graphics query for a
// one-pixel image, then the primary device attributes, which every terminal
// answers (sixel is attribute 4). The answer is complete once the device
// attributes arrive; a terminal that says nothing in time gets half blocks.
#include <string>

#include "platform/host/backend.h"

inline constexpr char TERMINAL_GRAPHICS_QUERY[] =
    "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[c";
constexpr int TERMINAL_QUERY_MS = 300;

struct TerminalQueryAnswer {
  bool complete = false;
  TerminalGraphics graphics = TerminalGraphics::BLOCKS;
  // What came that is no answer (keys typed meanwhile), in order.
  std::string other_input;
};
TerminalQueryAnswer terminal_query_answer(const std::string& received);

/*
 * Keeps the sound sources in one list. Registering a known name overwrites its entry in place,
 * which keeps the order.
 */
#include "platform/machine/sound_sources.h"

#include <algorithm>
#include <string_view>

namespace {
std::vector<SoundSource> g_sources;
}

void sound_source_register(const SoundSource& source) {
  auto same = std::find_if(g_sources.begin(), g_sources.end(), [&](const SoundSource& s) {
    // Compares text, not pointers, so names must not be null.
    return std::string_view(s.name) == source.name;
  });
  if (same != g_sources.end())
    *same = source;
  else
    g_sources.push_back(source);
}

void sound_sources_forget_all() { g_sources.clear(); }

const std::vector<SoundSource>& sound_sources() { return g_sources; }

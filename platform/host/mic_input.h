#pragma once
#include "platform/host_only.h"
// The WAV file that the sound card's recording input hears (machine option
// mic=FILE.wav): integer PCM of 8 or 16 bits (plain or extensible), up to
// eight channels, mixed to one. A sound chunk longer than the file (cut
// short, or streamed with sizes never filled in) holds what is there.
// The file is the user's but may be anything: whatever does not hold
// together as such a file is refused with a one-line reason.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine/machine.h"

// Larger files are refused rather than read into memory.
constexpr uint64_t MIC_FILE_MAX_BYTES = 64ull * 1024 * 1024;
constexpr uint32_t MIC_RATE_MAX_HZ = 192000;

bool load_mic_sound(const std::string& path, MicSound& out, std::string& error);
// The same from the file's bytes.
bool parse_mic_wav(const std::vector<uint8_t>& bytes, MicSound& out, std::string& reason);

#pragma once
// Version 1 to 2 in two halves: the whole file read into memory with its
// frame list converted, then written under a temporary name that replaces
// the source only when every write went well.
#include <cstdint>

#include "converters/conversion_result.h"
#include "converters/old_formats.h"
#include "platform/machine/far_ptr.h"

namespace zmconv12 {

constexpr int MAX_SCREEN_BLOCKS = 20;
constexpr uint16_t MAX_FRAME_BYTES = 32767;
// Ends a title early: the complement of a line feed.
constexpr uint8_t STORED_LINE_FEED = 0xF5;

struct Zmconv12State {
  FarPtr screens[MAX_SCREEN_BLOCKS] = {};
  FarPtr frame_bytes = NULL_FAR;
  FarPtr frame_list = NULL_FAR;
  // What the write half puts in the version 2 header (author stays zero).
  AnimationHeaderV2 header;
};
extern Zmconv12State state;
void reset_state();

ConversionResult read_v1_file(const char* path);
ConversionResult write_v2_file(const char* path);
// The frame byte buffer into the frame list buffer, by the header's format.
void convert_frame_codes();
void release_buffers();

// A title ends at the first stored line feed in front of its first zero.
void cut_title_at_line_feed(uint8_t* title);

}  // namespace zmconv12

#pragma once
// Reading a whole animation into memory, the picture store it fills, and the
// header probe used by the file information line.
#include <cstdint>

#include "common/format/animation_format.h"
#include "platform/machine/far_ptr.h"
#include "viewer/anim/load_status.h"

// The store's tables are sized for the format's limits.
constexpr int MAX_PICTURES = ZM_MAX_PICTURES;
constexpr int MAX_CLIPS = ZM_MAX_CLIPS;
constexpr int TEXT_FIELD_SIZE = static_cast<int>(ZM_TEXT_FIELD_SIZE);
constexpr uint32_t TRANSFER_BUFFER_SIZE = 64000;

// Header data of the last load or probe (texts plain, NUL-terminated).
struct LoadedHeader {
  uint8_t version = 0;
  uint8_t screen_format = 0;
  uint16_t author_check = 0;
  char title[TEXT_FIELD_SIZE + 1] = {};
  char author[TEXT_FIELD_SIZE + 1] = {};
  uint16_t picture_count = 0;
  uint16_t frame_list_length = 0;
  uint16_t sound_count = 0;
  uint8_t palette[768] = {};
};

struct PictureStore {
  int16_t width[MAX_PICTURES] = {};
  int16_t height[MAX_PICTURES] = {};
  uint16_t xms_handle[MAX_PICTURES] = {};
  FarPtr conventional[MAX_PICTURES] = {};
};

struct AnimationState {
  LoadedHeader header;
  PictureStore pictures;
  FarPtr clip_table[MAX_CLIPS] = {};
  // Bytes of each clip block, so sound output never reads past a clip.
  uint32_t clip_length[MAX_CLIPS] = {};
  FarPtr frame_list = NULL_FAR;
  FarPtr transfer_buffer = NULL_FAR;
  bool xms_present = false;
};

extern AnimationState animation;
void reset_animation_state();

LoadStatus load_animation(const char* path);
void release_animation();
LoadStatus probe_header(const char* path);

// Steps of load_animation, on a file positioned where each step begins.
LoadStatus load_body(uint16_t handle);
LoadStatus load_picture(uint16_t handle, int picture);
// Undoes the complement of the stored title and author in place.
void decode_texts();
// The check over the stored (still complemented) author.
uint16_t author_check_value();

#include "viewer/playback/player.h"

#include <cstring>

#include "common/format/animation_format.h"
#include "common/format/frame_commands.h"
#include "common/textscreen/text_screen.h"
#include "platform/machine/memory.h"
#include "viewer/anim/loader.h"
#include "viewer/playback/drawing.h"
#include "viewer/playback/player_sound.h"
#include "viewer/playback/timing.h"
#include "viewer/playback/vga_display.h"
#include "viewer/shell/child_process.h"
#include "viewer/shell/shell_state.h"
#include "viewer/sound/sound_device.h"
#include "viewer/textui/keyboard.h"

namespace {
constexpr PlayResult PLAYING = 0;
constexpr int16_t NO_CLIP = -1;
constexpr uint16_t WAIT_UNIT_MS = 10;
constexpr char CHAIN_EXTENSION[] = ".ZM";

struct PlayerState {
  const uint8_t* list = nullptr;  // the frame list block
  uint32_t length = 0;            // its entries
  uint32_t index = 0;             // entry being carried out
  PlayResult result = PLAYING;
  PictureState picture;
  bool keys_enabled = true;
  uint32_t loop_position = 0;
  uint16_t loop_count = 0;
  int16_t looping_clip = NO_CLIP;
  uint16_t text_column = 1;
  uint16_t text_row = 1;
  uint8_t text_colour = 0;
  char text[TEXT_BUFFER_SIZE] = {};
};

constexpr uint16_t LOW_BYTE = 0xFF;
// Text in mode 13h: 40 columns of the 8-pixel graphics font.
constexpr uint16_t GRAPHICS_TEXT_COLUMNS = 40;

uint16_t entry_at(const PlayerState& s, uint32_t i) { return frame_entry(s.list, i); }

// Reads the operands after the command; a command whose operands would run
// past the end of the list takes the rest of the list and does nothing.
bool take_operands(PlayerState& s, uint16_t* out) {
  const FrameCommand c = decode_command(s.list, s.length, s.index);
  s.index = c.last;
  if (!c.complete) return false;
  for (uint32_t k = 0; k < c.operand_count; ++k) out[k] = c.operands[k];
  return true;
}

// The low bytes of a run ended by a zero word, at most `capacity` - 1 of
// them kept; `run_length` counts them all. The index is left on the zero word.
bool take_run(PlayerState& s, char* out, uint32_t capacity, uint32_t& run_length) {
  const FrameCommand c = decode_command(s.list, s.length, s.index);
  s.index = c.last;
  if (!c.complete) return false;
  run_length = c.run_length;
  uint32_t kept = run_length < capacity - 1 ? run_length : capacity - 1;
  for (uint32_t k = 0; k < kept; ++k) out[k] = run_character(entry_at(s, c.run_start + k));
  out[kept] = '\0';
  return true;
}

void keep_alive(const PlayerState& s) {
  if (s.looping_clip != NO_CLIP && !player_clip_playing())
    player_start_clip(static_cast<uint16_t>(s.looping_clip));
}

void start_clip(uint16_t n) {
  if (player_clip_playing()) player_stop_clip();
  player_start_clip(n);
}

void picture_step(PlayerState& s, uint16_t e) {
  keep_alive(s);
  if (e >= animation.header.picture_count) return;
  corrected_delay(timing.speed_value);
  draw_picture(e, s.picture);
}

void start_motion(PlayerState& s, Motion& axis, Motion motion) {
  axis = motion;
  if (s.picture.placement == PLACE_CENTRED) s.picture.placement = PLACE_FREE;
}

void show_text(PlayerState& s) {
  uint32_t run_length = 0;
  if (!take_run(s, s.text, TEXT_BUFFER_SIZE, run_length)) return;
  auto length = static_cast<uint16_t>(std::strlen(s.text));
  // A text that would run past the last column moves left to end there.
  const int last_start = GRAPHICS_TEXT_COLUMNS + 1 - length;
  if (last_start < s.text_column) s.text_column = static_cast<uint16_t>(last_start);
  draw_text(s.text_column, s.text_row, s.text, s.text_colour);
}

void chain(PlayerState& s) {
  char name[MAX_CHAIN_RUN + 1] = {};
  uint32_t run_length = 0;
  if (!take_run(s, name, sizeof name, run_length)) return;
  // A name that is not a plain base name in this directory ends the animation
  // rather than reach another folder or overrun the file name.
  if (!chain_name_allowed(name, run_length)) {
    s.result = PLAY_ENDED;
    return;
  }
  std::strcpy(shell.current_file_name, name);
  std::strcat(shell.current_file_name, CHAIN_EXTENSION);
  s.result = PLAY_CHAIN;
}

void wait_sound() {
  while (player_clip_playing() && !key_waiting()) {
  }
}

void run_command(PlayerState& s, uint16_t code) {
  int speed_step = 0;
  if (speed_command_step(code, speed_step)) {
    change_speed(speed_step);
    return;
  }
  uint16_t op[MAX_COMMAND_OPERANDS] = {};
  switch (code) {
    case CMD_STOP_VERTICAL:
      s.picture.vertical = MOTION_NONE;
      break;
    case CMD_STOP_HORIZONTAL:
      s.picture.horizontal = MOTION_NONE;
      break;
    case CMD_PLACE_WRAP:
      s.picture.placement = PLACE_WRAP;
      break;
    case CMD_PLACE_INSIDE:
      s.picture.placement = PLACE_INSIDE;
      break;
    case CMD_PLACE_CENTRED:
      s.picture.placement = PLACE_CENTRED;
      break;
    case CMD_PLACE_FREE:
      s.picture.placement = PLACE_FREE;
      break;
    case CMD_SKIP_FIVE:
      take_operands(s, op);
      break;
    case CMD_WAIT_KEY:
      while (!key_waiting()) keep_alive(s);
      read_key();
      break;
    case CMD_TEXT:
      show_text(s);
      break;
    case CMD_TEXT_STYLE:
      if (take_operands(s, op)) {
        s.text_column = static_cast<uint16_t>(op[0] + 1);
        s.text_row = static_cast<uint16_t>(op[1] + 1);
        s.text_colour = static_cast<uint8_t>(op[2] & LOW_BYTE);
      }
      break;
    case CMD_POSITION:
      if (take_operands(s, op)) {
        s.picture.x = static_cast<int16_t>(op[0]);
        s.picture.y = static_cast<int16_t>(op[1]);
        if (s.picture.placement == PLACE_CENTRED) s.picture.placement = PLACE_FREE;
      }
      break;
    case CMD_CHAIN:
      chain(s);
      break;
    case CMD_KEYS_OFF:
      s.keys_enabled = false;
      break;
    case CMD_KEYS_ON:
      s.keys_enabled = true;
      break;
    case CMD_MOVE_UP:
      start_motion(s, s.picture.vertical, MOTION_BACK);
      break;
    case CMD_MOVE_DOWN:
      start_motion(s, s.picture.vertical, MOTION_FORWARD);
      break;
    case CMD_MOVE_LEFT:
      start_motion(s, s.picture.horizontal, MOTION_BACK);
      break;
    case CMD_MOVE_RIGHT:
      start_motion(s, s.picture.horizontal, MOTION_FORWARD);
      break;
    case CMD_SOUND_LOOP:
      if (take_operands(s, op) && static_cast<int16_t>(op[0]) != s.looping_clip) {
        s.looping_clip = static_cast<int16_t>(op[0]);
        start_clip(op[0]);
      }
      break;
    case CMD_SOUND_ONCE:
      if (take_operands(s, op)) {
        start_clip(op[0]);
        s.looping_clip = NO_CLIP;
      }
      break;
    case CMD_FILL_RECT:
      if (take_operands(s, op)) {
        fill_screen_rect(op[0], op[1], op[2], op[3], static_cast<uint8_t>(op[4] & LOW_BYTE));
      }
      break;
    case CMD_WAIT_SOUND:
      wait_sound();
      break;
    case CMD_END_AFTER_SOUND:
      s.result = PLAY_ENDED;
      wait_sound();
      break;
    case CMD_END:
      s.result = PLAY_ENDED;
      break;
    case CMD_WAIT:
      if (take_operands(s, op)) {
        for (uint16_t n = 0; n < op[0] && !key_waiting(); ++n) {
          keep_alive(s);
          corrected_delay(WAIT_UNIT_MS);
        }
      }
      break;
    case CMD_LOOP_END:
      if (s.loop_count != 0) {
        --s.loop_count;
        s.index = s.loop_position;
      }
      break;
    case CMD_LOOP_START:
      if (take_operands(s, op)) {
        s.loop_position = s.index;
        s.loop_count = op[0];
      }
      break;
    default:  // CMD_NOTHING and the codes the format does not list
      break;
  }
}

// Back from the shell on a cleared screen; later texts need the graphics
// character set, which the mode set dropped.
void shell_out() {
  if (player_clip_playing()) player_stop_clip();
  restore_text_mode();
  dos_shell();
  set_mode_13h();
  load_screen_font(FontTarget::GRAPHICS);
  load_palette();
}

void act_on_key(PlayerState& s, KeyCode key) {
  switch (key) {
    case KEY_ENTER:
    case KEY_SPACE:
      s.result = PLAY_ENDED;
      break;
    case KEY_ESC:
      s.result = PLAY_ESCAPED;
      break;
    case KEY_F2:
      toggle_sound();
      break;
    case KEY_F10:
      shell_out();
      break;
    default: {
      int step = 0;
      if (speed_key_step(key, step)) change_speed(step);
      break;
    }
  }
}

// The list block as host bytes, cut to what lies inside the megabyte.
bool open_list(PlayerState& s) {
  if (animation.frame_list.is_null() || animation.header.frame_list_length == 0) return false;
  uint32_t start = linear_address(animation.frame_list);
  uint32_t room = (MEMORY_SIZE - start) / FRAME_ENTRY_BYTES;
  s.list = mem_at(animation.frame_list);
  s.length = animation.header.frame_list_length < room ? animation.header.frame_list_length : room;
  return s.length > 0;
}
}  // namespace

PlayResult play_animation() {
  PlayerState s;
  if (!open_list(s)) return PLAY_ENDED;
  while (s.result == PLAYING) {
    uint16_t e = entry_at(s, s.index);
    if (e < FIRST_COMMAND) {
      picture_step(s, e);
    } else {
      run_command(s, e);
    }
    s.index = (s.index + 1) % s.length;
    if (key_waiting()) {
      KeyCode key = read_key();
      if (s.keys_enabled) act_on_key(s, key);
    }
  }
  // Whatever clip_playing says: after a marker the card may answer that
  // nothing plays while its transfer goes on into memory about to be freed.
  player_stop_clip();
  return s.result;
}

#pragma once
// The batch both converters share: the title window, the search over a
// pattern, one list line a file with its outcome.
#include <cstdint>

#include "converters/conversion_result.h"

using ConvertHalf = ConversionResult (*)(const char* path);

struct ConverterProgram {
  const char* title_line;  // put in the title window
  // show_result's texts by code; nullptr where a code prints nothing.
  const char* messages[CONVERSION_RESULT_COUNT];
  bool has_hidden_mode;
  // Held for the whole run (ZM-CONV's screen buffer); false: no memory.
  bool (*start)();
  void (*finish)();
  // The per-file conversion; a second half runs only after a first that gave 0.
  ConvertHalf first_half;
  ConvertHalf second_half;
};

// Exit statuses of a batch.
constexpr int BATCH_OK = 0;
constexpr int BATCH_NO_SCREEN_BUFFER = 1;
constexpr int BATCH_SOME_FAILED = 3;

int convert_batch(int argc, char** argv, const ConverterProgram& program);

// A "." at the cursor: silent in hidden mode and on redirected output.
void print_progress_dot();

// Moves to column 1 of the next list row; from row 20 on the oldest row goes.
void next_list_line();

struct FrontEndState {
  uint8_t hidden_mode = 0;
  char prefix[CONVERTER_PATH_SIZE] = {};
  char pattern[CONVERTER_PATH_SIZE] = "*.ZM";
  bool some_failed = false;
};
extern FrontEndState front_end;
void reset_front_end_state();

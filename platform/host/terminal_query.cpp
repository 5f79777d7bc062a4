/*
 * Walks once through the bytes received from the terminal and splits them into answers to the
 * graphics query and everything else, which is kept in order as other input. Nothing is remembered
 * between calls, so an answer that arrived in two parts is recognised only when `received` holds
 * both.
 */
#include "platform/host/terminal_query.h"

namespace {
constexpr char KITTY_ANSWER[] = "\x1b_Gi=31;";
constexpr char KITTY_OK[] = "OK";
constexpr char STRING_END[] = "\x1b\\";
constexpr char ATTRIBUTES_START[] = "\x1b[?";
constexpr char ATTRIBUTES_END = 'c';
constexpr int SIXEL_ATTRIBUTE = 4;
constexpr int DECIMAL = 10;
// Attributes are small numbers; longer ones are no sixel and must not overflow.
constexpr int ATTRIBUTE_LIMIT = 1000;
}  // namespace

TerminalQueryAnswer terminal_query_answer(const std::string& received) {
  TerminalQueryAnswer answer;
  bool kitty = false, sixel = false;
  size_t i = 0;
  while (i < received.size()) {
    if (received.compare(i, sizeof KITTY_ANSWER - 1, KITTY_ANSWER) == 0) {
      size_t end = received.find(STRING_END, i);
      if (end == std::string::npos) break;  // the rest is still to come
      size_t message = i + sizeof KITTY_ANSWER - 1;
      kitty = kitty || received.compare(message, end - message, KITTY_OK) == 0;
      i = end + sizeof STRING_END - 1;
      continue;
    }
    if (received.compare(i, sizeof ATTRIBUTES_START - 1, ATTRIBUTES_START) == 0) {
      size_t j = i + sizeof ATTRIBUTES_START - 1;
      int value = 0;
      bool has_digits = false;
      while (j < received.size() &&
             ((received[j] >= '0' && received[j] <= '9') || received[j] == ';')) {
        if (received[j] == ';') {
          sixel = sixel || (has_digits && value == SIXEL_ATTRIBUTE);
          value = 0;
          has_digits = false;
        } else if (value < ATTRIBUTE_LIMIT) {
          value = value * DECIMAL + (received[j] - '0');
          has_digits = true;
        }
        ++j;
      }
      // In "\x1b[?62;4c" the 62 is compared at the semicolon, but the 4 has no semicolon after it
      // and is compared here.
      if (j < received.size() && received[j] == ATTRIBUTES_END) {
        sixel = sixel || (has_digits && value == SIXEL_ATTRIBUTE);
        answer.complete = true;
        i = j + 1;
        continue;
      }
      if (j >= received.size()) break;  // still coming
    }
    answer.other_input += received[i];
    ++i;
  }
  // Kitty wins when the terminal reports both.
  answer.graphics = kitty   ? TerminalGraphics::KITTY
                    : sixel ? TerminalGraphics::SIXEL
                            : TerminalGraphics::BLOCKS;
  return answer;
}

/*
 * Gives platform_main the command line, the program's description and the converter's entry point,
 * zmconv12_main; what it returns is the exit status.
 */
#include "converters/zmconv12/zmconv12_main.h"
#include "platform/host/entry.h"

int main(int argc, char** argv) {
  // The exit statuses in this text must stay in step with those zmconv12_main returns.
  static const ProgramInfo info{
      "zmconv12",
      "ZMCONV12.EXE",
      "Converts ZM animation files from version 1 to version 2.",
      "[PATTERN]",
      true,
      "PATTERN is a DOS path (or a host path) whose last part may hold * and\n"
      "?; its extension is always taken as .ZM (default: every .ZM file of\n"
      "the current folder). One line a file says what became of it, in\n"
      "Italian (the manual page gives each in English). Then zm-conv takes\n"
      "the films on to version 3.\n"
      "\n"
      "Exit status: 0 every file found was converted, or there was none;\n"
      "2 a bad command line; 3 a file could not be converted.\n"};
  return platform_main(argc, argv, info, zmconv12_main);
}

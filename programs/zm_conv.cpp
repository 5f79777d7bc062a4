/*
 * Gives platform_main the command line, the program's description and the converter's entry point,
 * zm_conv_main; what it returns is the exit status.
 */
#include "converters/zm-conv/zm_conv_main.h"
#include "platform/host/entry.h"

int main(int argc, char** argv) {
  // The help text states the exit statuses and the argument form, so it must change together with
  // what zm_conv_main returns and accepts.
  static const ProgramInfo info{
      "zm-conv",
      "ZM-CONV.EXE",
      "Converts ZM animation files from version 2 to version 3.",
      "[PATTERN [HIDDEN]]",
      true,
      "PATTERN is a DOS path (or a host path) whose last part may hold * and\n"
      "?; its extension is always taken as .ZM (default: every .ZM file of\n"
      "the current folder). With HIDDEN after it nothing is shown, as when\n"
      "the viewer runs it on a film of version 2. One line a file says what\n"
      "became of it, in Italian (the manual page gives each in English).\n"
      "\n"
      "Exit status: 0 every file found was converted, or there was none;\n"
      "1 no memory for its screen buffer, nothing converted; 2 a bad command\n"
      "line; 3 a file could not be converted.\n"};
  return platform_main(argc, argv, info, zm_conv_main);
}

/*
 * Prints the help text to standard output in pieces, from top to bottom. Text common to both kinds
 * of program is printed unconditionally, and the pieces between it depend on whether the program
 * is a viewer, that is, not a converter. The order of the calls is the order on the screen, so a
 * new option goes where it should be read.
 */
#include "platform/host/program_help.h"

#include <cstdio>

#include "platform/host/options.h"
#include "platform/machine/machine.h"

void print_program_help(const ProgramInfo& info) {
  const bool viewer = !info.converter;
  std::printf("Usage: %s [OPTION]... %s\n%s\n\n", info.host_name, info.usage, info.description);
  // Descriptions start after 34 characters. The inserted default spans lines, so it carries its
  // own line breaks and the same indentation; an option too long for its column puts its
  // description on the next line.
  std::printf(
      "  --display=window|terminal|none  where the screen appears; by default\n"
      "                                  %s\n",
      viewer ? "a window if a display opens, else the\n"
               "                                  terminal, else none"
             : "the terminal if standard output is one, else\n"
               "                                  none, with plain lines of text");
  if (viewer)
    std::printf(
        "  --terminal-graphics=auto|kitty|sixel|blocks\n"
        "                                  pictures in the terminal: as the terminal\n"
        "                                  answers (default), or as told\n");
  std::printf(
      "  --clock=real|sim                real time, or simulated time (the default\n"
      "                                  with none)\n");
  if (viewer)
    std::printf(
        "  --audio=device|none             sound to the host's audio device (default:\n"
        "                                  device, unless nothing is shown)\n"
        "  --audio-out=FILE.wav            everything heard, by machine time, to a WAV\n"
        "                                  file\n"
        "  --audio-filter=on|off           the card heard through its analog output\n"
        "                                  stage (default), or its DAC's levels held\n"
        "  --dsp-out=FILE                  every sample the card's DSP puts out, raw\n"
        "                                  (unsigned 8-bit, one byte a sample)\n"
        "  --scale=sharp|nearest|smooth    how the window enlarges the picture\n"
        "                                  (default: sharp)\n");
  // The list of machine keys goes on in the next block for a viewer only, so the closing %s adds
  // the comma just then. The two must change together.
  std::printf(
      "  --machine=KEY=VALUE,...         heap=KB (free conventional memory, %u to\n"
      "                                  %u),\n"
      "                                  xms=KB|off (extended memory, 0 to %u),\n"
      "                                  drive=D:/host/folder (repeatable)%s\n",
      HEAP_KB_MIN, HEAP_KB_MAX, XMS_KB_DEFAULT, viewer ? "," : "");
  if (viewer)
    std::printf(
        "                                  card=sb|off (sound card, default sb),\n"
        "                                  irq=2|3|5|7 (its line, default 7),\n"
        "                                  dsp=MAJOR.MINOR (its version, default 3.02),\n"
        "                                  mic=FILE.wav (what its recording hears)\n");
  std::printf(
      "  --script=FILE                   scripted keys and screen dumps\n"
      "  -h, --help                      this text\n"
      "  -V, --version                   the version\n"
      "  --                              what follows goes to the program as it stands\n");
  // `details` must not be null, as its first character is read; an empty one prints nothing. It
  // has to end its own last line, or the newline below would only finish that line instead of
  // leaving a blank one.
  if (info.details[0] != '\0') std::printf("\n%s", info.details);
  std::printf(
      "\n"
      "Ctrl+F9 switches the machine off at once, in the window and in the terminal;\n"
      "in the terminal three Ctrl+C within a second do the same.\n");
}

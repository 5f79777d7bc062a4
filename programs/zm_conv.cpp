#include "converters/zm-conv/zm_conv_main.h"
#include "platform/host/entry.h"

int main(int argc, char** argv) {
  static const ProgramInfo info{"zm-conv", "ZM-CONV.EXE",
                                "Converts ZM animation files from version 2 to version 3.",
                                "[PATTERN [HIDDEN]]", true};
  return platform_main(argc, argv, info, zm_conv_main);
}

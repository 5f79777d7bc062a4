#include "converters/zmconv12/zmconv12_main.h"
#include "platform/host/entry.h"

int main(int argc, char** argv) {
  static const ProgramInfo info{"zmconv12", "ZMCONV12.EXE",
                                "Converts ZM animation files from version 1 to version 2.",
                                "[PATTERN]", true};
  return platform_main(argc, argv, info, zmconv12_main);
}

#include "platform/host/entry.h"
#include "viewer/shell/zmview_main.h"

int main(int argc, char** argv) {
  static const ProgramInfo info{"zmview", "ZMVIEW.EXE", "Player for ZM animation files.",
                                "[FILM|DIRECTORY]", false};
  return platform_main(argc, argv, info, zmview_main);
}

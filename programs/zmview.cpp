/*
 * Gives platform_main the command line, the player's description and its entry point, zmview_main;
 * what it returns is the exit status.
 */
#include "platform/host/entry.h"
#include "viewer/shell/zmview_main.h"

int main(int argc, char** argv) {
  // The keys and exit statuses named here must stay in step with the viewer's code.
  static const ProgramInfo info{
      "zmview",
      "ZMVIEW.EXE",
      "Player for ZM animation files.",
      "[FILM|DIRECTORY]",
      false,
      "FILM (its extension may be left out) plays at once, then the browser\n"
      "opens on its folder; a DIRECTORY is entered. F1 in the browser lists\n"
      "its keys. The window's own keys: Alt+Enter full screen, Ctrl+F5 a\n"
      "screenshot of the window, Shift+Ctrl+F5 one of the machine's picture.\n"
      "\n"
      "Exit status: 0 the browser was left or the machine switched off;\n"
      "1 the screen could not be shown where asked; 2 a bad command line or\n"
      "script.\n"};
  return platform_main(argc, argv, info, zmview_main);
}

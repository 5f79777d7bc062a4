/*
 * Gives the user a plain text screen, runs the interpreter named by COMSPEC and puts the viewer's
 * text palette back. The screen contents are not redrawn here; main_loop does that after the call.
 */
#include "viewer/shell/child_process.h"

#include "common/textscreen/text_screen.h"
#include "platform/bios/video_bios.h"
#include "platform/dos/dos.h"
#include "platform/machine/heap.h"
#include "viewer/shell/shell_state.h"
#include "viewer/textui/messages.h"

namespace {

constexpr uint32_t SHELL_MEMORY_NEEDED = 10000;
constexpr uint8_t CONSOLE_ATTRIBUTE = 0x07;  // light grey on black

void console_write(const char* text) {
  for (const char* c = text; *c != '\0'; ++c) {
    bios_teletype(static_cast<uint8_t>(*c), CONSOLE_ATTRIBUTE);
  }
}

}  // namespace

void dos_shell() {
  if (heap_free_bytes() < SHELL_MEMORY_NEEDED) {
    shell.pending_status = LOAD_NO_MEMORY;
    return;
  }
  set_border_colour(0);
  restore_text_mode();
  apply_text_palette(STANDARD_TEXT_PALETTE);
  bios_set_cursor_position(0, 0);
  console_write(label_text(language, LABEL_SHELL_BANNER));
  set_cursor_shape(1);
  const char* comspec = dos_getenv("COMSPEC");
  // Without a COMSPEC no child runs, but the palette is still restored below.
  if (comspec != nullptr && comspec[0] != '\0') {
    // The interpreter is told to run a second command.com, which gets no command of its own.
    const char* const argv[] = {comspec, "/C", "command.com", nullptr};
    uint16_t exit_code = 0;
    dos_exec(comspec, argv, exit_code);
  }
  apply_text_palette(text_palette);
}

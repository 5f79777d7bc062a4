#include "viewer/shell/viewer_state.h"

#include "common/textscreen/text_screen.h"
#include "viewer/anim/extended_memory.h"
#include "viewer/anim/loader.h"
#include "viewer/playback/timing.h"
#include "viewer/shell/main_loop.h"
#include "viewer/shell/settings.h"
#include "viewer/shell/shell_state.h"
#include "viewer/sound/card_detect.h"
#include "viewer/sound/card_path.h"
#include "viewer/sound/sound_state.h"
#include "viewer/sound/speaker_output.h"
#include "viewer/sound/voicedrv/driver_state.h"
#include "viewer/textui/browser.h"
#include "viewer/textui/messages.h"

void reset_viewer_state() {
  // One call a record, in the order of the subsystems. A record added to the
  // viewer (or to the text screen it shares) gets its reset here; a test
  // checks that every reset_*() declared under viewer/ and common/ is called.
  reset_shell_state();
  reset_settings_state();
  reset_main_loop_state();
  reset_text_screen_state();
  reset_browser_state();
  reset_language();
  reset_animation_state();
  reset_xms_state();
  reset_timing_state();
  reset_sound_state();
  reset_speaker_state();
  reset_card_detect_state();
  reset_card_path_state();
  reset_driver_state();
}

#pragma once
// The user's choice of sound device: start-up, exit and the F2 keys.

// Starts the device of the settings (a card that does not start falls back
// to the speaker) and releases it at once when sound is off.
void start_sound();
void stop_sound();
// Browser F2: none -> speaker -> card -> none. False when the device number
// is one the cycle does not know, and the indicator is left as it is.
bool cycle_sound_device();
// Playback F2: sound off, or back on the device in use, stopping nothing.
void toggle_sound();

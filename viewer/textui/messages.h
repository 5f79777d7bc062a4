#pragma once
// Every text of the viewer's interface, in Italian and English.
#include <cstdint>

using Language = uint8_t;
constexpr Language LANGUAGE_ITALIAN = 0;
constexpr Language LANGUAGE_ENGLISH = 1;

// The language in force; initially English.
extern Language language;
void reset_language();

// Lookups answer "" for an index outside the table. A language byte other
// than 0 or 1 (a settings file may hold one) reads the English row.
const char* status_message(Language lang, uint8_t code);  // code 1-11

constexpr int COLOUR_DIALOG_TEXTS = 12;
const char* colour_dialog_text(Language lang, int index);  // 0-11

constexpr int HELP_LINES = 15;
const char* help_line(Language lang, int index);  // 0-14

// Status-bar labels and prompts.
using LabelId = uint8_t;
constexpr LabelId LABEL_SPEED = 0;
constexpr LabelId LABEL_MEMORY = 1;
constexpr LabelId LABEL_SOUND = 2;
constexpr LabelId LABEL_DIRECTORY = 3;
constexpr LabelId LABEL_LOADING = 4;
constexpr LabelId LABEL_HELP_HINT = 5;
constexpr LabelId LABEL_HELP_PROMPT = 6;
constexpr LabelId LABEL_DRIVE_PROMPT = 7;
constexpr LabelId LABEL_SHELL_BANNER = 8;
constexpr int LABEL_COUNT = 9;
const char* label_text(Language lang, LabelId id);

// Why the settings could not be saved, said once on standard error at exit.
using SaveFailure = uint8_t;
constexpr SaveFailure SAVE_OK = 0;
constexpr SaveFailure SAVE_DISK_FULL = 1;
constexpr SaveFailure SAVE_ACCESS_DENIED = 2;
constexpr SaveFailure SAVE_WRITE_FAILED = 3;
constexpr SaveFailure SAVE_NO_FOLDER = 4;  // the user has no home folder to keep them in
constexpr int SAVE_FAILURE_COUNT = 5;
// The whole line with its end; "" for SAVE_OK or an unknown reason.
const char* save_failure_text(Language lang, SaveFailure reason);

// Texts in one language only.
extern const char* const TITLE_LINE;
constexpr int SOUND_DEVICE_NAME_COUNT = 3;
// Sound field for sound_device 0, 1, 2; 13 characters each.
extern const char* const SOUND_DEVICE_NAMES[SOUND_DEVICE_NAME_COUNT];
extern const char* const BYTES_SUFFIX;     // after the 8-wide figure of the memory field
extern const char* const NO_ENTRIES_TEXT;  // the only entry of an empty listing
extern const char* const COPYRIGHT_MARK;   // in front of the author's name

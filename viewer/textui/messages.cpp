/*
 * Holds the interface texts in Italian and English and hands them out by number. The two-language
 * tables keep Italian in row 0 and English in row 1; the lookup functions pick the row through
 * row_for and answer an empty string for a number past the end. The strings are constants, so
 * callers may keep the pointers and must not free them. Changing the shared language variable
 * shows nothing by itself: the fields have to be drawn again, as draw_labels does.
 */
#include "viewer/textui/messages.h"

Language language = LANGUAGE_ENGLISH;

void reset_language() { language = LANGUAGE_ENGLISH; }

namespace {

// Both rows must supply this many texts; a shorter row would still compile and leave null pointers
// at its end.
constexpr int STATUS_SLOTS = 11;

// Slot = code - 1; code 7 is never raised.
constexpr const char* STATUS_MESSAGES[2][STATUS_SLOTS] = {
    {"FILE NON TROVATO", "VERSIONE SCONOSCIUTA", "MEMORIA  INSUFFICIENTE", "FORMATO NON VALIDO",
     "CARATTERE NON VALIDO", "DRIVE ILLEGALE", "", "ERRORE NEL DISCO", "ERRORE NEL DISPOSITIVO",
     "NECESSARIA CONVERSIONE", "CARICAMENTO  SOSPESO"},
    {"FILE NOT FOUND", "UNKNOWN ZM VERSION", "MORE MEMORY REQUIRED", "ERROR IN FILE ZM",
     "INVALID DRIVE LETTER", "INVALID DRIVE LETTER", "", "DISK ERROR", "DEVICE ERROR",
     "UPGRADING NEEDED", "ABORTED!"},
};

// Texts 0 to 3 name the groups and share rows with the colour cells, 4 leaves a blank row, and 11
// has its letters four apart to match CELL_STEP.
constexpr const char* COLOUR_DIALOG_TEXT_TABLE[2][COLOUR_DIALOG_TEXTS] = {
    {"SFONDO", "BARRE DI STATO", "FINESTRE", "EVIDENZIATORE", "", "Posizionarsi usando le frecce",
     "+ Aumento Intensita'", "- Diminuzione Intensita'", "INVIO Accetta Nuovi Colori",
     "ESC Torna ai Colori Precedenti", "F1 Ripristina Colori Originali", "R   V   B"},
    {"BACKGROUND", "STATUS BAR", "WINDOWS", "CURSOR", "", "Move using arrows",
     "+ Increase intensity", "- Decrease intensity", "ENTER Accept New Colors",
     "ESC Restore Previous Colors", "F1 Restore Default Colors", "R   G   B"},
};

// The position is the LabelId. The first four texts have equal lengths in both languages because
// draw_labels writes them over the old ones without clearing: "SPEED" is padded to the nine
// characters of "VELOCITA'".
constexpr const char* LABEL_TABLE[2][LABEL_COUNT] = {
    {"VELOCITA'", "MEMORIA    ", "SUONO", "Directory Corrente :", "CARICAMENTO IN CORSO",
     "F1  Istruzioni", "PREMI UN TASTO", "INSERIRE NUOVO DRIVE", "EXIT per tornare nel ZM VIEWER"},
    {"SPEED    ", "FREE MEMORY", "SOUND", " Current Directory :", "LOADING...", "F1  Help",
     "TYPE ANY KEY", "ENTER NEW DRIVE", "Type EXIT to return in ZM VIEWER"},
};

// Key names occupy the first three characters, the part help_screen colours, and the description
// starts at the fifth.
constexpr const char* HELP_TABLE[2][HELP_LINES] = {
    {"F1  Istruzioni", "F2  Suono (Speaker/SoundBlaster/No)", "F3  Cambio Drive",
     "F4  Italiano <-> Inglese", "F6  Configurazione Colori", "F9  File Info Attivo/Non Attivo",
     "F10 Shell DOS", "SPZ Seleziona/Deseleziona File", "DEL Cancella il File",
     "+   Aumento Velocita'", "-   Diminuzione Velocita'", "*   Massima velocita'",
     "/   Minima velocita'", "=   Velocita' Standard", "ESC Uscita"},
    {"F1  Help", "F2  Sound (Speaker/SoundBlaster/No)", "F3  Change Drive",
     "F4  Italian <-> English", "F6  Color Configuration", "F9  Mini Info ON/OFF", "F10 Shell DOS",
     "SPC Tag/Untag File", "DEL Delete File", "+   Increase Speed", "-   Decrease Speed",
     "*   Maximum Speed", "/   Minimum Speed", "=   Default Speed", "ESC Quit"},
};

// Reason 0 has no text. The others are complete lines that already end in CR and LF.
constexpr const char* SAVE_FAILURE_TABLE[2][SAVE_FAILURE_COUNT] = {
    {"", "ZMVIEW: impostazioni non salvate: disco pieno\r\n",
     "ZMVIEW: impostazioni non salvate: accesso negato\r\n",
     "ZMVIEW: impostazioni non salvate: errore di scrittura\r\n",
     "ZMVIEW: impostazioni non salvate: nessuna cartella home\r\n"},
    {"", "ZMVIEW: settings not saved: disk full\r\n",
     "ZMVIEW: settings not saved: access denied\r\n", "ZMVIEW: settings not saved: write error\r\n",
     "ZMVIEW: settings not saved: no home folder\r\n"},
};

// Guards the row index: the language byte comes from a file unchecked.
int row_for(Language lang) { return lang == LANGUAGE_ITALIAN ? 0 : 1; }

}  // namespace

const char* status_message(Language lang, uint8_t code) {
  // Code 0 has no slot, so the numbering starts at 1: code 3 reads slot 2, "MORE MEMORY REQUIRED",
  // and code 11 reads the last one.
  if (code < 1 || code > STATUS_SLOTS) return "";
  return STATUS_MESSAGES[row_for(lang)][code - 1];
}

const char* colour_dialog_text(Language lang, int index) {
  if (index < 0 || index >= COLOUR_DIALOG_TEXTS) return "";
  return COLOUR_DIALOG_TEXT_TABLE[row_for(lang)][index];
}

const char* help_line(Language lang, int index) {
  if (index < 0 || index >= HELP_LINES) return "";
  return HELP_TABLE[row_for(lang)][index];
}

const char* label_text(Language lang, LabelId id) {
  if (id >= LABEL_COUNT) return "";
  return LABEL_TABLE[row_for(lang)][id];
}

const char* const TITLE_LINE = "ZM VIEWER 3.1  -  ZM animation player";
// Indexed by device number. The names are 13 characters wide, like the sound window, so a new name
// covers the old one without clearing.
const char* const SOUND_DEVICE_NAMES[SOUND_DEVICE_NAME_COUNT] = {"             ", "   SPEAKER   ",
                                                                 "SOUND BLASTER"};
// The leading blank separates it from the number that draw_free_memory puts before it.
const char* const BYTES_SUFFIX = " Bytes";
const char* const NO_ENTRIES_TEXT = "  NO ENTRIES";
const char* const COPYRIGHT_MARK = "(c)";

const char* save_failure_text(Language lang, SaveFailure reason) {
  if (reason >= SAVE_FAILURE_COUNT) return "";
  return SAVE_FAILURE_TABLE[row_for(lang)][reason];
}

/*
 * Describes the version 2 to 3 converter in one table, with its title, messages and functions, and
 * hands that to the shared convert_batch together with the command line.
 */
#include "converters/zm-conv/zm_conv_main.h"

#include "converters/front_end.h"
#include "converters/zm-conv/v2_to_v3.h"

namespace {

// A conversion leaves its buffers allocated, so the last file's go here.
void finish() {
  zmconv::release_buffers();
  zmconv::release_screen_buffer();
}

const ConverterProgram ZM_CONV = {
    "ZM-CONVERTER 2 to 3",
    {nullptr, "Memoria insufficiente", "Impossibile creazione file", "Errore in scrittura file",
     "Errore nel file sorgente", "Impossibile lettura file", "Utilizzare prima ZM-CONV",
     "File gia' convertito", "Versione sconosciuta"},
    true,
    zmconv::obtain_screen_buffer,
    finish,
    zmconv::convert_v2_file,
    nullptr,
};

}  // namespace

int zm_conv_main(int argc, char** argv) { return convert_batch(argc, argv, ZM_CONV); }

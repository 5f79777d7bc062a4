/*
 * Fills in the batch table for the version 1 to 2 converter, which reads and writes through two
 * separate functions, and passes it to convert_batch with the command line.
 */
#include "converters/zmconv12/zmconv12_main.h"

#include "converters/front_end.h"
#include "converters/zmconv12/v1_to_v2.h"

namespace {

const ConverterProgram ZMCONV12 = {
    "ZM-CONVERTER 2.1",
    {nullptr, "Memoria insufficiente", "Impossibile creazione file", "Errore in scrittura file",
     "Errore nel file sorgente", "Impossibile lettura file", "File gia' convertito", nullptr,
     nullptr},
    false,
    nullptr,
    zmconv12::release_buffers,
    zmconv12::read_v1_file,
    zmconv12::write_v2_file,
};

}  // namespace

int zmconv12_main(int argc, char** argv) { return convert_batch(argc, argv, ZMCONV12); }

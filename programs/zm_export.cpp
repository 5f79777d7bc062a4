/*
 * Passes the command line to export_main and returns its status.
 */
#include "programs/export/export_main.h"

int main(int argc, char** argv) { return export_main(argc, argv); }

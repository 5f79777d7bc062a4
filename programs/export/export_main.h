#pragma once
// zm-export: plays a film on the virtual PC and writes what it shows and
// sounds. Exit status 0 done, 1 the film or OUT failed, 2 a bad command line.
int export_main(int argc, char** argv);

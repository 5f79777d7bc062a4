/*
 * Declares the entry point of the version 1 to 2 converter.
 */
#pragma once
int zmconv12_main(int argc, char** argv);

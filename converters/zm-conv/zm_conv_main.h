/*
 * Declares the entry point of the version 2 to 3 converter.
 */
#pragma once
int zm_conv_main(int argc, char** argv);

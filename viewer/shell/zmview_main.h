#pragma once
// The viewer: start-up, command line, main loop, shutdown.
int zmview_main(int argc, char** argv);

// Stand-in that stops <termios.h> in the program's code (see common/host_wall.h).
#error "<termios.h> reaches the host's terminal: read keys through the BIOS"

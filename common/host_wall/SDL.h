// Stand-in that stops <SDL.h> in the program's code (see common/host_wall.h).
#error "<SDL.h> is the host's window: draw through the BIOS and video memory"

// Stand-in that stops <SDL2/SDL.h> in the program's code (see common/host_wall.h).
#error "<SDL2/SDL.h> is the host's window: draw through the BIOS and video memory"

// Stand-in that stops <time.h> in the program's code (see common/host_wall.h).
#error "<time.h> reads the host's clock: use the machine's (platform/machine/clock.h)"

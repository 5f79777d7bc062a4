// Stand-in that stops <time.h> in the program's code (see common/host_wall.h).
#error "<time.h> reads the host's clock: the program uses the machine's clock (platform/machine/clock.h)"

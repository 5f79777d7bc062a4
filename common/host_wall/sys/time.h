// Stand-in that stops <sys/time.h> in the program's code (see common/host_wall.h).
#error "<sys/time.h> reads the host's clock: the program uses the machine's clock (platform/machine/clock.h)"

// Stand-in that stops <pthread.h> in the program's code (see common/host_wall.h).
#error "<pthread.h> starts host threads: the program runs on the machine alone (platform/machine/clock.h schedules events)"

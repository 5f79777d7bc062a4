// Stand-in that stops <pthread.h> in the program's code (see common/host_wall.h).
#error "<pthread.h> starts host threads: the machine's clock schedules events"

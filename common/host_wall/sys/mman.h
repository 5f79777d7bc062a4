// Stand-in that stops <sys/mman.h> in the program's code (see common/host_wall.h).
#error "<sys/mman.h> reaches the host's files: use DOS (platform/dos/dos.h)"

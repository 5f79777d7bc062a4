// Stand-in that stops <sys/wait.h> in the program's code (see common/host_wall.h).
#error "<sys/wait.h> reaches the host's processes: use DOS (platform/dos/dos.h)"

// Stand-in that stops <poll.h> in the program's code (see common/host_wall.h).
#error "<poll.h> reaches the host's files: use DOS (platform/dos/dos.h)"

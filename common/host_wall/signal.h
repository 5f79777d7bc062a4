// Stand-in that stops <signal.h> in the program's code (see common/host_wall.h).
#error "<signal.h> reaches the host's processes: use DOS (platform/dos/dos.h)"

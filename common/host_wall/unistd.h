// Stand-in that stops <unistd.h> in the program's code (see common/host_wall.h).
#error "<unistd.h> reaches the host's processes: use DOS (platform/dos/dos.h)"

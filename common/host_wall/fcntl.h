// Stand-in that stops <fcntl.h> in the program's code (see common/host_wall.h).
#error "<fcntl.h> reaches the host's files: use DOS (platform/dos/dos.h)"

// Stand-in that stops <sys/ioctl.h> in the program's code (see common/host_wall.h).
#error "<sys/ioctl.h> reaches the host's files: use DOS (platform/dos/dos.h)"

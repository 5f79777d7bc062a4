// Stand-in that stops <sys/stat.h> in the program's code (see common/host_wall.h).
#error "<sys/stat.h> reaches the host's files: use DOS (platform/dos/dos.h)"

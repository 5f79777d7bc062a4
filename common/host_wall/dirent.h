// Stand-in that stops <dirent.h> in the program's code (see common/host_wall.h).
#error "<dirent.h> reaches the host's files: use DOS (platform/dos/dos.h)"

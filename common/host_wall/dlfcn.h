// Stand-in that stops <dlfcn.h> in the program's code (see common/host_wall.h).
#error "<dlfcn.h> reaches the host's processes: use DOS (platform/dos/dos.h)"

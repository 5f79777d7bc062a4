// Stand-in that stops <spawn.h> in the program's code (see common/host_wall.h).
#error "<spawn.h> reaches the host's processes: use DOS (platform/dos/dos.h)"

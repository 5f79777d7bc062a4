// Stand-in that stops <spawn.h> in the program's code (see common/host_wall.h).
#error "<spawn.h> reaches the host's processes: the program uses DOS (platform/dos/dos.h)"

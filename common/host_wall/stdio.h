// Stand-in that stops <stdio.h> in the program's code (see common/host_wall.h).
#error "<stdio.h> reaches the host's files and console: use DOS (platform/dos/dos.h)"

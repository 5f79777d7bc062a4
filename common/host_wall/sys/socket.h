// Stand-in that stops <sys/socket.h> in the program's code (see common/host_wall.h).
#error "<sys/socket.h> reaches the host's network: the program has none"

// Reads the host's clock through a name no header of the program declares.
void read_the_host_clock() { (void)std::chrono::steady_clock::now(); }

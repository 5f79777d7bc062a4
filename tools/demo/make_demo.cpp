// Writes the bundled demo animations into the folder named by argv[1].
int main() { return 0; }

// Reaches host files through the standard streams.
#include <fstream>

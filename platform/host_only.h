#pragma once
// Included first by every header the program's code must not see: the host
// side, the machine's boot, the devices' inner state and the platform's
// private records.
#ifdef ZM_HOST_WALL
#error "host-only header: the program's code sees only the platform's service headers"
#endif

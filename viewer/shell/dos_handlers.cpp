#include "viewer/shell/dos_handlers.h"

#include "platform/dos/dos.h"
#include "platform/machine/vectors.h"
#include "viewer/shell/shell_state.h"

namespace {
constexpr uint8_t DEVICE_NOT_A_DISK = 0x80;  // bit 7 of AH as DOS passes it
}

void critical_error_handler(CpuRegs& regs) {
  shell.pending_status = (regs.ah() & DEVICE_NOT_A_DISK) == 0 ? LOAD_DISK_ERROR : LOAD_DEVICE_ERROR;
  regs.set_al(CRITICAL_ERROR_FAIL);
}

void break_handler(CpuRegs& regs) {
  // Carry clear: DOS goes on with the program.
  regs.carry = false;
}

void install_dos_handlers() {
  dos_set_vector(CRITICAL_ERROR_VECTOR, register_native(critical_error_handler));
  dos_set_vector(BREAK_VECTOR, register_native(break_handler));
}

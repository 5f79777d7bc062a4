#pragma once
// A fresh virtual PC, with an extended memory driver the viewer has found,
// and a fresh viewer for each fuzz input, with the input as C:\FUZZ.ZM.
#include <cstddef>
#include <cstdint>
#include <string>

constexpr const char* FUZZ_FILE_NAME = "FUZZ.ZM";
// Extended memory for four full-screen pictures: a larger film goes on in
// conventional memory, so both paths are taken.
constexpr uint32_t FUZZ_XMS_KB = 4 * 63;

// With `card` the machine has the sound card at its defaults.
void boot_fuzz_machine(const uint8_t* data, size_t size, bool card = false);
// What the drive folder's FUZZ.ZM holds now; whether a file `name` is there.
std::string fuzz_file_bytes();
// The host path of that file, for the readers that run on the host.
std::string fuzz_file_path();
bool fuzz_file_exists(const char* name);
// Stops the run when a reader has left a block allocated or written
// outside what it owns.
void check_heap_restored(uint32_t free_before);
void check_xms_restored(uint16_t free_kb_before);

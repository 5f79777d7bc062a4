#pragma once
// A fresh virtual PC and a fresh viewer for each fuzz input, with the input
// as C:\FUZZ.ZM.
#include <cstddef>
#include <cstdint>

constexpr const char* FUZZ_FILE_NAME = "FUZZ.ZM";

void boot_fuzz_machine(const uint8_t* data, size_t size);
// Stops the run when a reader has left a block allocated or written
// outside what it owns.
void check_heap_restored(uint32_t free_before);

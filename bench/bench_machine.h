#pragma once
// What every benchmark starts from and measures by: a fresh virtual PC over
// a host folder, the process's processor time, and SDL's disk driver
// standing in for a sound card (it takes samples at a device's pace and
// writes them to a file).
#include <string>

#include "platform/machine/clock.h"

// Drive C: is `folder`, which is also the current, program and config folder.
// With `card` the machine has the sound card at its defaults.
void boot_bench_machine(ClockMode mode, const std::string& folder = "/tmp", bool card = false);

// Host processor time of the whole process so far, user and system.
double process_cpu_seconds();

// Where the disk driver writes what reaches the device.
std::string disk_audio_file();
// Starts the machine's audio out, to the disk device when `device`.
void start_disk_audio(bool device = true);
void stop_disk_audio();

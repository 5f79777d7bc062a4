// The sound card's DSP in real time, SDL's disk driver standing in for the
// host's audio device. Figures reported as counters:
//  - cpu_percent while the DSP plays 8-bit DMA output at 22222 samples a
//    second, 16 KB a transfer, restarted from its end interrupt as a
//    driver does (goal: under 3 %);
//  - underruns while it plays (goal: none), over ZM_BENCH_AUDIO_SECONDS
//    (a minute unless set).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "bench/bench_machine.h"
#include "platform/devices/dma.h"
#include "platform/devices/dsp.h"
#include "platform/devices/pic.h"
#include "platform/host/audio_out.h"
#include "platform/machine/delay.h"
#include "platform/machine/memory.h"
#include "platform/machine/ports.h"
#include "platform/machine/vectors.h"

namespace {
using Clock = std::chrono::steady_clock;

constexpr uint8_t CARD_LINE = 7;
constexpr uint8_t TC_22222 = 211;
constexpr uint32_t BUFFER = 0x40000;
constexpr uint16_t CHUNK = 0x4000;
constexpr double DEFAULT_SECONDS = 60.0;

void dsp_write(uint8_t byte) {
  while (port_in8(DSP_WRITE_PORT) & DSP_STATUS_BIT) {
  }
  port_out8(DSP_WRITE_PORT, byte);
}

void start_chunk() {
  port_out8(DMA_SINGLE_MASK_PORT, 0x05);
  port_out8(DMA_FLIP_FLOP_PORT, 0);
  port_out8(DMA_MODE_PORT, 0x49);
  port_out8(DMA_CH1_ADDRESS_PORT, 0);
  port_out8(DMA_CH1_ADDRESS_PORT, 0);
  port_out8(DMA_CH1_COUNT_PORT, (CHUNK - 1) & 0xFF);
  port_out8(DMA_CH1_COUNT_PORT, (CHUNK - 1) >> 8);
  port_out8(DMA_CH1_PAGE_PORT, BUFFER >> 16);
  port_out8(DMA_SINGLE_MASK_PORT, 0x01);
  dsp_write(0x14);
  dsp_write((CHUNK - 1) & 0xFF);
  dsp_write((CHUNK - 1) >> 8);
}

void chunk_done(CpuRegs&) {
  port_in8(DSP_READ_STATUS_PORT);
  port_out8(PIC_COMMAND_PORT, PIC_EOI);
  start_chunk();
}

void BM_DmaOutputOnTheCard(benchmark::State& state) {
  const char* asked = std::getenv("ZM_BENCH_AUDIO_SECONDS");
  double seconds = asked != nullptr ? std::atof(asked) : DEFAULT_SECONDS;
  for (auto _ : state) {
    boot_bench_machine(ClockMode::REAL, "/tmp", true);
    start_disk_audio();
    // A tone sweeping up and down, 16 KB of it.
    for (uint32_t i = 0; i < CHUNK; ++i) {
      uint32_t period = 20 + (i / 512) % 16;
      *mem_linear(BUFFER + i) = i % period < period / 2 ? 0xB0 : 0x50;
    }
    port_out8(DSP_RESET_PORT, 1);
    port_out8(DSP_RESET_PORT, 0);
    while (!(port_in8(DSP_READ_STATUS_PORT) & DSP_STATUS_BIT)) {
    }
    port_in8(DSP_READ_DATA_PORT);
    vector_set(PIC_VECTOR_BASE + CARD_LINE, register_native(chunk_done));
    port_out8(PIC_MASK_PORT, static_cast<uint8_t>(port_in8(PIC_MASK_PORT) & ~(1u << CARD_LINE)));
    dsp_write(0xD1);
    dsp_write(0x40);
    dsp_write(TC_22222);
    start_chunk();
    delay(500);  // the queue settles
    AudioOutStats before = audio_out_stats();
    double cpu0 = process_cpu_seconds();
    Clock::time_point start = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) delay(100);
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    double cpu = process_cpu_seconds() - cpu0;
    AudioOutStats after = audio_out_stats();
    state.counters["cpu_percent"] = 100 * cpu / wall;
    state.counters["underruns"] = static_cast<double>(after.underruns - before.underruns);
    state.counters["seconds"] = wall;
    stop_disk_audio();
  }
}
}  // namespace

BENCHMARK(BM_DmaOutputOnTheCard)->Iterations(1)->Unit(benchmark::kMillisecond);

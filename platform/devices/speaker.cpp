#include "platform/devices/speaker.h"

#include "platform/devices/pit.h"
#include "platform/machine/ports.h"
#include "platform/machine/sound_sources.h"

namespace {
/* Port 0x61: bit 0 gates timer channel 2, bit 1 lets the speaker follow
   it; bit 5 reads back channel 2's output, bit 4 the memory refresh
   toggle (every 15 microseconds), which programs use as a fine clock. */
constexpr uint8_t GATE_BIT = 0x01;
constexpr uint8_t DATA_BIT = 0x02;
constexpr uint8_t REFRESH_BIT = 0x10;
constexpr uint8_t CHANNEL2_OUT_BIT = 0x20;
constexpr Nanos REFRESH_HALF_PERIOD = 15085;
// At its loudest, a 0-to-1 swing of half full scale.
constexpr float SPEAKER_GAIN = 0.5f;

struct SpeakerState {
  uint8_t port = 0;
  bool level = false;  // last level reported
  Nanos synced = 0;    // edges delivered up to here
  SpeakerSink sink = nullptr;
  void* context = nullptr;
  SoundChannel channel;
};
SpeakerState g_spk;

bool data_on() { return (g_spk.port & DATA_BIT) != 0; }

void emit(Nanos t, bool level) {
  if (level == g_spk.level) return;
  g_spk.level = level;
  if (g_spk.sink != nullptr) g_spk.sink(g_spk.context, SpeakerEdge{t, level});
  g_spk.channel.put(t, level ? 1.0f : 0.0f);
}

uint8_t read_port(void*, uint16_t) {
  uint8_t v = static_cast<uint8_t>(g_spk.port & ~(REFRESH_BIT | CHANNEL2_OUT_BIT));
  if ((clock_now() / REFRESH_HALF_PERIOD) & 1) v |= REFRESH_BIT;
  if (pit_channel2_output()) v |= CHANNEL2_OUT_BIT;
  return v;
}

void write_port(void*, uint16_t, uint8_t value) {
  speaker_bring_up_to_date();
  g_spk.port = static_cast<uint8_t>(value & ~(REFRESH_BIT | CHANNEL2_OUT_BIT));
  pit_set_channel2_gate((value & GATE_BIT) != 0);
  speaker_bring_up_to_date();
}

void attach(SoundChannel channel) {
  speaker_bring_up_to_date();
  g_spk.channel = channel;
}
}  // namespace

void speaker_device_reset() {
  g_spk = SpeakerState{};
  port_claim(SPEAKER_PORT, PortHandlers{nullptr, read_port, write_port});
  // Its levels are heard through the mix's own DC block.
  sound_source_register(SoundSource{"speaker", SPEAKER_GAIN, speaker_bring_up_to_date, attach, {}});
}

uint8_t speaker_port_value() { return g_spk.port; }

void speaker_set_sink(SpeakerSink sink, void* context) {
  speaker_bring_up_to_date();
  g_spk.sink = sink;
  g_spk.context = context;
}

void speaker_bring_up_to_date() {
  Nanos now = clock_now();
  if (data_on()) {
    // A running square wave: its edges between the last update and now.
    Nanos t = g_spk.synced;
    for (Nanos e = pit_channel2_next_edge(t); e <= now; e = pit_channel2_next_edge(t)) {
      emit(e, pit_channel2_output_at(e));
      t = e;
    }
  }
  g_spk.synced = now;
  emit(now, speaker_level());
}

bool speaker_level() { return data_on() && pit_channel2_output(); }

#include "platform/devices/dsp.h"

#include <algorithm>
#include <deque>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/devices/dma.h"
#include "platform/devices/dsp_adpcm.h"
#include "platform/devices/dsp_input.h"
#include "platform/devices/pic.h"
#include "platform/machine/machine.h"
#include "platform/machine/ports.h"
#include "platform/machine/sound_sources.h"

namespace {
/* Ports: base+6 reset (bit 0 high holds the DSP in reset; its fall starts
   it, and 0xAA is there to read some 100 us later); base+0xA the next byte
   the DSP answers (the last one again when none is waiting); base+0xC a
   write takes a command or its data, a read answers bit 7 set while the DSP
   cannot take one; base+0xE bit 7 set while a byte waits at base+0xA, and
   reading it withdraws the DSP's interrupt. */
constexpr uint8_t RESET_BIT = 0x01;
constexpr uint8_t STATUS_OTHER_BITS = 0x7F;  // the unused bits read as ones

/* Commands. The DMA ones take the transfer's length minus one, low byte
   first: 8-bit output, 8-bit input, ADPCM outputs (the odd ones start from
   a reference byte), and 0x61 to 0x6F, which run a DMA transfer of that
   many bytes and play silence for it. */
constexpr uint8_t CMD_DIRECT_DAC = 0x10;
constexpr uint8_t CMD_DMA_OUTPUT = 0x14;
constexpr uint8_t CMD_ADPCM2 = 0x16;
constexpr uint8_t CMD_ADPCM2_REFERENCE = 0x17;
constexpr uint8_t CMD_DIRECT_ADC = 0x20;
constexpr uint8_t CMD_DMA_INPUT = 0x24;
constexpr uint8_t CMD_TIME_CONSTANT = 0x40;
constexpr uint8_t CMD_DMA_SILENCE_FIRST = 0x61;
constexpr uint8_t CMD_DMA_SILENCE_LAST = 0x6F;
constexpr uint8_t CMD_ADPCM4 = 0x74;
constexpr uint8_t CMD_ADPCM4_REFERENCE = 0x75;
constexpr uint8_t CMD_ADPCM26 = 0x76;
constexpr uint8_t CMD_ADPCM26_REFERENCE = 0x77;
constexpr uint8_t CMD_SILENCE = 0x80;
constexpr uint8_t CMD_HALT = 0xD0;
constexpr uint8_t CMD_SPEAKER_ON = 0xD1;
constexpr uint8_t CMD_SPEAKER_OFF = 0xD3;
constexpr uint8_t CMD_CONTINUE = 0xD4;
constexpr uint8_t CMD_SPEAKER_STATUS = 0xD8;
constexpr uint8_t CMD_IDENTIFY = 0xE0;
constexpr uint8_t CMD_VERSION = 0xE1;
constexpr uint8_t CMD_FORCE_INTERRUPT = 0xF2;
constexpr int MAX_DATA_BYTES = 2;

constexpr uint8_t SPEAKER_STATUS_ON = 0xFF;
constexpr uint8_t SILENCE_LEVEL = 0x80;
constexpr uint32_t TIME_CONSTANT_BASE = 256;
constexpr uint8_t BYTE_BITS = 8;

// As heard: the DAC from its lowest level to its highest swings as far as
// the PC speaker does, about its middle. The card's analog stage: the
// reconstruction low-pass's corner as a share of the DAC's rate (below the
// half where the images begin), and the coupling capacitor's corner, far
// below anything a clip means to be heard.
constexpr float HEARD_GAIN = 0.5f;
constexpr float DAC_MID_LEVEL = 128.0f;
constexpr SoundAnalogStage ANALOG_STAGE{0.45, 5.0};

enum class Kind : uint8_t { NONE, PCM_OUT, ADPCM_OUT, SILENCE, DMA_SILENCE, PCM_IN };

struct Transfer {
  Kind kind = Kind::NONE;
  AdpcmKind adpcm = AdpcmKind::FOUR_BIT;
  bool reference = false;  // the first DMA byte is a level, not codes
  uint32_t samples_left = 0;
  Nanos period = 0;
  Nanos next = 0;  // when the next sample leaves (or is taken)
  bool halted = false;
  Nanos halted_remaining = 0;
  bool stalled = false;  // the DMA channel could not give or take a byte
  uint8_t byte = 0;      // the ADPCM byte being decoded
  int code = 0;          // its next code; codes-per-byte when used up
  EventId end_event = 0;
};

struct DspState {
  bool present = false;
  uint8_t irq = CARD_IRQ_DEFAULT;
  uint16_t version = DSP_VERSION_DEFAULT;
  std::shared_ptr<const MicSound> mic;
  bool mic_started = false;
  Nanos mic_start = 0;

  bool in_reset = false;
  Nanos answer_due = NEVER;  // when the reset's 0xAA arrives
  std::deque<uint8_t> answers;
  uint8_t last_answer = OPEN_BUS_VALUE;
  Nanos busy_until = 0;         // taking a command byte
  Nanos sample_busy_until = 0;  // taking or giving a sample

  uint8_t command = 0;  // waiting for its data bytes when data_needed > 0
  int data_needed = 0;
  int data_count = 0;
  uint8_t data[MAX_DATA_BYTES] = {};

  uint8_t time_constant = 0;
  bool speaker = false;
  uint8_t dac = SILENCE_LEVEL;
  AdpcmState adpcm;
  Transfer transfer;
  bool interrupt_owed = false;  // the transfer ended; its event raises the line
  bool interrupt_pending = false;

  DspSink sink = nullptr;
  void* sink_context = nullptr;
  std::vector<DspSample> out;
  SoundChannel channel;  // what the DSP speaker lets through
};
DspState g_dsp;

void flush_output() {
  if (g_dsp.out.empty()) return;
  if (g_dsp.sink != nullptr) g_dsp.sink(g_dsp.sink_context, g_dsp.out.data(), g_dsp.out.size());
  g_dsp.out.clear();
}

// A level is held until the next, as the DAC holds it.
float heard_level(uint8_t value, bool heard) {
  return heard ? (static_cast<float>(value) - DAC_MID_LEVEL) / DAC_MID_LEVEL : 0.0f;
}

void emit(Nanos t, uint8_t value, Nanos period = 0) {
  g_dsp.dac = value;
  if (g_dsp.sink != nullptr) g_dsp.out.push_back(DspSample{t, value, g_dsp.speaker, true, period});
  g_dsp.channel.put(t, heard_level(value, g_dsp.speaker), period);
}

void raise_interrupt() {
  g_dsp.interrupt_pending = true;
  pic_raise(g_dsp.irq);
}

void acknowledge_interrupt() {
  if (!g_dsp.interrupt_pending) return;
  g_dsp.interrupt_pending = false;
  pic_lower(g_dsp.irq);
}

// What the recording input hears at `t`.
uint8_t mic_sample(Nanos t) {
  if (!g_dsp.mic_started || t < g_dsp.mic_start) return SILENCE_LEVEL;
  return dsp_input_sample(g_dsp.mic.get(), t - g_dsp.mic_start);
}

void start_mic(Nanos first_sample) {
  if (g_dsp.mic_started) return;
  g_dsp.mic_started = true;
  g_dsp.mic_start = first_sample;
}

// One sample of the running transfer at t.next; false when the DMA channel
// cannot serve it.
bool step_transfer(Transfer& x) {
  Nanos t = x.next;
  uint8_t byte = SILENCE_LEVEL;
  switch (x.kind) {
    case Kind::PCM_OUT:
      if (!dma_transfer(byte)) return false;
      emit(t, byte, x.period);
      break;
    case Kind::DMA_SILENCE:
      if (!dma_transfer(byte)) return false;
      emit(t, SILENCE_LEVEL, x.period);
      break;
    case Kind::SILENCE:
      emit(t, SILENCE_LEVEL, x.period);
      break;
    case Kind::PCM_IN:
      byte = mic_sample(t);
      if (!dma_transfer(byte)) return false;
      break;
    case Kind::ADPCM_OUT:
      if (x.reference) {
        if (!dma_transfer(byte)) return false;
        x.reference = false;
        adpcm_start_from_reference(g_dsp.adpcm, byte);
        emit(t, byte, x.period);
        break;
      }
      if (x.code == adpcm_codes_per_byte(x.adpcm)) {
        if (!dma_transfer(x.byte)) return false;
        x.code = 0;
      }
      emit(t, adpcm_decode(x.adpcm, g_dsp.adpcm, x.byte, x.code++), x.period);
      break;
    case Kind::NONE:
      break;
  }
  return true;
}

bool running(const Transfer& x) { return x.kind != Kind::NONE && !x.halted && !x.stalled; }

void catch_up_to(Nanos now) {
  Transfer& x = g_dsp.transfer;
  while (running(x) && x.next <= now) {
    if (!step_transfer(x)) {
      x.stalled = true;
      break;
    }
    g_dsp.sample_busy_until = x.next + DSP_SAMPLE_BUSY_NS;
    if (--x.samples_left == 0) {
      x.kind = Kind::NONE;
      g_dsp.interrupt_owed = true;
      break;
    }
    x.next += x.period;
  }
  flush_output();
}

void catch_up() {
  if (g_dsp.answer_due <= clock_now()) {
    g_dsp.answers.push_back(DSP_RESET_ANSWER);
    g_dsp.answer_due = NEVER;
  }
  catch_up_to(clock_now());
}

void transfer_end(void*, Nanos due) {
  g_dsp.transfer.end_event = 0;
  catch_up_to(due);
  if (!g_dsp.interrupt_owed) return;  // held up: rescheduled when it goes on
  g_dsp.interrupt_owed = false;
  raise_interrupt();
}

void schedule_end() {
  Transfer& x = g_dsp.transfer;
  if (x.end_event != 0) clock_cancel(x.end_event);
  x.end_event = 0;
  if (!running(x)) return;
  Nanos last = x.next + static_cast<Nanos>(x.samples_left - 1) * x.period;
  x.end_event = clock_schedule_work(last, transfer_end, nullptr);
}

void stop_transfer() {
  Transfer& x = g_dsp.transfer;
  if (x.end_event != 0) clock_cancel(x.end_event);
  x = Transfer{};
  g_dsp.interrupt_owed = false;
}

uint32_t length_data() {
  return static_cast<uint32_t>(g_dsp.data[0] | (g_dsp.data[1] << BYTE_BITS)) + 1;
}

void start_transfer(Kind kind, uint32_t samples) {
  stop_transfer();
  Transfer& x = g_dsp.transfer;
  x.kind = kind;
  x.samples_left = samples;
  x.period = (TIME_CONSTANT_BASE - g_dsp.time_constant) * NS_PER_US;
  x.next = clock_now() + x.period;
  schedule_end();
}

void start_adpcm(AdpcmKind kind, bool reference) {
  uint32_t bytes = length_data();
  auto codes = static_cast<uint32_t>(adpcm_codes_per_byte(kind));
  uint32_t samples = reference ? 1 + codes * (bytes - 1) : codes * bytes;
  start_transfer(Kind::ADPCM_OUT, samples);
  Transfer& x = g_dsp.transfer;
  x.adpcm = kind;
  x.reference = reference;
  x.code = adpcm_codes_per_byte(kind);
}

void set_speaker(bool on) {
  if (on == g_dsp.speaker) return;
  g_dsp.speaker = on;
  if (g_dsp.sink != nullptr) g_dsp.out.push_back(DspSample{clock_now(), g_dsp.dac, on, false});
  g_dsp.channel.put(clock_now(), heard_level(g_dsp.dac, on));
  flush_output();
}

void halt() {
  Transfer& x = g_dsp.transfer;
  if (x.kind == Kind::NONE || x.halted) return;
  x.halted = true;
  x.halted_remaining = x.next > clock_now() ? x.next - clock_now() : 0;
  schedule_end();
}

void resume() {
  Transfer& x = g_dsp.transfer;
  if (x.kind == Kind::NONE || !x.halted) return;
  x.halted = false;
  if (!x.stalled) x.next = clock_now() + x.halted_remaining;
  schedule_end();
}

void answer(uint8_t byte) { g_dsp.answers.push_back(byte); }

void execute(uint8_t command) {
  switch (command) {
    case CMD_DIRECT_DAC:
      emit(clock_now(), g_dsp.data[0]);
      flush_output();
      break;
    case CMD_DMA_OUTPUT:
      start_transfer(Kind::PCM_OUT, length_data());
      break;
    case CMD_DMA_INPUT:
      start_transfer(Kind::PCM_IN, length_data());
      start_mic(g_dsp.transfer.next);
      break;
    case CMD_DIRECT_ADC:
      start_mic(clock_now());
      answer(mic_sample(clock_now()));
      break;
    case CMD_ADPCM4:
    case CMD_ADPCM4_REFERENCE:
      start_adpcm(AdpcmKind::FOUR_BIT, command == CMD_ADPCM4_REFERENCE);
      break;
    case CMD_ADPCM26:
    case CMD_ADPCM26_REFERENCE:
      start_adpcm(AdpcmKind::TWO_SIX_BIT, command == CMD_ADPCM26_REFERENCE);
      break;
    case CMD_ADPCM2:
    case CMD_ADPCM2_REFERENCE:
      start_adpcm(AdpcmKind::TWO_BIT, command == CMD_ADPCM2_REFERENCE);
      break;
    case CMD_TIME_CONSTANT:
      g_dsp.time_constant = g_dsp.data[0];
      break;
    case CMD_SILENCE:
      start_transfer(Kind::SILENCE, length_data());
      break;
    case CMD_HALT:
      halt();
      break;
    case CMD_CONTINUE:
      resume();
      break;
    case CMD_SPEAKER_ON:
    case CMD_SPEAKER_OFF:
      set_speaker(command == CMD_SPEAKER_ON);
      break;
    case CMD_SPEAKER_STATUS:
      answer(g_dsp.speaker ? SPEAKER_STATUS_ON : 0);
      break;
    case CMD_IDENTIFY:
      answer(static_cast<uint8_t>(~g_dsp.data[0]));
      break;
    case CMD_VERSION:
      answer(static_cast<uint8_t>(g_dsp.version >> BYTE_BITS));
      answer(static_cast<uint8_t>(g_dsp.version));
      break;
    case CMD_FORCE_INTERRUPT:
      raise_interrupt();
      break;
    default:
      if (command >= CMD_DMA_SILENCE_FIRST && command <= CMD_DMA_SILENCE_LAST)
        start_transfer(Kind::DMA_SILENCE, length_data());
      break;
  }
}

// Data bytes a command takes; -1 for a command the DSP does not know.
int data_bytes_of(uint8_t command) {
  switch (command) {
    case CMD_DIRECT_DAC:
    case CMD_TIME_CONSTANT:
    case CMD_IDENTIFY:
      return 1;
    case CMD_DMA_OUTPUT:
    case CMD_DMA_INPUT:
    case CMD_ADPCM2:
    case CMD_ADPCM2_REFERENCE:
    case CMD_ADPCM4:
    case CMD_ADPCM4_REFERENCE:
    case CMD_ADPCM26:
    case CMD_ADPCM26_REFERENCE:
    case CMD_SILENCE:
      return 2;
    case CMD_DIRECT_ADC:
    case CMD_HALT:
    case CMD_SPEAKER_ON:
    case CMD_SPEAKER_OFF:
    case CMD_CONTINUE:
    case CMD_SPEAKER_STATUS:
    case CMD_VERSION:
    case CMD_FORCE_INTERRUPT:
      return 0;
    default:
      return command >= CMD_DMA_SILENCE_FIRST && command <= CMD_DMA_SILENCE_LAST ? 2 : -1;
  }
}

void take_byte(uint8_t byte) {
  g_dsp.busy_until = clock_now() + DSP_WRITE_BUSY_NS;
  if (g_dsp.data_needed > 0) {
    g_dsp.data[g_dsp.data_count++] = byte;
    if (g_dsp.data_count < g_dsp.data_needed) return;
    g_dsp.data_needed = 0;
    execute(g_dsp.command);
    return;
  }
  int needed = data_bytes_of(byte);
  if (needed < 0) return;  // unknown commands are passed over
  g_dsp.command = byte;
  g_dsp.data_count = 0;
  g_dsp.data_needed = needed;
  if (needed == 0) execute(byte);
}

void enter_reset() {
  stop_transfer();
  acknowledge_interrupt();
  set_speaker(false);
  g_dsp.in_reset = true;
  g_dsp.answers.clear();
  g_dsp.answer_due = NEVER;
  g_dsp.data_needed = 0;
  g_dsp.adpcm = AdpcmState{};
}

bool write_busy(Nanos now) { return now < g_dsp.busy_until || now < g_dsp.sample_busy_until; }

// The next moment the write status changes by itself, NEVER if it cannot.
Nanos write_status_change(Nanos now) {
  if (write_busy(now)) return std::max(g_dsp.busy_until, g_dsp.sample_busy_until);
  return running(g_dsp.transfer) ? g_dsp.transfer.next : NEVER;
}

uint8_t status_value(bool bit) {
  return static_cast<uint8_t>(STATUS_OTHER_BITS | (bit ? DSP_STATUS_BIT : 0));
}

// A status read that a loop may repeat: when it could only change later,
// the loop is let wait for that moment (see poll_point).
template <typename Bit, typename Change>
uint8_t polled_status(Bit bit, Change change) {
  Nanos before = clock_now();
  Nanos next = change(before);
  if (next != NEVER) {
    poll_point(0, next);
    if (clock_now() != before) catch_up();
  }
  return status_value(bit(clock_now()));
}

uint8_t read_port(void*, uint16_t port) {
  catch_up();
  switch (port) {
    case DSP_READ_DATA_PORT:
      if (!g_dsp.answers.empty()) {
        g_dsp.last_answer = g_dsp.answers.front();
        g_dsp.answers.pop_front();
      }
      return g_dsp.last_answer;
    case DSP_WRITE_PORT:
      if (write_busy(clock_now())) {
        // A read that finds the DSP busy lasts until it is free: a loop in
        // an interrupt handler, where real time stands still, gets through.
        clock_wait_until(write_status_change(clock_now()));
        catch_up();
        return status_value(true);
      }
      return polled_status(write_busy, write_status_change);
    case DSP_READ_STATUS_PORT:
      acknowledge_interrupt();
      return polled_status([](Nanos) { return !g_dsp.answers.empty(); },
                           [](Nanos) { return g_dsp.answers.empty() ? g_dsp.answer_due : NEVER; });
    default:
      return OPEN_BUS_VALUE;
  }
}

void write_port(void*, uint16_t port, uint8_t value) {
  catch_up();
  if (port == DSP_RESET_PORT) {
    if (value & RESET_BIT) {
      enter_reset();
    } else if (g_dsp.in_reset) {
      g_dsp.in_reset = false;
      g_dsp.answer_due = clock_now() + DSP_RESET_ANSWER_NS;
    }
  } else if (port == DSP_WRITE_PORT && !g_dsp.in_reset) {
    take_byte(value);
  }
}

void dma_catch_up(void*) { catch_up(); }

// The channel was reprogrammed or unmasked: a transfer that waited for it
// goes on from now.
void dma_changed(void*) {
  Transfer& x = g_dsp.transfer;
  if (x.kind == Kind::NONE || !x.stalled) return;
  x.stalled = false;
  x.next = std::max(x.next, clock_now());
  if (!x.halted) schedule_end();
}

void attach(SoundChannel channel) {
  dsp_bring_up_to_date();
  g_dsp.channel = channel;
}
}  // namespace

void dsp_reset_device() {
  const MachineConfig& config = machine_config();
  g_dsp = DspState{};
  g_dsp.present = config.sound_card == SoundCardChoice::SOUND_BLASTER;
  if (!g_dsp.present) return;
  g_dsp.irq = config.card_irq;
  g_dsp.version = config.dsp_version;
  g_dsp.mic = config.mic;
  for (uint16_t port : {DSP_RESET_PORT, DSP_READ_DATA_PORT, DSP_WRITE_PORT, DSP_READ_STATUS_PORT})
    port_claim(port, PortHandlers{nullptr, read_port, write_port});
  dma_set_client(DmaClient{nullptr, dma_catch_up, dma_changed});
  sound_source_register(
      SoundSource{"card", HEARD_GAIN, dsp_bring_up_to_date, attach, ANALOG_STAGE});
}

void dsp_set_sink(DspSink sink, void* context) {
  dsp_bring_up_to_date();
  g_dsp.sink = sink;
  g_dsp.sink_context = context;
}

void dsp_bring_up_to_date() {
  if (g_dsp.present) catch_up();
}

#include "platform/host/audio_out.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/audio/audio_mixer.h"
#include "platform/devices/dsp.h"
#include "platform/host/audio_device.h"
#include "platform/host/dsp_out_file.h"
#include "platform/host/os/host_clock.h"
#include "platform/host/wav_file.h"
#include "platform/machine/clock.h"
#include "platform/machine/sound_sources.h"

namespace {
// How often machine time is turned into sound.
constexpr Nanos PUMP_PERIOD = 5 * NS_PER_MS;
// The device's queue, in output samples: where it is kept to start with,
// how far below that the clock catches up with the device, how far above
// it waits for it. Each time the queue runs dry (the host was too slow to
// keep it filled) it is kept a step longer, up to a bound.
constexpr size_t QUEUE_TARGET = MIXER_RATE_HZ * 20 / 1000;
constexpr size_t QUEUE_TARGET_STEP = MIXER_RATE_HZ * 5 / 1000;
constexpr size_t QUEUE_TARGET_MAX = MIXER_RATE_HZ * 60 / 1000;
constexpr size_t QUEUE_SLACK_BELOW = MIXER_RATE_HZ * 3 / 1000;
constexpr size_t QUEUE_SLACK_ABOVE = MIXER_RATE_HZ * 10 / 1000;
constexpr double QUEUE_SMOOTHING = 8;
// Sound made while the machine was held up (a child program ran, the host
// stalled) that is longer than this comes too late for the device: only
// its end is queued. The recording keeps all of it.
constexpr size_t STALE_AFTER = MIXER_RATE_HZ * 200 / 1000;
// At switch-off, the queue is let play out this long at most.
constexpr uint32_t DRAIN_MS = 100;
constexpr WavFormat WAV_FORMAT{MIXER_RATE_HZ, 1, 16};

// A registered source's share of the mix.
struct Channel {
  AudioMixer* mixer = nullptr;
  AudioMixer::SourceId id = 0;
  double low_pass_share = 0.0;  // 0: no low-pass follows its DAC
  Nanos dac_period = 0;         // of the DAC's last transfer, as the low-pass follows it
};

struct AudioOut {
  AudioMixer mixer;
  // One a source, each where the source was told it is: never resized.
  std::vector<Channel> channels;
  std::unique_ptr<AudioDevice> device;
  std::unique_ptr<WavFile> wav;
  std::unique_ptr<DspOutFile> dsp_file;
  AudioSampleSink sink = nullptr;
  void* sink_context = nullptr;
  std::vector<int16_t> samples;
  EventId pump_event = 0;
  uint64_t pumps = 0;
  size_t queue_target = QUEUE_TARGET;
  // The queue's length smoothed over pumps: the device takes its samples in
  // blocks, so one reading says little about where the queue stands.
  double queue_average = QUEUE_TARGET;
  bool playing = false;
  // Recordings whose size limit has been said, and what is still to say.
  bool wav_full_said = false;
  bool dsp_full_said = false;
  std::string notice;
  AudioOutStats stats;
};
std::unique_ptr<AudioOut> g_out;

Nanos samples_to_ns(size_t samples) { return samples * NS_PER_S / MIXER_RATE_HZ; }

void sleep_host(Nanos ns) { host_sleep_until(host_monotonic_ns() + static_cast<int64_t>(ns)); }

void heard(void* context, const SoundChange& change) {
  auto* channel = static_cast<Channel*>(context);
  if (channel->low_pass_share != 0.0 && change.period != 0 &&
      change.period != channel->dac_period) {
    channel->dac_period = change.period;
    const double rate_hz = static_cast<double>(NS_PER_S) / static_cast<double>(change.period);
    channel->mixer->set_low_pass(channel->id, change.time, channel->low_pass_share * rate_hz);
  }
  channel->mixer->set_level(channel->id, change.time, change.level);
}

// Each registered source gets its channel, heard through its own analog
// stage where it has one and `analog` allows, else through the mix's.
void attach_sources(AudioOut& out, bool analog) {
  const std::vector<SoundSource>& sources = sound_sources();
  out.channels.resize(sources.size());
  for (size_t i = 0; i < sources.size(); ++i) {
    Channel& channel = out.channels[i];
    channel.mixer = &out.mixer;
    channel.id = out.mixer.add_source(sources[i].gain);
    if (analog && sources[i].analog.high_pass_hz > 0.0) {
      out.mixer.use_analog_stage(channel.id, sources[i].analog.high_pass_hz);
      channel.low_pass_share = sources[i].analog.low_pass_share;
    }
    sources[i].attach(SoundChannel{heard, &channel});
  }
}

bool mixing(const AudioOut& out) { return out.device || out.wav || out.sink != nullptr; }

void add_line(std::string& lines, const std::string& line) {
  if (!line.empty()) lines += (lines.empty() ? "" : "\n") + line;
}

void note_full_recordings(AudioOut& out) {
  if (out.wav && out.wav->full() && !out.wav_full_said) {
    out.wav_full_said = true;
    add_line(out.notice, "the audio file is full: the rest of the sound is left out");
  }
  if (out.dsp_file && out.dsp_file->full() && !out.dsp_full_said) {
    out.dsp_full_said = true;
    add_line(out.notice, "the DSP's sample file is full: the rest of its samples are left out");
  }
}

// What the DAC puts out goes to the raw file.
void dsp_samples(void* context, const DspSample* samples, size_t count) {
  auto* out = static_cast<AudioOut*>(context);
  for (size_t i = 0; i < count; ++i) {
    const DspSample& s = samples[i];
    if (s.sample && out->dsp_file) out->dsp_file->append(s.value);
  }
  note_full_recordings(*out);
}

// Everything sounded up to the present, to the device and the files.
void render_to_now(AudioOut& out) {
  for (const SoundSource& source : sound_sources()) source.bring_up_to_date();
  if (!mixing(out)) return;
  out.samples.clear();
  out.mixer.render(clock_now(), out.samples);
  if (out.wav) out.wav->append(out.samples.data(), out.samples.size());
  note_full_recordings(out);
  if (out.sink != nullptr && !out.samples.empty())
    out.sink(out.sink_context, out.samples.data(), out.samples.size());
  if (out.device) {
    size_t made = out.samples.size();
    size_t late = made > STALE_AFTER ? made - out.queue_target : 0;
    out.device->queue(out.samples.data() + late, made - late);
  }
}

// Simulated time stands still while the host sleeps; real time is told to
// fall behind by as long, or to catch up when the device ran ahead.
void keep_pace(AudioOut& out) {
  if (!out.device) return;
  size_t queued = out.device->queued_samples();
  double target = static_cast<double>(out.queue_target);
  out.queue_average += (static_cast<double>(queued) - out.queue_average) / QUEUE_SMOOTHING;
  if (queued > out.queue_target + QUEUE_SLACK_ABOVE) {
    Nanos wait = samples_to_ns(queued - out.queue_target);
    sleep_host(wait);
    clock_real_lag(static_cast<int64_t>(wait));
    out.queue_average = target;
  } else if (out.queue_average + QUEUE_SLACK_BELOW < target) {
    auto behind = static_cast<size_t>(target - out.queue_average);
    clock_real_lag(-static_cast<int64_t>(samples_to_ns(behind)));
    out.queue_average = target;
  }
}

void pump(void* context, Nanos) {
  auto* out = static_cast<AudioOut*>(context);
  if (!mixing(*out)) return;  // only the raw file: the DSP writes it as it goes
  // The next period after now: pumps missed while the machine was held up
  // would have nothing left to do.
  out->pumps = clock_now() / PUMP_PERIOD + 1;
  out->pump_event = clock_schedule(out->pumps * PUMP_PERIOD, pump, out);
  ++out->stats.pumps;
  if (out->device && !out->playing) {
    // The device starts with the first sound, its queue where it is kept;
    // the time the device took to open is not heard as a gap.
    std::vector<int16_t> silence(out->queue_target, 0);
    out->device->queue(silence.data(), silence.size());
    out->device->play();
    out->playing = true;
  } else if (out->device && out->device->queued_samples() == 0) {
    ++out->stats.underruns;
    out->queue_target = std::min(out->queue_target + QUEUE_TARGET_STEP, QUEUE_TARGET_MAX);
  }
  render_to_now(*out);
  if (out->device)
    out->stats.longest_queue = std::max(out->stats.longest_queue, out->device->queued_samples());
  keep_pace(*out);
}
// Lets go of the sources and the clock (ids stay unique across reboots, so
// cancelling the pump of an earlier machine touches nothing).
void detach(AudioOut& out) {
  for (const SoundSource& source : sound_sources()) source.attach(SoundChannel{});
  dsp_set_sink(nullptr, nullptr);
  clock_cancel(out.pump_event);
}
}  // namespace

bool audio_out_start(const AudioOutOptions& options, std::string& error, std::string& warning) {
  if (g_out) detach(*g_out);
  g_out.reset();
  if (!options.device && options.wav_path.empty() && options.dsp_path.empty() &&
      options.sink == nullptr)
    return true;
  auto out = std::make_unique<AudioOut>();
  out->sink = options.sink;
  out->sink_context = options.sink_context;
  if (!options.wav_path.empty()) {
    out->wav = std::make_unique<WavFile>();
    uint32_t limit = options.file_limit_bytes == 0 || options.file_limit_bytes > WAV_MAX_DATA_BYTES
                         ? WAV_MAX_DATA_BYTES
                         : static_cast<uint32_t>(options.file_limit_bytes);
    if (!out->wav->open(options.wav_path, WAV_FORMAT, error, limit)) return false;
  }
  if (!options.dsp_path.empty()) {
    out->dsp_file = std::make_unique<DspOutFile>();
    uint64_t limit = options.file_limit_bytes == 0 ? DSP_OUT_MAX_BYTES : options.file_limit_bytes;
    if (!out->dsp_file->open(options.dsp_path, error, limit)) return false;
  }
  if (options.device) {
    out->device = std::make_unique<AudioDevice>();
    std::string reason;
    if (!out->device->open(MIXER_RATE_HZ, reason)) {
      warning = "no audio device (" + reason + "), going on without sound";
      out->device.reset();
    }
  }
  if (!mixing(*out) && !out->dsp_file) return true;
  if (mixing(*out)) attach_sources(*out, options.card_filter);
  if (out->dsp_file) dsp_set_sink(dsp_samples, out.get());
  out->pumps = clock_now() / PUMP_PERIOD + 1;
  out->pump_event = clock_schedule(out->pumps * PUMP_PERIOD, pump, out.get());
  g_out = std::move(out);
  return true;
}

AudioOutStats audio_out_stats() {
  if (!g_out) return AudioOutStats{};
  AudioOutStats stats = g_out->stats;
  stats.queued = g_out->device ? g_out->device->queued_samples() : 0;
  stats.queue_target = g_out->queue_target;
  return stats;
}

std::string audio_out_take_notice() {
  if (!g_out) return "";
  std::string notice = std::move(g_out->notice);
  g_out->notice.clear();
  return notice;
}

bool audio_out_stop(std::string& error) {
  if (!g_out) return true;
  std::unique_ptr<AudioOut> out = std::move(g_out);
  render_to_now(*out);
  detach(*out);
  bool ok = !out->wav_full_said && !out->dsp_full_said;
  std::string wav_failure, dsp_failure;
  if (out->wav && !out->wav->finish(wav_failure)) ok = false;
  if (out->dsp_file && !out->dsp_file->finish(dsp_failure)) ok = false;
  error = out->notice;
  add_line(error, wav_failure);
  add_line(error, dsp_failure);
  if (out->device) out->device->drain_and_close(DRAIN_MS);
  return ok;
}

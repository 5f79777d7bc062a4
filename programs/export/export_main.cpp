#include "programs/export/export_main.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/format/animation_format.h"
#include "platform/audio/wav_format.h"
#include "platform/host/os/host_shown_text.h"
#include "platform/host/os/host_standard_streams.h"
#include "platform/host/os/host_stop_signals.h"
#include "platform/host/wav_file.h"
#include "programs/export/block_scale.h"
#include "programs/export/export_options.h"
#include "programs/export/film_chain.h"
#include "programs/export/film_course.h"
#include "programs/export/film_folder.h"
#include "programs/export/film_run.h"
#include "programs/export/frame_series.h"
#include "programs/export/gif_writer.h"
#include "programs/export/output_file.h"
#include "programs/export/png_file.h"
#include "programs/export/progress.h"
#include "programs/export/video_writer.h"
#include "programs/inspect/inspect_film.h"
#include "viewer/anim/load_status.h"
#include "viewer/textui/messages.h"

namespace {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr const char* VERSION = ZM_PROJECT_VERSION;
constexpr int SAMPLE_RATE = 48000;

Nanos seconds_to_ns(double s) { return static_cast<Nanos>(std::llround(s * NS_PER_S)); }

// The first sample at or after machine time t (sample n lies at n / rate).
uint64_t sample_at(Nanos t) {
  // Whole seconds apart first, so the product stays in range for any run.
  uint64_t seconds = static_cast<uint64_t>(t / NS_PER_S);
  uint64_t rest = static_cast<uint64_t>(t % NS_PER_S);
  return seconds * SAMPLE_RATE + (rest * SAMPLE_RATE + NS_PER_S - 1) / NS_PER_S;
}

// Everything an export hears and sees goes through one of these.
class Export : public FilmObserver {
 public:
  virtual bool begin(std::string& error) = 0;
  // After the run: the file completed (and renamed into place).
  virtual bool end(const FilmRunResult& run, std::string& error) = 0;
  void set_progress(Progress* p) { progress_ = p; }
  bool keep_going() override { return ok_; }

 protected:
  void played(Nanos at) {
    if (progress_ != nullptr && started_) progress_->show(at - start_);
  }
  bool started_ = false;
  Nanos start_ = 0;
  bool ok_ = true;
  Progress* progress_ = nullptr;
};

class VideoExport : public Export {
 public:
  VideoExport(const std::string& path, const VideoSettings& settings)
      : path_(path), settings_(settings) {}
  bool begin(std::string& error) override {
    return file_.begin(path_, error) && writer_.open(file_.descriptor(), settings_, error);
  }
  void picture(const ShownPicture& shown) override {
    if (!started_) {
      started_ = true;
      start_ = shown.at;
      first_sample_ = sample_at(shown.at);
    }
    ok_ = ok_ && writer_.picture(shown.frame->pixels, shown.frame->width, shown.frame->height,
                                 shown.at - start_);
    played(shown.at);
  }
  void sound(const int16_t* samples, size_t count) override {
    uint64_t first = heard_;
    heard_ += count;
    if (!started_ || heard_ <= first_sample_) return;
    size_t skip = first < first_sample_ ? static_cast<size_t>(first_sample_ - first) : 0;
    ok_ = ok_ && writer_.sound(samples + skip, count - skip);
  }
  bool end(const FilmRunResult& run, std::string& error) override {
    if (!writer_.finish(run.end - start_, error)) return false;
    return file_.commit(error);
  }

 private:
  std::string path_;
  VideoSettings settings_;
  OutputFile file_;
  VideoWriter writer_;
  uint64_t heard_ = 0, first_sample_ = 0;
};

// Sees the film go by and keeps nothing: only its end matters.
class TimingRun : public FilmObserver {
 public:
  void picture(const ShownPicture&) override {}
  void sound(const int16_t*, size_t) override {}
};

// The sound alone, in the viewer's own WAV writer: the same bytes as its
// --audio-out recording of the film.
class WavExport : public Export {
 public:
  explicit WavExport(const std::string& path) : path_(path) {}
  bool begin(std::string& error) override { return wav_.open(path_, FORMAT, error); }
  void picture(const ShownPicture& shown) override {
    if (!started_) {
      started_ = true;
      start_ = shown.at;
    }
    played(shown.at);
  }
  void sound(const int16_t* samples, size_t count) override {
    wav_.append(samples, count);
    ok_ = ok_ && !wav_.failed();
  }
  bool end(const FilmRunResult&, std::string& error) override { return wav_.finish(error); }

 private:
  static constexpr WavFormat FORMAT{SAMPLE_RATE, 1, 16};
  std::string path_;
  WavFile wav_;
};

class GifExport : public Export {
 public:
  GifExport(const std::string& path, int width, int height, const DacColour* palette, bool loops)
      : path_(path), width_(width), height_(height), loops_(loops) {
    std::memcpy(palette_, palette, sizeof palette_);
  }
  bool begin(std::string& error) override {
    return file_.begin(path_, error) &&
           writer_.open(file_.descriptor(), width_, height_, palette_, loops_, error);
  }
  void picture(const ShownPicture& shown) override {
    if (!started_) {
      started_ = true;
      start_ = shown.at;
    }
    ok_ = ok_ && writer_.picture(shown.indices, shown.dac, shown.at - start_);
    played(shown.at);
  }
  void sound(const int16_t*, size_t) override {}
  bool end(const FilmRunResult& run, std::string& error) override {
    return writer_.finish(run.end - start_, error) && file_.commit(error);
  }

 private:
  std::string path_;
  int width_, height_;
  bool loops_;
  DacColour palette_[DAC_COLOURS]{};
  OutputFile file_;
  GifWriter writer_;
};

class PngExport : public Export {
 public:
  explicit PngExport(const ExportOptions& o) : options_(o) {}
  bool begin(std::string&) override { return true; }
  void picture(const ShownPicture& shown) override {
    if (!started_) {
      started_ = true;
      start_ = shown.at;
    }
    played(shown.at);
    std::vector<uint32_t> rgb(
        shown.frame->pixels,
        shown.frame->pixels + static_cast<size_t>(shown.frame->width) * shown.frame->height);
    if (options_.frames) {
      if (!seen_.empty() && rgb == seen_) return;
      seen_ = rgb;
      std::string error;
      ok_ = ok_ && write_frame(numbered(++count_), rgb, error);
      if (!ok_ && failure_.empty()) failure_ = error;
      return;
    }
    if (options_.at_s) {
      // The picture shown at the moment asked for: the last that came by then.
      if (shown.at - start_ <= seconds_to_ns(*options_.at_s) || !have_pick_) {
        pick_ = std::move(rgb);
        have_pick_ = true;
      }
      return;
    }
    // The first picture after the title sequence: the first that differs
    // from the screen as the film's colours came in; else the last one.
    if (found_) return;
    pick_ = std::move(rgb);
    have_pick_ = true;
    found_ =
        title_over_ && std::memcmp(shown.indices, title_screen_.data(), title_screen_.size()) != 0;
  }
  void title_over(Nanos, const uint8_t* indices) override {
    title_over_ = true;
    title_screen_.assign(indices, indices + GRAPHICS_WIDTH * GRAPHICS_HEIGHT);
  }
  void sound(const int16_t*, size_t) override {}
  bool end(const FilmRunResult&, std::string& error) override {
    if (options_.frames) {
      if (!failure_.empty()) {
        error = failure_;
        series_.discard();
        return false;
      }
      if (!series_.put_in_place(error)) return false;
      // Pictures numbered on from an earlier, longer export stay; say so.
      std::error_code ec;
      if (std::filesystem::exists(numbered(count_ + 1), ec))
        std::fprintf(stderr, "zm-export: %s and those after it are from an earlier export\n",
                     host_shown_text(numbered(count_ + 1)).c_str());
      return true;
    }
    if (!have_pick_) {
      error = "no picture was shown";
      return false;
    }
    return write_one(options_.out, pick_, error);
  }

 private:
  std::string numbered(int n) const {
    std::string base = options_.out.substr(0, options_.out.size() - 4);
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%04d", n);
    return base + suffix + options_.out.substr(options_.out.size() - 4);
  }
  // The picture scaled, as a PNG into `fd`.
  bool write_scaled(int fd, const std::vector<uint32_t>& rgb) const {
    int w = options_.width != 0 ? options_.width : GRAPHICS_WIDTH;
    int h = options_.height != 0 ? options_.height : GRAPHICS_HEIGHT;
    std::vector<uint32_t> scaled(static_cast<size_t>(w) * h);
    block_scale(rgb.data(), GRAPHICS_WIDTH, GRAPHICS_HEIGHT, scaled.data(), w, h);
    PixelShape shape = four_by_three_pixel(GRAPHICS_WIDTH, GRAPHICS_HEIGHT, w, h);
    return write_png_to(fd, scaled.data(), w, h, shape);
  }
  bool write_one(const std::string& path, const std::vector<uint32_t>& rgb, std::string& error) {
    OutputFile file;
    if (!file.begin(path, error)) return false;
    if (!write_scaled(file.descriptor(), rgb)) {
      error = "cannot write '" + path + "'";
      return false;
    }
    return file.commit(error);
  }
  bool write_frame(const std::string& path, const std::vector<uint32_t>& rgb, std::string& error) {
    return series_.add(
        path, [&](int fd) { return write_scaled(fd, rgb); }, error);
  }
  ExportOptions options_;
  std::vector<uint32_t> seen_;
  int count_ = 0;
  std::vector<uint32_t> pick_;
  bool have_pick_ = false;
  bool title_over_ = false, found_ = false;
  std::vector<uint8_t> title_screen_;
  FrameSeries series_;
  std::string failure_;
};

}  // namespace

namespace {

int refuse(const std::string& message) {
  std::fprintf(stderr, "zm-export: %s\nTry 'zm-export --help' for more information.\n",
               host_shown_text(message).c_str());
  return EXIT_USAGE;
}

int failed(const std::string& message) {
  std::fprintf(stderr, "zm-export: %s\n", host_shown_text(message).c_str());
  return EXIT_FAILED;
}

void film_palette(const std::string& film, DacColour* out) {
  for (int i = 0; i < DAC_COLOURS; ++i) {
    size_t at = HDR_PALETTE + 3 * static_cast<size_t>(i);
    auto c = [&](size_t k) -> uint8_t {
      if (at + k >= film.size()) return 0;
      return static_cast<uint8_t>(static_cast<uint8_t>(film[at + k]) & DAC_COMPONENT_MASK);
    };
    out[i] = DacColour{c(0), c(1), c(2)};
  }
}

std::unique_ptr<Export> make_export(const ExportOptions& o, const std::string& film, bool loops) {
  switch (o.kind) {
    case OutputKind::MP4:
    case OutputKind::MKV:
    case OutputKind::WEBM: {
      VideoSettings v;
      v.kind = o.kind;
      if (o.width != 0) {
        v.width = o.width;
        v.height = o.height;
      } else if (o.lossless) {
        // Exact pixels need no enlarging: the film's own picture, its 5:6
        // pixels said by the container, a hundredth of the size.
        v.width = GRAPHICS_WIDTH;
        v.height = GRAPHICS_HEIGHT;
      }
      v.lossless = o.lossless;
      v.sound = o.sound != SoundChoice::NONE;
      v.threads = o.threads;
      return std::make_unique<VideoExport>(o.out, v);
    }
    case OutputKind::GIF: {
      DacColour palette[DAC_COLOURS];
      film_palette(film, palette);
      return std::make_unique<GifExport>(o.out, o.width != 0 ? o.width : GRAPHICS_WIDTH,
                                         o.height != 0 ? o.height : GRAPHICS_HEIGHT, palette,
                                         loops);
    }
    case OutputKind::PNG:
      return std::make_unique<PngExport>(o);
    case OutputKind::WAV:
      return std::make_unique<WavExport>(o.out);
  }
  return nullptr;
}

// A list that ends may still wait for ever on a card clip that repeats
// endlessly (the speaker plays a clip's first block only): a run through
// any such film of the folder is bounded like one that never ends.
bool card_waits_end(const FilmFolder& folder, SoundChoice sound) {
  if (sound != SoundChoice::CARD) return true;
  std::error_code failed;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path(), failed)) {
    const std::string path = entry.path().string();
    if (!path.ends_with(".ZM")) continue;
    if (inspect::inspect_film(path).playing_time.ending == inspect::Ending::UNKNOWN) return false;
  }
  return !failed;
}

int run_export(const ExportOptions& o) {
  FilmFolder folder;
  std::string error;
  if (!folder.create(error)) return failed(error);
  auto load_failure = [&](uint8_t status) {
    return failed(o.film + ": " + status_message(LANGUAGE_ENGLISH, status));
  };
  uint8_t status = prepare_film(folder, o.film, FILM_HOST_NAME, o.title);
  if (status == FILM_NOT_PREPARED) return failed("cannot prepare the film");
  if (status != LOAD_OK) return load_failure(status);
  if (!folder.write_settings(o.speed, o.sound)) return failed("cannot prepare the film");
  std::string film;
  if (!folder.read_film(film)) return failed("cannot prepare the film");

  FilmCourse course = film_course(film);
  FilmChain chain;
  chain.last = course;
  if (o.chain) chain = follow_chain(folder, o.film, course, o.title);
  FilmRunOptions run;
  run.folder = folder.path();
  run.card = o.sound == SoundChoice::CARD ? SoundCardChoice::SOUND_BLASTER : SoundCardChoice::OFF;
  bool ends = chain.last.ending == FilmEnding::ENDS && !chain.endless;
  if (o.duration_s)
    run.duration = seconds_to_ns(*o.duration_s);
  else if (!ends || !card_waits_end(folder, o.sound))
    run.duration = seconds_to_ns(EXPORT_DURATION_DEFAULT_S);
  // The first pass of a loop is known by its waits in a film played alone.
  if (chain.films == 1 && course.ending == FilmEnding::LOOPS && course.waits_to_pass_end > 0)
    run.cut_at_wait = course.waits_to_pass_end;
  run.to_switch_off = o.kind == OutputKind::WAV;
  run.from_browser = chain.films > 1 || chain.endless;

  std::unique_ptr<Export> out =
      make_export(o, film, chain.endless || chain.last.ending == FilmEnding::LOOPS);
  if (!out->begin(error)) return failed(error);
  Progress progress(o.progress, run.duration ? *run.duration : 0);
  // A film that ends by itself, or at the end of its loop's first pass, is
  // timed first by a run that keeps nothing: in simulated time that is quick
  // beside the encoding, and exact.
  bool total_known = run.duration && !ends && !run.cut_at_wait;
  if (progress.shown() && !total_known) {
    FilmRunOptions timing = run;
    timing.to_switch_off = false;
    TimingRun timer;
    FilmRunResult timed = run_film(timing, timer);
    if (timed.shown && !timed.stopped) progress.set_total(timed.end - timed.start);
  }
  out->set_progress(&progress);
  FilmRunResult result = run_film(run, *out);
  // Stopped by a signal: no part of a film is left under the name.
  if (int signal_number = host_stop_signal(); signal_number != 0) {
    out.reset();
    folder.remove();
    host_end_by_signal(signal_number);
  }
  if (!result.shown) return failed(o.film + ": nothing was shown");
  if (!out->end(result, error)) return failed(error);
  if (result.duration_cut) {
    const double seconds = o.duration_s ? *o.duration_s : EXPORT_DURATION_DEFAULT_S;
    std::fprintf(stderr, "zm-export: %s: cut at %g s by %s; the film goes on\n",
                 host_shown_text(o.film).c_str(), seconds,
                 o.duration_s ? "--duration" : "the default --duration");
  }
  // One that came while the file was finished finds it whole.
  if (int signal_number = host_stop_signal(); signal_number != 0) {
    folder.remove();
    host_end_by_signal(signal_number);
  }
  return 0;
}

}  // namespace

int export_main(int argc, char** argv) {
  host_open_closed_standard_streams();
  ExportOptions o;
  std::string error;
  if (!parse_export_options(argc, argv, o, error)) return refuse(error);
  if (o.help) {
    std::fputs(export_usage(), stdout);
    return 0;
  }
  if (o.version) {
    std::printf("zm-export %s\n", VERSION);
    return 0;
  }
  // A broken pipe ends an export the same way as an interrupt.
  host_stop_signals_catch({SIGPIPE});
  return run_export(o);
}

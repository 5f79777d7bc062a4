#pragma once
// One run of the viewer on a fresh virtual PC in simulated time, over the
// export's own folder, with the film as its argument (or first in its
// browser, Enter pressed), so it plays at once:
// title sequence, then playback. Each picture is handed on at the virtual
// moment it became visible (the scan-out start of the VGA frame after the
// change), and the mixer's 48 kHz sound as it is made.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/devices/vga.h"
#include "platform/machine/machine.h"

struct ShownPicture {
  Nanos at = 0;  // machine time it became visible
  const VgaFrame* frame = nullptr;
  // Mode 13h: the frame buffer's 320 x 200 colour numbers and the DAC; null
  // in text mode.
  const uint8_t* indices = nullptr;
  const DacColour* dac = nullptr;
};

class FilmObserver {
 public:
  virtual ~FilmObserver() = default;
  // Pictures from the first of the title sequence (mode 13h) on, in order.
  virtual void picture(const ShownPicture& shown) = 0;
  // Every sample from switch-on, in order.
  virtual void sound(const int16_t* samples, size_t count) = 0;
  // Asked at each frame: false stops the run at once (a failed write).
  virtual bool keep_going() { return true; }
  // The film's palette is in place: the title sequence is over; the frame
  // buffer as it stands then.
  virtual void title_over(Nanos, const uint8_t*) {}
};

struct FilmRunOptions {
  std::string folder;  // the export's drive C:, holding FILM.ZM and ZMVIEW.CFG
  SoundCardChoice card = SoundCardChoice::SOUND_BLASTER;
  // Counted from the first picture; the run is cut there.
  std::optional<Nanos> duration;
  // Cut at the start of this wait (counted from the end of the title
  // sequence), the first of the second pass of a film that loops.
  std::optional<uint64_t> cut_at_wait;
  // Go on after playback until the viewer switches the machine off (its
  // sound then is the whole run's, as the viewer records it).
  bool to_switch_off = false;
  // Played from the browser, as Enter on the film plays it, so that its
  // chain is followed; else from the command line, which plays it alone.
  bool from_browser = false;
};

struct FilmRunResult {
  bool shown = false;         // playback started: a picture came
  Nanos start = 0;            // first picture
  Nanos end = 0;              // the end of playback, or the cut
  Nanos title_end = 0;        // the film's palette in place: the title sequence is over
  bool title_ended = false;   // there was such a moment
  bool cut = false;           // stopped by the duration or the loop's pass
  bool duration_cut = false;  // stopped by the duration
  bool stopped = false;       // the observer asked to stop
};

FilmRunResult run_film(const FilmRunOptions& options, FilmObserver& observer);

// A fresh virtual PC over `folder` that runs one of the converters on the
// film `name` there (`version` 1 or 2), its output kept off the terminal.
void convert_film(const std::string& folder, uint8_t version, const std::string& name);
// The viewer's load status for the film `name` in `folder`, on a fresh
// virtual PC.
uint8_t probe_film(const std::string& folder, const std::string& name);

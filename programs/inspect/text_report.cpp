/*
 * Builds the readable report of one film, from its path and header through pictures, frame list,
 * clips and playing time to problems and warnings. Sections depend on what the report holds, so a
 * film that could be read only in part gives a shorter text instead of empty headings. The helpers
 * format one section or line each, and text_report fixes their order.
 */
#include <cstdio>

#include "platform/host/os/host_shown_text.h"
#include "programs/inspect/reports.h"
#include "programs/inspect/text_forms.h"
#include "programs/inspect/voice_summary.h"

namespace inspect {

namespace {

void picture_lines(const FilmReport& r, std::string& out) {
  out += "  Pictures: " + std::to_string(r.picture_count) + "\n";
  // Runs of pictures of one size share a line.
  for (size_t i = 0; i < r.pictures.size();) {
    size_t j = i;
    while (j + 1 < r.pictures.size() && r.pictures[j + 1].width == r.pictures[i].width &&
           r.pictures[j + 1].height == r.pictures[i].height)
      ++j;
    std::string range = std::to_string(i);
    if (j > i) range += "-" + std::to_string(j);
    // The range is padded to ten columns; a longer one still gets one space before the size.
    out += "    " + range + std::string(range.size() < 10 ? 10 - range.size() : 1, ' ') +
           std::to_string(r.pictures[i].width) + " x " + std::to_string(r.pictures[i].height) +
           "\n";
    i = j + 1;
  }
}

std::string clip_line(const ClipInfo& c) {
  std::string line = std::to_string(c.length) + " bytes";
  // A rate of 0 leaves out the pack and the sound bytes as well as the rate.
  if (c.rate != 0) {
    line += ", " + std::to_string(c.rate) + " Hz, pack " + std::to_string(c.pack) + ", " +
            std::to_string(c.data_bytes) + " sound bytes";
  }
  line += c.duration_ms ? ", plays " + seconds_text(*c.duration_ms) + " s" : ", not timed";
  line += ":";
  for (const VoiceBlockInfo& b : c.blocks) line += std::string(" ") + block_name(b.type);
  if (c.blocks.empty()) line += " no blocks";
  if (c.blocks_cut) line += " ...";
  return line;
}

std::string playing_time_line(const PlayingTime& t) {
  std::string line;
  switch (t.ending) {
    case Ending::ENDS:
      line = seconds_text(t.milliseconds) + " s, then the film ends";
      break;
    case Ending::CHAINS:
      line = seconds_text(t.milliseconds) + " s, then it goes on with " +
             printable_name(t.chain_to) + ".ZM";
      break;
    case Ending::ENDLESS:
      line = "endless (the frame list goes round for ever)";
      break;
    case Ending::UNKNOWN:
      line = "unknown (a clip that never ends is waited for, or the list is too long to follow)";
      break;
    case Ending::NOT_PLAYED:
      // This returns at once, so the remark on key waits below is not added to a film that has no
      // playing time.
      return "none: the film cannot be played";
  }
  // The walk counts a wait for a key as no time, so the total is a lower bound whenever this is
  // shown.
  if (t.waits_for_key) line += "; the waits for a key come on top";
  return line;
}

}  // namespace

std::string text_report(const FilmReport& r) {
  // Shown escaped: a hostile file name cannot drive the terminal.
  std::string out = host_shown_text(r.path) + ":";
  // Without a version the first line ends after the colon, and the title and playing time are left
  // out too.
  out += r.version ? " version " + std::to_string(*r.version) + "\n" : "\n";
  if (r.version) {
    out += "  Title: " + quoted_text(r.title) + "\n";
    // The version 1 inspector fills in no author, so an empty one is not shown.
    if (*r.version != 1) out += "  Author: " + quoted_text(r.author) + "\n";
  }
  if (r.screen_count) {
    out += "  Screens: " + std::to_string(*r.screen_count);
    if (r.screen_format) out += ", screen format " + std::to_string(*r.screen_format);
    out += "\n";
  }
  if (r.version && (!r.pictures.empty() || r.picture_count != 0)) picture_lines(r, out);
  // The length comes from the header, so it is shown even when the file was too short for its
  // entries to be read.
  if (!r.frames.empty() || r.frame_list_length != 0) {
    out += "  Frame list: " + std::to_string(r.frame_list_length) + " entries\n";
    for (const ListedEntry& e : r.frames) {
      std::string index = std::to_string(e.index);
      // The entry number is padded to six columns so that the lines align.
      out += "    " + index + std::string(index.size() < 6 ? 6 - index.size() : 1, ' ') + e.line +
             "\n";
    }
  }
  // The count decides whether this section appears; the lines below it come from the clips
  // actually in the report.
  if (r.sound_count != 0) {
    out += "  Clips: " + std::to_string(r.sound_count) + "\n";
    for (const ClipInfo& c : r.clips)
      out += "    " + std::to_string(c.number) + "  " + clip_line(c) + "\n";
  }
  if (r.version) {
    out += "  Playing time at the default speed: " + playing_time_line(r.playing_time) + "\n";
  }
  for (const Problem& p : r.problems) out += "  Problem: " + p.message + "\n";
  for (const Problem& p : r.warnings) out += "  Warning: " + p.message + "\n";
  return out;
}

}  // namespace inspect

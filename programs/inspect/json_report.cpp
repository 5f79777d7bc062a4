/*
 * Writes film reports as a single JSON document. JsonReport opens the outer object and its film
 * array when it is made, writes and flushes one film for each add, and closes both in finish, so
 * finish must come last and once. json_report takes the same path with a sink that appends to a
 * string, which keeps the two forms identical. The write_ helpers each produce one complete piece
 * and leave commas and indents to the shared JsonWriter.
 */
#include <utility>

#include "common/format/animation_format.h"
#include "programs/inspect/json_writer.h"
#include "programs/inspect/reports.h"
#include "programs/inspect/text_forms.h"
#include "programs/inspect/voice_summary.h"
#include "viewer/sound/voice_blocks.h"

namespace inspect {

const char* stage_name(Stage stage) {
  switch (stage) {
    case Stage::FILE:
      return "file";
    case Stage::LOADER:
      return "loader";
    case Stage::CONVERTER:
      return "converter";
    case Stage::PLAYER:
      return "player";
  }
  return "file";
}

const char* ending_name(Ending ending) {
  switch (ending) {
    case Ending::ENDS:
      return "ends";
    case Ending::CHAINS:
      return "chains";
    case Ending::ENDLESS:
      return "endless";
    case Ending::UNKNOWN:
      return "unknown";
    case Ending::NOT_PLAYED:
      return "not_played";
  }
  // A value that matches no case is reported as unknown rather than as an end.
  return "unknown";
}

namespace {

void write_frame(JsonWriter& j, const ListedEntry& e) {
  j.begin_object().key("index").value(e.index).key("line").value(e.line);
  // Picture entries stop here: they have no command, operands or complete key, so a reader must
  // look for the picture key first.
  if (e.is_picture) {
    j.key("picture").value(unsigned{e.code}).key("shown").value(e.picture_exists);
    j.end_object();
    return;
  }
  j.key("command").value(e.name).key("code").value(unsigned{e.code});
  j.key("complete").value(e.complete);
  j.key("operands").begin_array();
  for (int32_t v : e.operands) j.value(int64_t{v});
  j.end_array();
  // The text and its place are written only for a complete command. One that the list cuts off has
  // complete set to false and lacks these keys.
  if (e.complete && e.code == CMD_TEXT) {
    j.key("text").value(utf8_text(e.run)).key("column").value(unsigned{e.text_column});
    j.key("row").value(unsigned{e.text_row}).key("colour").value(unsigned{e.text_colour});
  }
  if (e.complete && e.code == CMD_CHAIN) j.key("name").value(utf8_text(e.run));
  j.end_object();
}

void write_block(JsonWriter& j, const VoiceBlockInfo& b) {
  j.begin_object().key("offset").value(b.offset).key("type").value(unsigned{b.type});
  j.key("name").value(block_name(b.type)).key("length").value(b.length);
  // Which keys follow depends on the block type. A type without a case still gets its offset,
  // type, name and length.
  switch (b.type) {
    case BLOCK_VOICE:
    case BLOCK_CONTINUE:
      // A continue block shares the sound keys but gets no time constant.
      if (b.type == BLOCK_VOICE) j.key("time_constant").value(unsigned{b.time_constant});
      j.key("rate").value(b.rate).key("pack").value(unsigned{b.pack});
      j.key("data_bytes").value(b.data_bytes);
      break;
    case BLOCK_SILENCE:
      j.key("duration")
          .value(unsigned{b.value})
          .key("time_constant")
          .value(unsigned{b.time_constant});
      j.key("rate").value(b.rate);
      break;
    case BLOCK_MARKER:
      j.key("marker").value(unsigned{b.value});
      break;
    case BLOCK_REPEAT:
      j.key("count").value(unsigned{b.value});
      break;
    default:
      break;
  }
  j.end_object();
}

void write_clip(JsonWriter& j, const ClipInfo& c) {
  j.begin_object().key("number").value(c.number).key("offset").value(c.offset);
  j.key("length").value(c.length).key("held").value(c.held);
  j.key("rate").value(c.rate).key("pack").value(unsigned{c.pack});
  // The duration is optional, and a clip without one gets null here, not 0.
  j.key("data_bytes").value(c.data_bytes).key("duration_ms").value(c.duration_ms);
  j.key("blocks").begin_array();
  for (const VoiceBlockInfo& b : c.blocks) write_block(j, b);
  j.end_array().key("blocks_cut").value(c.blocks_cut).end_object();
}

void write_problems(JsonWriter& j, const char* name, const std::vector<Problem>& list) {
  j.key(name).begin_array();
  for (const Problem& p : list) {
    j.begin_object().key("stage").value(stage_name(p.stage)).key("code").value(p.code);
    j.key("message").value(p.message).end_object();
  }
  j.end_array();
}

// An absent value stays absent and becomes null in the JSON, so it can be told from a real 0.
std::optional<unsigned> widened(const std::optional<uint8_t>& v) {
  return v ? std::optional<unsigned>(*v) : std::nullopt;
}
std::optional<unsigned> widened(const std::optional<uint16_t>& v) {
  return v ? std::optional<unsigned>(*v) : std::nullopt;
}

void write_film(JsonWriter& j, const FilmReport& r) {
  j.begin_object().key("path").value(r.path);
  // A film that could not be opened has null as its size, while an empty file has 0.
  j.key("size").value(r.opened ? std::optional<uint64_t>(r.file_size) : std::nullopt);
  j.key("version").value(widened(r.version));
  // Only problems count here. A version 1 film whose one remark is the needs_conversion warning is
  // still written as playable.
  j.key("playable").value(r.problems.empty());
  j.key("title").value(utf8_text(r.title)).key("author").value(utf8_text(r.author));
  j.key("screen_format").value(widened(r.screen_format));
  j.key("screen_count").value(widened(r.screen_count));
  j.key("picture_count").value(r.picture_count).key("pictures").begin_array();
  for (const PictureInfo& p : r.pictures) {
    j.begin_object().key("width").value(int{p.width}).key("height").value(int{p.height});
    j.end_object();
  }
  j.end_array().key("frame_list_length").value(r.frame_list_length).key("frames").begin_array();
  for (const ListedEntry& e : r.frames) write_frame(j, e);
  j.end_array().key("sound_count").value(r.sound_count).key("clips").begin_array();
  for (const ClipInfo& c : r.clips) write_clip(j, c);
  j.end_array();
  const PlayingTime& t = r.playing_time;
  // Only these two endings have a meaningful total. For an endless film the walk also leaves a
  // time, but that is merely how far it got before the repeat was noticed, so null is written.
  const bool timed = t.ending == Ending::ENDS || t.ending == Ending::CHAINS;
  j.key("playing_time").begin_object().key("ending").value(ending_name(t.ending));
  j.key("milliseconds").value(timed ? std::optional<uint64_t>(t.milliseconds) : std::nullopt);
  j.key("chain_to")
      .value(t.ending == Ending::CHAINS ? std::optional<std::string>(utf8_text(t.chain_to))
                                        : std::nullopt);
  j.key("waits_for_key").value(t.waits_for_key).end_object();
  write_problems(j, "problems", r.problems);
  write_problems(j, "warnings", r.warnings);
  j.end_object();
}

}  // namespace

JsonReport::JsonReport(JsonWriter::Sink sink) : j_(std::move(sink)) {
  j_.begin_object().key("films").begin_array();
}

void JsonReport::add(const FilmReport& r) {
  write_film(j_, r);
  // Flushing after each film keeps the held text from growing with the number of films. The result
  // can be ignored here because the writer remembers a failure and finish returns it.
  j_.flush();
}

bool JsonReport::finish() {
  // The line end goes through raw, since a normal value would put a comma before it.
  j_.end_array().end_object().raw("\n");
  return j_.flush();
}

std::string json_report(const std::vector<FilmReport>& films) {
  std::string text;
  // The sink holds a reference to text, so text must be declared first and outlive the report.
  JsonReport report([&text](std::string_view piece) {
    text += piece;
    return true;
  });
  // With no films the loop adds nothing and the document is still whole: an object whose films
  // array is [].
  for (const FilmReport& r : films) report.add(r);
  report.finish();
  return text;
}

}  // namespace inspect

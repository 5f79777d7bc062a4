/*
 * Gives the tests two sources of timed pictures: the display rendered while the viewer plays a
 * film in this process, and the frames decoded from video or GIF files. All of them end up as
 * Picture values with 0x00RRGGBB pixels and times in nanoseconds, so one can be held against the
 * other. The exporter runs as a separate process, while the viewer runs on a simulated clock with
 * a callback that records at each frame. The viewer's state is global, so it is reset before and
 * after each run.
 */
#include "tests/export/export_fixture.h"

#include <gif_lib.h>

#include <cstdlib>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "common/textscreen/text_screen.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/vga.h"
#include "platform/dos/dos_boot.h"
#include "platform/host/audio_out.h"
#include "platform/host/boot.h"
#include "platform/host/frame_pump.h"
#include "platform/machine/machine.h"
#include "viewer/shell/viewer_state.h"
#include "viewer/shell/zmview_main.h"

// Without ZM_BUILD_DIR the path is relative to the working directory, such as "./zm-export".
std::string built_program(const std::string& name) {
  const char* build = std::getenv("ZM_BUILD_DIR");
  return std::string(build != nullptr ? build : ".") + "/" + name;
}

RunResult run_export(const std::vector<std::string>& args, const std::string& folder) {
  constexpr double EXPORT_SECONDS = 60;
  return run_program(built_program("zm-export"), args, folder, {}, EXPORT_SECONDS);
}

namespace {

// What every_frame keeps between calls, reached through its context pointer. `first` means
// something only once graphics_seen is set.
struct Watch {
  ViewerRun run;
  bool graphics_seen = false;
  bool done = false;
  Nanos first = 0;
  std::unique_ptr<VgaFrame> frame = std::make_unique<VgaFrame>();
};

// Text frames before the film are skipped and graphics frames recorded; the first text frame after
// them sets the end time and stops the machine.
void every_frame(void* context) {
  auto* w = static_cast<Watch*>(context);
  if (w->done) return;
  bool graphics = vga_state().mode == VideoMode::GRAPHICS_320X200;
  if (!graphics) {
    if (w->graphics_seen) {
      // The end and `done` are stored before the power-off, which play_in_viewer expects to
      // surface as MachinePowerOff.
      w->run.end = clock_now() - w->first;
      w->done = true;
      machine_power_off();
    }
    return;
  }
  if (!w->graphics_seen) w->first = clock_now();
  w->graphics_seen = true;
  vga_render(*w->frame);
  Picture p;
  p.at = clock_now() - w->first;
  p.width = w->frame->width;
  p.height = w->frame->height;
  // Copied out, because the next frame is rendered into the same buffer.
  p.rgb.assign(w->frame->pixels, w->frame->pixels + p.width * p.height);
  w->run.frames.push_back(std::move(p));
}

void no_sound(void*, const int16_t*, size_t) {}
bool exhausted() { return true; }

}  // namespace

ViewerRun play_in_viewer(const std::string& folder) {
  reset_viewer_state();
  MachineConfig machine;
  machine.clock = ClockMode::SIMULATED;
  machine.start_ticks = SIMULATED_START_TICKS;
  DosConfig dos = dos_config_over_folder(folder);
  dos.environment = {"COMSPEC=Z:\\COMMAND.COM", "PATH=Z:\\"};
  boot_platform(machine, dos);
  AudioOutOptions audio;
  audio.sink = no_sound;
  std::string error, warning;
  audio_out_start(audio, error, warning);
  keyboard_set_exhausted_query(exhausted);
  Watch w;
  // The pump holds a pointer to the local `w`, so it has to be stopped before this function
  // returns.
  frame_pump_start(every_frame, &w);
  std::string program = "Z:\\ZMVIEW.EXE", film = "C:\\FILM.ZM";
  char* argv[] = {program.data(), film.data(), nullptr};
  // Power-off from every_frame is the expected way out; a plain return of the viewer reaches the
  // same clean-up, but leaves `end` at 0 unless the return to text mode was seen.
  try {
    zmview_main(2, argv);
  } catch (const MachinePowerOff&) {
  }
  frame_pump_stop();
  audio_out_stop(error);
  reset_viewer_state();
  return w.run;
}

// Builds 31 bytes: 24 of colours (8 x 3), two set to 1, then speed at offset 26, sound device at
// 27, card flag at 28 and two zeros.
std::string settings_file(uint8_t speed, uint8_t sound_device, uint8_t card_flag) {
  // Colours as the viewer starts with; English, file information on.
  std::string bytes;
  for (int k = 0; k < 8; ++k) {
    bytes += static_cast<char>(DEFAULT_TEXT_PALETTE.colour[k].red);
    bytes += static_cast<char>(DEFAULT_TEXT_PALETTE.colour[k].green);
    bytes += static_cast<char>(DEFAULT_TEXT_PALETTE.colour[k].blue);
  }
  bytes += static_cast<char>(1);
  bytes += static_cast<char>(1);
  bytes += static_cast<char>(speed);
  bytes += static_cast<char>(sound_device);
  bytes += static_cast<char>(card_flag);
  bytes += std::string(2, '\0');
  return bytes;
}

// A file that can't be opened or has no video stream comes back with `ok` false and no frames.
Video decode_video(const std::string& path) {
  Video v;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return v;
  avformat_find_stream_info(format, nullptr);
  int vi = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  int ai = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (vi < 0) {
    avformat_close_input(&format);
    return v;
  }
  AVStream* vs = format->streams[vi];
  const AVCodec* codec = avcodec_find_decoder(vs->codecpar->codec_id);
  AVCodecContext* dec = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(dec, vs->codecpar);
  avcodec_open2(dec, codec, nullptr);
  v.width = vs->codecpar->width;
  v.height = vs->codecpar->height;
  AVRational aspect = av_guess_sample_aspect_ratio(format, vs, nullptr);
  v.aspect_num = aspect.num;
  v.aspect_den = aspect.den;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int64_t start = vs->start_time != AV_NOPTS_VALUE ? vs->start_time : 0;
  // One packet may yield no frame or several, so this drains the decoder until it has none ready.
  auto take = [&]() {
    while (avcodec_receive_frame(dec, frame) == 0) {
      Picture p;
      p.width = frame->width;
      p.height = frame->height;
      // With a time base of 1/1000, a timestamp 40 past the start becomes 40,000,000 ns.
      p.at = av_rescale_q(frame->best_effort_timestamp - start, vs->time_base,
                          AVRational{1, 1000000000});
      p.rgb.resize(static_cast<size_t>(p.width) * p.height);
      for (int y = 0; y < p.height; ++y) {
        // Rows are found by linesize, which may exceed width x 4 through padding. The mask drops
        // the unused fourth byte of BGR0.
        const auto* row =
            reinterpret_cast<const uint32_t*>(frame->data[0] + y * frame->linesize[0]);
        for (int x = 0; x < p.width; ++x)
          p.rgb[static_cast<size_t>(y) * p.width + x] = row[x] & 0xFFFFFF;
      }
      v.frames.push_back(std::move(p));
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == vi) {
      avcodec_send_packet(dec, packet);
      take();
    } else if (packet->stream_index == ai &&
               format->streams[ai]->codecpar->codec_id == AV_CODEC_ID_PCM_S16LE) {
      const auto* s = reinterpret_cast<const int16_t*>(packet->data);
      // Two bytes a sample, channels left interleaved: a 4096-byte packet adds 2048 values.
      v.samples.insert(v.samples.end(), s, s + packet->size / 2);
    }
    av_packet_unref(packet);
  }
  // A null packet flushes the decoder; without it, frames it still holds back would be missing at
  // the end.
  avcodec_send_packet(dec, nullptr);
  take();
  v.ok = dec->pix_fmt == AV_PIX_FMT_BGR0;
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&dec);
  avformat_close_input(&format);
  return v;
}

GifMovie decode_gif(const std::string& path) {
  GifMovie m;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) return m;
  if (DGifSlurp(gif) != GIF_OK) {
    DGifCloseFile(gif, &error);
    return m;
  }
  m.width = gif->SWidth;
  m.height = gif->SHeight;
  // Kept across images, since a GIF image may cover only part of the screen or leave pixels
  // transparent, and earlier pixels then show through.
  std::vector<uint32_t> canvas(static_cast<size_t>(m.width) * m.height, 0);
  int64_t elapsed = 0;
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    for (int e = 0; e < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& b = image.ExtensionBlocks[e];
      if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
          std::string(reinterpret_cast<const char*>(b.Bytes), 11) == "NETSCAPE2.0")
        m.loops = true;
    }
    // An image's own colour map takes precedence over the global one.
    const ColorMapObject* map =
        image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
    const GifImageDesc& d = image.ImageDesc;
    for (int y = 0; y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x) {
        // The raster is indexed by the image's own width, the canvas by the screen's, shifted by
        // the image's offset.
        const int index = image.RasterBits[y * d.Width + x];
        if (index == control.TransparentColor) continue;
        const GifColorType& c = map->Colors[index];
        canvas[static_cast<size_t>(d.Top + y) * m.width + d.Left + x] =
            (uint32_t{c.Red} << 16) | (uint32_t{c.Green} << 8) | c.Blue;
      }
    Picture p;
    p.at = elapsed * 10 * NS_PER_MS;
    p.width = m.width;
    p.height = m.height;
    p.rgb = canvas;
    m.frames.push_back(std::move(p));
    // Added after the picture is stored, so a delay moves only later pictures: after delays of 7
    // and 7 the third is at 140 ms. The total includes the last delay.
    elapsed += control.DelayTime;
  }
  m.total_hundredths = elapsed;
  m.ok = true;
  DGifCloseFile(gif, &error);
  return m;
}

// With 2 x 2 blocks and no offset, output pixel (10, 5) is read from (20, 10). Pixels beyond the
// right or bottom edge become 0xFFFFFFFF, which no 0x00RRGGBB colour equals, so a picture too
// small can't pass for a match. `left` and `top` must not be negative.
Picture shrink(const Picture& p, int fx, int fy, int left, int top) {
  Picture out;
  out.at = p.at;
  out.width = 320;
  out.height = 200;
  out.rgb.resize(320 * 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      int sx = left + x * fx, sy = top + y * fy;
      out.rgb[static_cast<size_t>(y) * 320 + x] =
          sx < p.width && sy < p.height ? p.rgb[static_cast<size_t>(sy) * p.width + sx]
                                        : 0xFFFFFFFF;
    }
  return out;
}

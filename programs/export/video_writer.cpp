/*
 * Encodes RGB pictures and 16-bit mono sound into an MP4, WebM or Matroska file through FFmpeg.
 * open picks the muxer, opens the encoders and writes the header; picture and sound then feed
 * them, and finish repeats the last picture at the end time, flushes the encoders and writes the
 * trailer. Encoded packets go through State::drain to the muxer, whose bytes reach the descriptor
 * through write_to_fd and seek_fd. State::failure keeps the first encoding or writing error, and
 * once it is set picture and sound take nothing more.
 */
#include "programs/export/video_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "programs/export/block_scale.h"
#include "programs/export/yuv_blocks.h"

namespace {

// Sound has to arrive at this rate already, as nothing here resamples it.
constexpr int SAMPLE_RATE = 48000;
// The pictures of mode 13h, which is what playback shows.
constexpr int GRAPHICS_SOURCE_WIDTH = 320, GRAPHICS_SOURCE_HEIGHT = 200;
// Pictures come at irregular moments, so their times are given in microseconds and not as frame
// numbers.
constexpr AVRational MICROSECONDS{1, 1000000};
constexpr AVRational SAMPLES{1, SAMPLE_RATE};
constexpr AVRational VGA_RATE{70, 1};
constexpr int IO_BUFFER = 1 << 16;
// Samples sent at a time when the encoder reports a frame_size of 0, which means it sets no size
// itself, as with PCM.
constexpr int PCM_FRAME = 1024;
constexpr int64_t AAC_BITS = 128000, OPUS_BITS = 96000;
// Sharp pixel edges stay sharp at these settings; the preset keeps an
// export well ahead of real time on one core.
constexpr const char* H264_PRESET = "superfast";
constexpr const char* H264_CRF = "18";
constexpr int VP9_CRF = 30;
// VP9's real-time mode at its fastest, tuned for screen content (flat
// colours, sharp edges): five times the speed of its "good" mode at much the
// same quality, so one core keeps ahead of real time.
constexpr const char* VP9_DEADLINE = "realtime";
constexpr const char* VP9_SPEED = "8";
constexpr int VP9_SCREEN_CONTENT = 1;
// Brings 16-bit samples into the range from -1.0 to just under 1.0: -32768 becomes -1.0 and 16384
// becomes 0.5.
constexpr float SAMPLE_SCALE = 1.0f / 32768.0f;

// FFmpeg calls this when its output buffer has to go out. write may take less than asked, so it
// loops until all is written; failures go back as negative AVERROR codes, with EIO standing in
// when errno holds nothing.
int write_to_fd(void* opaque, uint8_t* data, int size) {
  int fd = *static_cast<int*>(opaque);
  int done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, static_cast<size_t>(size - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return AVERROR(errno != 0 ? errno : EIO);
    done += static_cast<int>(n);
  }
  return done;
}

// The MP4 muxer goes back to fill in sizes it learns late, so the descriptor must be seekable, not
// a pipe.
int64_t seek_fd(void* opaque, int64_t offset, int whence) {
  int fd = *static_cast<int*>(opaque);
  if (whence == AVSEEK_SIZE) {
    // AVSEEK_SIZE asks for the file's size and must not move the position, so the offset is saved
    // and restored.
    off_t here = lseek(fd, 0, SEEK_CUR);
    off_t size = lseek(fd, 0, SEEK_END);
    lseek(fd, here, SEEK_SET);
    return size;
  }
  // AVSEEK_FORCE is FFmpeg's own flag on top of whence and means nothing to lseek, so it is masked
  // off.
  off_t at = lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : at;
}

std::string av_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace

// Owns the FFmpeg objects but not the descriptor, which it never closes. The I/O context holds a
// pointer to fd, so the State must stay at one address while that context lives.
struct VideoWriter::State {
  VideoSettings settings;
  int fd = -1;
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* video_stream = nullptr;
  AVStream* audio_stream = nullptr;
  // Stays null when the encoder takes BGR0 directly. In 4:2:0 it is made by encode_picture at the
  // first picture that is not 320 x 200.
  SwsContext* convert = nullptr;   // exact RGB layouts
  std::unique_ptr<YuvBlocks> yuv;  // 4:2:0
  AVFrame* picture = nullptr;
  AVFrame* samples = nullptr;
  AVPacket* packet = nullptr;
  std::vector<uint32_t> scaled;
  // The last picture as it was given, before enlarging, copied so that finish can encode it once
  // more at the end time.
  std::vector<uint32_t> last_source;
  int last_width = 0, last_height = 0;
  // Starts at -1 so that a first picture at time 0 counts as later than the one before.
  int64_t last_pts = -1;
  std::vector<int16_t> pending;  // samples not yet a whole frame
  // Serves as the sound's clock: each frame's time is this count plus the lead-in, so the sound
  // runs on without gaps.
  int64_t samples_sent = 0;
  // The sound encoder's own delay (its priming samples) as a lead-in: the
  // first picture is held from 0 and everything else comes this much later,
  // so no packet lies before 0 and both streams start together.
  int64_t lead_samples = 0;
  int64_t lead_us = 0;
  // Matroska's Opus track states the delay (CodecDelay) and a reader takes
  // it off every sound time, but the muxer does not add it: it is added here
  // so the sound is read back at the time it was given.
  int64_t mux_delay = 0;
  bool header_written = false;
  std::string failure;

  // Also runs after an open that failed half-way, when some of these are still null; FFmpeg's free
  // functions accept that. The streams belong to the format context and go with it.
  ~State() {
    sws_freeContext(convert);
    av_frame_free(&picture);
    av_frame_free(&samples);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (format != nullptr) avformat_free_context(format);
    if (io != nullptr) {
      // FFmpeg may have replaced the buffer it was given, so the one the context holds now is
      // freed, and separately, because avio_context_free leaves it.
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }

  // Only the first failure is kept, as later ones may just follow from it. Returns false so that
  // callers can pass it straight on; a code of 0 adds no FFmpeg text.
  bool fail(const std::string& what, int code) {
    if (failure.empty()) failure = what + (code != 0 ? ": " + av_text(code) : "");
    return false;
  }

  // Hands the muxer each packet the encoder has ready. An encoder may hold frames back, so one
  // sent frame can yield no packet or several; EAGAIN (it wants more input) and EOF (fully
  // flushed) both end the loop as success.
  bool drain(AVCodecContext* codec, AVStream* stream) {
    for (;;) {
      int r = avcodec_receive_packet(codec, packet);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return fail("cannot encode", r);
      if (codec == audio) {
        packet->pts += mux_delay;
        packet->dts += mux_delay;
      }
      // Turns encoder ticks into the stream's: with Matroska's millisecond ticks, 121333 us
      // becomes 121.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // This call orders the packets of both streams by decoding time and takes over the packet's
      // data, leaving it blank for the next pass.
      r = av_interleaved_write_frame(format, packet);
      if (r < 0) return fail("cannot write", r);
    }
  }

  // A null frame starts the encoder's flush, which brings out what it held back; no further frame
  // may follow it.
  bool send(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    int r = avcodec_send_frame(codec, frame);
    if (r < 0) return fail("cannot encode", r);
    return drain(codec, stream);
  }

  bool open_video() {
    const VideoSettings& v = settings;
    // Outside WebM, lossless means FFV1 in Matroska and x264's RGB encoder in MP4.
    const char* name = v.kind == OutputKind::WEBM                ? "libvpx-vp9"
                       : v.lossless && v.kind == OutputKind::MKV ? "ffv1"
                       : v.lossless                              ? "libx264rgb"
                                                                 : "libx264";
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (codec == nullptr) return fail(std::string("no ") + name + " encoder", 0);
    video = avcodec_alloc_context3(codec);
    video->width = v.width;
    video->height = v.height;
    video->time_base = MICROSECONDS;
    // A nominal rate; the time each picture shows comes from its pts.
    video->framerate = VGA_RATE;
    PixelShape shape =
        four_by_three_pixel(GRAPHICS_SOURCE_WIDTH, GRAPHICS_SOURCE_HEIGHT, v.width, v.height);
    video->sample_aspect_ratio = AVRational{shape.num, shape.den};
    video->thread_count = v.threads;
    AVPixelFormat wanted = v.lossless ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_YUV420P;
    if (v.lossless && codec->pix_fmts != nullptr) {
      // The first of the exact RGB layouts the encoder takes.
      AVPixelFormat found = AV_PIX_FMT_NONE;
      // BGR0 is the layout the enlarged picture already has, so it is tried first: encode_picture
      // can then copy rows without converting. The order here decides, not the order of the
      // encoder's list.
      for (AVPixelFormat preferred : {AV_PIX_FMT_BGR0, AV_PIX_FMT_RGB24, AV_PIX_FMT_GBRP})
        for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
          if (*p == preferred && found == AV_PIX_FMT_NONE) found = preferred;
      if (found == AV_PIX_FMT_NONE) return fail(std::string(name) + " takes no RGB", 0);
      wanted = found;
    }
    video->pix_fmt = wanted;
    if (!v.lossless) {
      // These tags convert nothing. Players choose the matrix and range for going back to RGB by
      // them, so they must agree with the conversion that fills the frame; a mismatch shows as
      // shifted colours.
      video->colorspace = AVCOL_SPC_SMPTE170M;
      video->color_primaries = AVCOL_PRI_SMPTE170M;
      video->color_trc = AVCOL_TRC_SMPTE170M;
      video->color_range = AVCOL_RANGE_MPEG;
    }
    // Such containers keep the codec's headers once in the file header, not in the packets. The
    // flag works only if set before avcodec_open2.
    if (format->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (std::string(name) == "libx264") {
      av_opt_set(video->priv_data, "preset", H264_PRESET, 0);
      av_opt_set(video->priv_data, "crf", H264_CRF, 0);
    } else if (std::string(name) == "libx264rgb") {
      av_opt_set(video->priv_data, "preset", H264_PRESET, 0);
      // A quantiser of 0 is x264's lossless mode at 8 bits.
      av_opt_set(video->priv_data, "qp", "0", 0);
    } else if (std::string(name) == "libvpx-vp9") {
      // With a bit rate of 0 libvpx takes crf as constant quality; any other rate would act as a
      // ceiling on it.
      video->bit_rate = 0;
      av_opt_set_int(video->priv_data, "crf", VP9_CRF, 0);
      av_opt_set(video->priv_data, "deadline", VP9_DEADLINE, 0);
      av_opt_set(video->priv_data, "cpu-used", VP9_SPEED, 0);
      av_opt_set_int(video->priv_data, "tune-content", VP9_SCREEN_CONTENT, 0);
      av_opt_set_int(video->priv_data, "row-mt", 1, 0);
    }
    int r = avcodec_open2(video, codec, nullptr);
    if (r < 0) return fail(std::string("cannot start ") + name, r);
    video_stream = avformat_new_stream(format, nullptr);
    // Has to follow avcodec_open2, which fills in the codec headers that are copied here for the
    // file header.
    avcodec_parameters_from_context(video_stream->codecpar, video);
    // Only a wish: avformat_write_header may set another time base, which is why drain rescales.
    video_stream->time_base = MICROSECONDS;
    video_stream->sample_aspect_ratio = video->sample_aspect_ratio;
    picture = av_frame_alloc();
    picture->format = video->pix_fmt;
    picture->width = v.width;
    picture->height = v.height;
    if (av_frame_get_buffer(picture, 0) < 0) return fail("out of memory", 0);
    if (wanted == AV_PIX_FMT_YUV420P) {
      yuv = std::make_unique<YuvBlocks>(GRAPHICS_SOURCE_WIDTH, GRAPHICS_SOURCE_HEIGHT, v.width,
                                        v.height);
    } else if (wanted != AV_PIX_FMT_BGR0) {
      // Source and target sizes are equal, since block_scale has enlarged the picture before; this
      // changes the colour layout alone.
      convert = sws_getContext(v.width, v.height, AV_PIX_FMT_BGR0, v.width, v.height, wanted,
                               SWS_POINT, nullptr, nullptr, nullptr);
      if (convert == nullptr) return fail("cannot convert the colours", 0);
    }
    scaled.assign(static_cast<size_t>(v.width) * v.height, 0);
    return true;
  }

  // Called only when sound is wanted; otherwise audio stays null, which is what sound and finish
  // test. It also sets the lead-in that picture adds, so it must be done before the first picture.
  bool open_audio() {
    const VideoSettings& v = settings;
    const char* name = v.kind == OutputKind::WEBM                ? "libopus"
                       : v.lossless && v.kind == OutputKind::MKV ? "pcm_s16le"
                                                                 : "aac";
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (codec == nullptr) return fail(std::string("no ") + name + " encoder", 0);
    audio = avcodec_alloc_context3(codec);
    audio->sample_rate = SAMPLE_RATE;
    audio->time_base = SAMPLES;
    av_channel_layout_default(&audio->ch_layout, 1);
    // FFmpeg's AAC encoder takes planar floats, the other two 16-bit integers. With one channel
    // the planar and interleaved layouts are the same.
    audio->sample_fmt = std::string(name) == "aac" ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
    if (std::string(name) == "aac") audio->bit_rate = AAC_BITS;
    if (std::string(name) == "libopus") audio->bit_rate = OPUS_BITS;
    if (format->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int r = avcodec_open2(audio, codec, nullptr);
    if (r < 0) return fail(std::string("cannot start ") + name, r);
    audio_stream = avformat_new_stream(format, nullptr);
    avcodec_parameters_from_context(audio_stream->codecpar, audio);
    audio_stream->time_base = SAMPLES;
    samples = av_frame_alloc();
    samples->format = audio->sample_fmt;
    samples->sample_rate = SAMPLE_RATE;
    av_channel_layout_copy(&samples->ch_layout, &audio->ch_layout);
    // frame_size is known only once the encoder is open. The buffer is made for a full frame, so
    // send_samples must never be given more than that.
    samples->nb_samples = audio->frame_size > 0 ? audio->frame_size : PCM_FRAME;
    if (av_frame_get_buffer(samples, 0) < 0) return fail("out of memory", 0);
    // For a delay of 1024 samples the lead-in is 1024 * 1000000 / 48000 = 21333 us. The encoder
    // dates its first packet that much before the first samples, which therefore start at
    // lead_samples.
    lead_samples = audio->initial_padding;
    lead_us = av_rescale(lead_samples, MICROSECONDS.den, SAMPLE_RATE);
    if (codec->id == AV_CODEC_ID_OPUS) mux_delay = lead_samples;
    return true;
  }

  bool send_samples(const int16_t* data, int count) {
    // The encoder may still refer to the buffer of the frame sent before; this gives the frame a
    // fresh copy in that case, so that queued sound is not overwritten.
    if (av_frame_make_writable(samples) < 0) return fail("out of memory", 0);
    samples->nb_samples = count;
    if (audio->sample_fmt == AV_SAMPLE_FMT_FLTP) {
      auto* out = reinterpret_cast<float*>(samples->data[0]);
      for (int i = 0; i < count; ++i) out[i] = static_cast<float>(data[i]) * SAMPLE_SCALE;
    } else {
      auto* out = reinterpret_cast<int16_t*>(samples->data[0]);
      for (int i = 0; i < count; ++i) out[i] = data[i];
    }
    samples->pts = lead_samples + samples_sent;
    samples_sent += count;
    return send(audio, audio_stream, samples);
  }

  // Fills the one reused frame in one of three ways: YuvBlocks for 4:2:0 from a 320 x 200 picture,
  // a plain copy for BGR0, or enlarging and then swscale for the rest. The pts must be above that
  // of the picture before.
  bool encode_picture(const uint32_t* pixels, int width, int height, int64_t pts) {
    if (av_frame_make_writable(picture) < 0) return fail("out of memory", 0);
    if (yuv && width == GRAPHICS_SOURCE_WIDTH && height == GRAPHICS_SOURCE_HEIGHT) {
      yuv->convert(pixels, YuvPlanes{picture->data[0], picture->linesize[0], picture->data[1],
                                     picture->linesize[1], picture->data[2], picture->linesize[2]});
    } else if (convert == nullptr && !yuv) {
      // The encoder takes the enlarged picture as it is.
      block_scale(pixels, width, height, scaled.data(), settings.width, settings.height);
      // Copied row by row because FFmpeg may pad its rows, making linesize more than width * 4
      // bytes.
      for (int y = 0; y < settings.height; ++y)
        std::memcpy(picture->data[0] + static_cast<size_t>(y) * picture->linesize[0],
                    scaled.data() + static_cast<size_t>(y) * settings.width,
                    static_cast<size_t>(settings.width) * 4);
    } else {
      // convert can be null here only in 4:2:0 with a picture that is not 320 x 200. The context
      // is kept for later ones, as its size is that of the output.
      if (!convert)
        convert =
            sws_getContext(settings.width, settings.height, AV_PIX_FMT_BGR0, settings.width,
                           settings.height, video->pix_fmt, SWS_POINT, nullptr, nullptr, nullptr);
      if (convert == nullptr) return fail("cannot convert the colours", 0);
      block_scale(pixels, width, height, scaled.data(), settings.width, settings.height);
      const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(scaled.data())};
      const int strides[1] = {settings.width * 4};
      sws_scale(convert, planes, strides, 0, settings.height, picture->data, picture->linesize);
    }
    picture->pts = pts;
    return send(video, video_stream, picture);
  }
};

VideoWriter::VideoWriter() : s_(std::make_unique<State>()) {}
VideoWriter::~VideoWriter() = default;

const std::string& VideoWriter::failure() const { return s_->failure; }

// To be called once, before picture and sound. The descriptor stays the caller's and must remain
// open until finish has returned.
bool VideoWriter::open(int fd, const VideoSettings& settings, std::string& error) {
  State& s = *s_;
  s.settings = settings;
  s.fd = fd;
  const char* muxer = settings.kind == OutputKind::MP4    ? "mp4"
                      : settings.kind == OutputKind::WEBM ? "webm"
                                                          : "matroska";
  // The libraries' own chatter is not for the user; failures are said here.
  av_log_set_level(AV_LOG_ERROR);
  avformat_alloc_output_context2(&s.format, nullptr, muxer, nullptr);
  s.packet = av_packet_alloc();
  if (s.format == nullptr || s.packet == nullptr) {
    error = "cannot start the video file";
    return false;
  }
  auto* buffer = static_cast<uint8_t*>(av_malloc(IO_BUFFER));
  s.io = avio_alloc_context(buffer, IO_BUFFER, 1, &s.fd, nullptr, write_to_fd, seek_fd);
  s.format->pb = s.io;
  // Marks the I/O context as the caller's, so FFmpeg does not close it; State frees it.
  s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  // Both streams must exist before the header is written, since the header describes them.
  if (!s.open_video() || (settings.sound && !s.open_audio())) {
    error = s.failure;
    return false;
  }
  // B-frames put the first decoding time before the first picture; in MP4
  // that gap is kept in the composition offsets rather than in an edit list,
  // so a player that reads no edit list still starts both streams together.
  AVDictionary* muxer_options = nullptr;
  if (settings.kind == OutputKind::MP4)
    av_dict_set(&muxer_options, "movflags", "negative_cts_offsets", 0);
  int r = avformat_write_header(s.format, &muxer_options);
  // avformat_write_header leaves the options it did not use in the dictionary, so it is freed
  // whether or not the call succeeded.
  av_dict_free(&muxer_options);
  if (r < 0) {
    s.fail("cannot write the video file", r);
    error = s.failure;
    return false;
  }
  s.header_written = true;
  return true;
}

bool VideoWriter::picture(const uint32_t* pixels, int width, int height, Nanos at) {
  State& s = *s_;
  if (!s.failure.empty()) return false;
  int64_t pts = at / 1000;
  // The picture at 0 stays there and covers the lead-in; with a lead of 21333 us, one at 100 ms
  // moves to 121333 us.
  if (pts > 0) pts += s.lead_us;
  // Encoders need rising times, so a picture that falls in the same microsecond as the last one,
  // or before it, is passed over, and that counts as success.
  if (pts <= s.last_pts) return true;
  s.last_source.assign(pixels, pixels + static_cast<size_t>(width) * height);
  s.last_width = width;
  s.last_height = height;
  s.last_pts = pts;
  return s.encode_picture(pixels, width, height, pts);
}

bool VideoWriter::sound(const int16_t* data, size_t count) {
  State& s = *s_;
  // Without a sound stream the samples are dropped and true is returned, unless something has
  // failed before.
  if (s.audio == nullptr || !s.failure.empty()) return s.failure.empty();
  s.pending.insert(s.pending.end(), data, data + count);
  const auto frame = static_cast<size_t>(s.audio->frame_size > 0 ? s.audio->frame_size : PCM_FRAME);
  size_t used = 0;
  // Only whole frames go out: with frames of 1024, 2500 waiting samples send 2048 and leave 452
  // for the next call or for finish.
  while (s.pending.size() - used >= frame) {
    if (!s.send_samples(s.pending.data() + used, static_cast<int>(frame))) return false;
    used += frame;
  }
  // Erased once after the loop, so the remainder is moved a single time however many frames went
  // out.
  s.pending.erase(s.pending.begin(), s.pending.begin() + static_cast<ptrdiff_t>(used));
  return true;
}

// The order matters: the last picture and the leftover sound go in first, then each encoder is
// flushed, and the trailer comes after the last packet. Any failure skips the remaining steps and
// is reported through error.
bool VideoWriter::finish(Nanos end, std::string& error) {
  State& s = *s_;
  bool ok = s.failure.empty();
  // The last picture again at the end, so the video lasts as the film did
  // (a millisecond at least: Matroska counts in those).
  constexpr int64_t MS_IN_US = 1000;
  int64_t end_pts = end / 1000 + s.lead_us;
  // Whole milliseconds are compared: a last picture at 100400 us and an end at 100900 us both fall
  // in 100, so nothing is repeated. With no picture at all, last_pts is still -1 and this is
  // skipped too.
  if (ok && s.last_pts >= 0 && end_pts / MS_IN_US > s.last_pts / MS_IN_US)
    ok = s.encode_picture(s.last_source.data(), s.last_width, s.last_height, end_pts);
  if (ok && s.audio != nullptr && !s.pending.empty()) {
    // A last short frame only where the encoder takes one; else silence
    // fills it.
    auto frame = static_cast<size_t>(s.audio->frame_size > 0 ? s.audio->frame_size : PCM_FRAME);
    bool variable = (s.audio->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0 ||
                    s.audio->frame_size == 0;
    // With 452 samples left and a fixed frame of 1024, 572 zeros are added.
    if (!variable) s.pending.resize(frame, 0);
    ok = s.send_samples(s.pending.data(), static_cast<int>(s.pending.size()));
    s.pending.clear();
  }
  if (ok) ok = s.send(s.video, s.video_stream, nullptr);
  if (ok && s.audio != nullptr) ok = s.send(s.audio, s.audio_stream, nullptr);
  if (ok && s.header_written) {
    int r = av_write_trailer(s.format);
    if (r < 0) ok = s.fail("cannot finish the video file", r);
  }
  if (ok) {
    // The last bytes may still sit in the I/O buffer, so a full disk can show up only here; the
    // context keeps the error code.
    avio_flush(s.io);
    if (s.io->error < 0) ok = s.fail("cannot write the video file", s.io->error);
  }
  if (!ok) error = s.failure;
  return ok;
}

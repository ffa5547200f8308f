// The decoder route on platforms without Media Foundation: FFmpeg's
// libraries behind the route's operations (decoder_route.h).
//
// How FFmpeg's view maps onto the route:
// - open: the clip's bytes, already open, read through our own I/O
//   callbacks, so the path is only a name (never a protocol or URL), and no
//   demuxer may open another file (playlists, lists of files, references) on
//   the clip's behalf. Text files, which FFmpeg would show as a picture of
//   their characters, are not media.
// - duration: the format context's duration when it is set and was not
//   guessed from the bit rate; a guess is treated as unknown, so the clip's
//   duration then comes from its decoded length. Ogg Opus: less the
//   pre-skip, which FFmpeg counts in and the decoded audio does not hold.
// - first video stream: the first video stream that is not an attached
//   picture (cover art); frame size from its parameters, frame rate from its
//   average rate, else its base rate.
// - first audio stream: the first audio stream; all other streams are
//   discarded by the demuxer.
// - float output: the stream's decoder, with every block taken as float at
//   the channel count and rate the opened decoder reports: interleaved or
//   planar float as it comes, any other sample format, rate or channel
//   count converted to interleaved float in that format first.
// - blocks: one demuxed packet per read, with every frame it decodes.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include "media/decoder_route.h"
#include "media/platform_decoder.h"

namespace velmo {
namespace {

constexpr int kIoBufferBytes = 1 << 16;

// The clip's bytes as FFmpeg reads them: its own position over the source.
struct ClipReader {
  ByteSource* bytes = nullptr;
  std::int64_t position = 0;

  static int read(void* opaque, std::uint8_t* buffer, int size) {
    auto* reader = static_cast<ClipReader*>(opaque);
    const std::size_t got = reader->bytes->read_at(static_cast<std::uint64_t>(reader->position), buffer,
                                                   static_cast<std::size_t>(size));
    if (got > 0) {
      reader->position += static_cast<std::int64_t>(got);
      return static_cast<int>(got);
    }
    return static_cast<std::uint64_t>(reader->position) >= reader->bytes->size() ? AVERROR_EOF : AVERROR(EIO);
  }

  static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
    auto* reader = static_cast<ClipReader*>(opaque);
    const auto size = static_cast<std::int64_t>(reader->bytes->size());
    if (whence & AVSEEK_SIZE) return size;
    std::int64_t from = 0;
    switch (whence & ~AVSEEK_FORCE) {
      case SEEK_SET:
        break;
      case SEEK_CUR:
        from = reader->position;
        break;
      case SEEK_END:
        from = size;
        break;
      default:
        return AVERROR(EINVAL);
    }
    // Past the end is a position like any other: reads there meet the end.
    if (offset < -from || offset > INT64_MAX - from) return AVERROR(EINVAL);
    reader->position = from + offset;
    return reader->position;
  }
};

// The demuxer must not reach beyond the clip's own file.
int refuse_nested_open(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

// Which FFmpeg results end the route and which only lose one block:
// - the demuxer: end of file ends the stream (a file cut short inside its
//   audio ends there too); any other error (an I/O error, a container
//   damaged beyond where the demuxer can find its place again) is a failed
//   read, because the demuxer cannot be trusted to go on from it;
// - the decoder: running out of memory is a failed read; any other error is
//   one damaged block, skipped, and decoding goes on with the next packet,
//   so one corrupt packet in the middle of a clip costs only its own audio.
class FfmpegSource {
 public:
  // The reasons name the decoder of this platform.
  static constexpr const char* kCannotOpen = "FFmpeg can't open this file";
  static constexpr const char* kCannotDecode = "FFmpeg can't decode the audio in this file";

  FfmpegSource() = default;
  FfmpegSource(const FfmpegSource&) = delete;
  FfmpegSource& operator=(const FfmpegSource&) = delete;

  ~FfmpegSource() {
    swr_free(&converter_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&decoder_);
    avformat_close_input(&format_);
    if (io_ != nullptr) av_freep(&io_->buffer);
    avio_context_free(&io_);
    av_channel_layout_uninit(&outputLayout_);
    av_channel_layout_uninit(&converterInputLayout_);
  }

  // path: only a name here, which FFmpeg's probe weighs with the bytes
  // (raw formats are told apart by their extension); a name holding a NUL
  // is cut short at it.
  bool open(const std::string& path, ByteSource& bytes) {
    clip_.bytes = &bytes;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    if (buffer == nullptr) return false;
    io_ =
        avio_alloc_context(buffer, kIoBufferBytes, 0, &clip_, &ClipReader::read, nullptr, &ClipReader::seek);
    if (io_ == nullptr) {
      av_free(buffer);
      return false;
    }
    format_ = avformat_alloc_context();
    if (format_ == nullptr) return false;
    format_->pb = io_;
    format_->io_open = &refuse_nested_open;
    // Demuxers that open their own inputs (lists of files) inherit the
    // protocol list, which names no protocol at all.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "none", 0);
    // On failure FFmpeg frees the context and sets it to null.
    const int opened = avformat_open_input(&format_, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) return false;
    if (std::strcmp(format_->iformat->name, "tty") == 0) return false;
    // Fills in stream parameters that only decoding reveals; when it fails
    // the streams keep what their headers said and the steps below decide.
    avformat_find_stream_info(format_, nullptr);
    return true;
  }

  std::optional<double> duration_seconds() const {
    if (format_->duration == AV_NOPTS_VALUE || format_->duration < 0) return std::nullopt;
    if (format_->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) return std::nullopt;
    return static_cast<double>(format_->duration) / AV_TIME_BASE - ogg_opus_pre_skip_seconds();
  }

  // An Ogg stream's length is its last granule position, which for Opus
  // counts the pre-skip samples the decoder drops; the media's duration does
  // not hold them, as every other container's does not.
  double ogg_opus_pre_skip_seconds() const {
    if (std::strcmp(format_->iformat->name, "ogg") != 0) return 0.0;
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
      const AVCodecParameters* audio = format_->streams[i]->codecpar;
      if (audio->codec_type != AVMEDIA_TYPE_AUDIO) continue;
      if (audio->codec_id != AV_CODEC_ID_OPUS || audio->initial_padding <= 0) return 0.0;
      // Opus granule positions count at 48 kHz whatever the input rate was.
      return static_cast<double>(audio->initial_padding) / 48000.0;
    }
    return 0.0;
  }

  std::optional<VideoStreamFacts> first_video_stream() const {
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
      const AVStream* stream = format_->streams[i];
      if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
      if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;
      VideoStreamFacts facts;
      if (stream->codecpar->width > 0 && stream->codecpar->height > 0) {
        facts.width = static_cast<std::uint32_t>(stream->codecpar->width);
        facts.height = static_cast<std::uint32_t>(stream->codecpar->height);
      }
      for (AVRational rate : {stream->avg_frame_rate, stream->r_frame_rate}) {
        if (rate.num > 0 && rate.den > 0) {
          facts.frameRate =
              FrameRatio{static_cast<std::uint32_t>(rate.num), static_cast<std::uint32_t>(rate.den)};
          break;
        }
      }
      return facts;
    }
    return std::nullopt;
  }

  bool select_first_audio_stream() {
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
      AVStream* stream = format_->streams[i];
      const bool take = audio_ == nullptr && stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
      if (take) audio_ = stream;
      stream->discard = take ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    return audio_ != nullptr;
  }

  std::optional<AudioStreamFacts> first_audio_stream() const {
    return AudioStreamFacts{static_cast<std::uint32_t>(audio_->codecpar->ch_layout.nb_channels),
                            static_cast<std::uint32_t>(audio_->codecpar->sample_rate)};
  }

  bool set_float_output() {
    const AVCodec* codec = avcodec_find_decoder(audio_->codecpar->codec_id);
    if (codec == nullptr) return false;
    decoder_ = avcodec_alloc_context3(codec);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (decoder_ == nullptr || packet_ == nullptr || frame_ == nullptr) return false;
    if (avcodec_parameters_to_context(decoder_, audio_->codecpar) < 0) return false;
    decoder_->pkt_timebase = audio_->time_base;
    if (avcodec_open2(decoder_, codec, nullptr) < 0) return false;
    if (decoder_->ch_layout.nb_channels > 0 &&
        av_channel_layout_copy(&outputLayout_, &decoder_->ch_layout) < 0) {
      return false;
    }
    return true;
  }

  AudioStreamFacts output_format() const {
    return AudioStreamFacts{static_cast<std::uint32_t>(outputLayout_.nb_channels),
                            static_cast<std::uint32_t>(decoder_->sample_rate)};
  }

  BlockRead read_block(DecodedBlockMixer& mixer) {
    const int read = av_read_frame(format_, packet_);
    if (read == AVERROR_EOF) {
      // Whatever the decoder still holds, then whatever the converter holds.
      if (!decode(nullptr, mixer)) return BlockRead::failed;
      if (converter_ != nullptr) convert_and_push(nullptr, mixer);
      return BlockRead::endOfStream;
    }
    if (read < 0) return BlockRead::failed;
    bool ok = true;
    if (packet_->stream_index == audio_->index) ok = decode(packet_, mixer);
    av_packet_unref(packet_);
    return ok ? BlockRead::more : BlockRead::failed;
  }

 private:
  // Sends one packet (null: the end) and pushes every frame it yields.
  // False only when decoding cannot go on at all.
  bool decode(const AVPacket* packet, DecodedBlockMixer& mixer) {
    int sent = avcodec_send_packet(decoder_, packet);
    if (sent == AVERROR(EAGAIN)) {
      // Frames left behind by an earlier damaged block: take them first.
      if (!receive_frames(mixer)) return false;
      sent = avcodec_send_packet(decoder_, packet);
    }
    if (sent == AVERROR(ENOMEM)) return false;
    return receive_frames(mixer);
  }

  bool receive_frames(DecodedBlockMixer& mixer) {
    for (;;) {
      const int received = avcodec_receive_frame(decoder_, frame_);
      if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
      if (received == AVERROR(ENOMEM)) return false;
      if (received < 0) return true;  // a damaged block: skipped
      push_frame(mixer);
      av_frame_unref(frame_);
    }
  }

  void push_frame(DecodedBlockMixer& mixer) {
    if (frame_->nb_samples <= 0) return;
    const int channels = outputLayout_.nb_channels;
    // Float blocks at the output's rate and channel count need no
    // conversion; planar ones (what most compressed-audio decoders give) are
    // mixed straight from their planes.
    if (frame_->ch_layout.nb_channels == channels && frame_->sample_rate == decoder_->sample_rate) {
      if (frame_->format == AV_SAMPLE_FMT_FLT) {
        mixer.push(frame_->data[0], static_cast<std::size_t>(frame_->nb_samples) *
                                        static_cast<std::size_t>(channels) * sizeof(float));
        return;
      }
      if (frame_->format == AV_SAMPLE_FMT_FLTP) {
        mixer.push_planar(reinterpret_cast<const float* const*>(frame_->extended_data),
                          static_cast<std::size_t>(frame_->nb_samples));
        return;
      }
    }
    if (!converter_matches_frame() && !configure_converter()) return;
    convert_and_push(frame_, mixer);
  }

  bool converter_matches_frame() const {
    return converter_ != nullptr && converterFormat_ == frame_->format &&
           converterRate_ == frame_->sample_rate &&
           av_channel_layout_compare(&converterInputLayout_, &frame_->ch_layout) == 0;
  }

  // A converter from the frame's format to interleaved float in the output
  // layout and rate. With the output's channel count the frame is taken in
  // the output's layout, so the converter only reorders and never remixes.
  // A frame it cannot convert is a damaged block.
  bool configure_converter() {
    swr_free(&converter_);
    av_channel_layout_uninit(&converterInputLayout_);
    if (frame_->sample_rate <= 0 || frame_->ch_layout.nb_channels <= 0) return false;
    if (av_channel_layout_copy(&converterInputLayout_, &frame_->ch_layout) < 0) return false;
    AVChannelLayout* input =
        frame_->ch_layout.nb_channels == outputLayout_.nb_channels ? &outputLayout_ : &converterInputLayout_;
    if (swr_alloc_set_opts2(&converter_, &outputLayout_, AV_SAMPLE_FMT_FLT, decoder_->sample_rate, input,
                            static_cast<AVSampleFormat>(frame_->format), frame_->sample_rate, 0,
                            nullptr) < 0 ||
        swr_init(converter_) < 0) {
      swr_free(&converter_);
      return false;
    }
    converterFormat_ = frame_->format;
    converterRate_ = frame_->sample_rate;
    return true;
  }

  // frame null: drains what the converter still holds after a rate change.
  void convert_and_push(const AVFrame* frame, DecodedBlockMixer& mixer) {
    const int inputSamples = frame != nullptr ? frame->nb_samples : 0;
    const int capacity = swr_get_out_samples(converter_, inputSamples);
    if (capacity <= 0) return;
    const std::size_t channels = static_cast<std::size_t>(outputLayout_.nb_channels);
    converted_.resize(static_cast<std::size_t>(capacity) * channels);
    std::uint8_t* output[1] = {reinterpret_cast<std::uint8_t*>(converted_.data())};
    const int produced = swr_convert(
        converter_, output, capacity,
        frame != nullptr ? const_cast<const std::uint8_t**>(frame->extended_data) : nullptr, inputSamples);
    if (produced <= 0) return;
    mixer.push(converted_.data(), static_cast<std::size_t>(produced) * channels * sizeof(float));
  }

  ClipReader clip_;
  AVIOContext* io_ = nullptr;
  AVFormatContext* format_ = nullptr;
  AVStream* audio_ = nullptr;  // owned by format_
  AVCodecContext* decoder_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVChannelLayout outputLayout_{};
  SwrContext* converter_ = nullptr;
  AVChannelLayout converterInputLayout_{};
  int converterFormat_ = -1;
  int converterRate_ = 0;
  std::vector<float> converted_;  // reused for every converted block
};

}  // namespace

std::optional<std::string> decode_with_platform(const std::string& path, ByteSource& bytes, ClipAudio& clip,
                                                DeliveredAudio* delivered) {
  FfmpegSource source;
  if (!source.open(path, bytes)) return std::string(FfmpegSource::kCannotOpen);
  return run_decoder_route(source, bytes, clip, delivered);
}

const char* platform_cannot_open_reason() { return FfmpegSource::kCannotOpen; }

}  // namespace velmo

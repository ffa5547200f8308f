// The decoder route on Windows: Media Foundation's source reader behind the
// route's operations (decoder_route.h). The process has started Media
// Foundation and the reading thread has joined the multithreaded COM
// apartment before any clip is read.
#include <windows.h>
#include <mfapi.h>
#include <mfidl.h>
#include <mfobjects.h>
#include <mfreadwrite.h>
#include <propidl.h>

#include <mutex>

#include "media/decoder_route.h"
#include "media/platform_decoder.h"
#include "platform/file.h"
#include "platform/utf8_paths.h"

namespace velmo {
namespace {

// Owns one interface reference and releases it on every path.
template <class Interface>
class ComRef {
 public:
  ComRef() = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() {
    if (pointer_ != nullptr) pointer_->Release();
  }

  Interface* operator->() const { return pointer_; }
  Interface* get() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  // For an out argument; the reference held so far is released first.
  Interface** put() {
    if (pointer_ != nullptr) pointer_->Release();
    pointer_ = nullptr;
    return &pointer_;
  }

 private:
  Interface* pointer_ = nullptr;
};

// Wine's Media Foundation deadlocks when four or more source readers are
// created at the same moment in one process, which the reading workers of a
// multi-volume shoot do. Creating them one at a time costs nothing on
// Windows, where the creation is quick next to the decoding that follows.
std::mutex& reader_creation_lock() {
  static std::mutex lock;
  return lock;
}

std::optional<std::uint32_t> uint32_attribute(IMFAttributes* attributes, const GUID& key) {
  UINT32 value = 0;
  if (FAILED(attributes->GetUINT32(key, &value))) return std::nullopt;
  return value;
}

// Packed pairs: the first value in the high 32 bits, the second in the low.
std::optional<UINT64> uint64_attribute(IMFAttributes* attributes, const GUID& key) {
  UINT64 value = 0;
  if (FAILED(attributes->GetUINT64(key, &value))) return std::nullopt;
  return value;
}

constexpr DWORD kFirstAudio = static_cast<DWORD>(MF_SOURCE_READER_FIRST_AUDIO_STREAM);
constexpr DWORD kFirstVideo = static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM);

class MediaFoundationSource {
 public:
  // The reasons name the decoder of this platform.
  static constexpr const char* kCannotOpen = "Windows can't open this file";
  static constexpr const char* kCannotDecode = "Windows can't decode the audio in this file";

  bool open(const std::string& path) {
    // The wide path ends at the first NUL, which would name another file.
    if (path.find('\0') != std::string::npos) return false;
    const std::wstring widePath = utf8_to_wide(path);
    std::lock_guard<std::mutex> hold(reader_creation_lock());
    return SUCCEEDED(MFCreateSourceReaderFromURL(widePath.c_str(), nullptr, reader_.put()));
  }

  std::optional<double> duration_seconds() {
    PROPVARIANT value;
    PropVariantInit(&value);
    std::optional<double> seconds;
    const HRESULT hr = reader_->GetPresentationAttribute(static_cast<DWORD>(MF_SOURCE_READER_MEDIASOURCE),
                                                         MF_PD_DURATION, &value);
    // 100-nanosecond units.
    if (SUCCEEDED(hr) && value.vt == VT_UI8) {
      seconds = static_cast<double>(value.uhVal.QuadPart) / 10000000.0;
    }
    PropVariantClear(&value);
    return seconds;
  }

  std::optional<VideoStreamFacts> first_video_stream() {
    ComRef<IMFMediaType> type;
    if (FAILED(reader_->GetNativeMediaType(kFirstVideo, 0, type.put()))) return std::nullopt;
    VideoStreamFacts facts;
    if (std::optional<UINT64> size = uint64_attribute(type.get(), MF_MT_FRAME_SIZE)) {
      facts.width = static_cast<std::uint32_t>(*size >> 32);
      facts.height = static_cast<std::uint32_t>(*size);
    }
    if (std::optional<UINT64> rate = uint64_attribute(type.get(), MF_MT_FRAME_RATE)) {
      facts.frameRate =
          FrameRatio{static_cast<std::uint32_t>(*rate >> 32), static_cast<std::uint32_t>(*rate)};
    }
    return facts;
  }

  bool select_first_audio_stream() {
    reader_->SetStreamSelection(static_cast<DWORD>(MF_SOURCE_READER_ALL_STREAMS), FALSE);
    return SUCCEEDED(reader_->SetStreamSelection(kFirstAudio, TRUE));
  }

  std::optional<AudioStreamFacts> first_audio_stream() {
    ComRef<IMFMediaType> type;
    if (FAILED(reader_->GetNativeMediaType(kFirstAudio, 0, type.put()))) return std::nullopt;
    return AudioStreamFacts{uint32_attribute(type.get(), MF_MT_AUDIO_NUM_CHANNELS),
                            uint32_attribute(type.get(), MF_MT_AUDIO_SAMPLES_PER_SECOND)};
  }

  // Asks for float samples at the stream's own rate and channel count and
  // reads back the completed type; a failure of any step means the audio
  // cannot be decoded.
  bool set_float_output() {
    ComRef<IMFMediaType> wanted;
    if (FAILED(MFCreateMediaType(wanted.put())) ||
        FAILED(wanted->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio)) ||
        FAILED(wanted->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_Float)) ||
        FAILED(reader_->SetCurrentMediaType(kFirstAudio, nullptr, wanted.get()))) {
      return false;
    }
    ComRef<IMFMediaType> completed;
    if (FAILED(reader_->GetCurrentMediaType(kFirstAudio, completed.put()))) return false;
    output_ = AudioStreamFacts{uint32_attribute(completed.get(), MF_MT_AUDIO_NUM_CHANNELS),
                               uint32_attribute(completed.get(), MF_MT_AUDIO_SAMPLES_PER_SECOND)};
    return true;
  }

  AudioStreamFacts output_format() const { return output_; }

  // Time stamps and every flag but the end of the stream are ignored: blocks
  // are joined in the order they arrive. A block whose data cannot be had in
  // one piece is skipped.
  BlockRead read_block(DecodedBlockMixer& mixer) {
    DWORD flags = 0;
    ComRef<IMFSample> sample;
    if (FAILED(reader_->ReadSample(kFirstAudio, 0, nullptr, &flags, nullptr, sample.put()))) {
      return BlockRead::failed;
    }
    if (flags & MF_SOURCE_READERF_ENDOFSTREAM) return BlockRead::endOfStream;
    if (!sample) return BlockRead::more;
    ComRef<IMFMediaBuffer> buffer;
    if (FAILED(sample->ConvertToContiguousBuffer(buffer.put()))) return BlockRead::more;
    BYTE* data = nullptr;
    DWORD length = 0;
    if (FAILED(buffer->Lock(&data, nullptr, &length))) return BlockRead::more;
    mixer.push(data, length);
    buffer->Unlock();
    return BlockRead::more;
  }

 private:
  ComRef<IMFSourceReader> reader_;
  AudioStreamFacts output_;
};

}  // namespace

// The source reader opens the file by its path itself: it takes a URL.
std::optional<std::string> decode_with_platform(const std::string& path, ByteSource& bytes, ClipAudio& clip,
                                                DeliveredAudio* delivered) {
  MediaFoundationSource source;
  if (!source.open(path)) return std::string(MediaFoundationSource::kCannotOpen);
  return run_decoder_route(source, bytes, clip, delivered);
}

const char* platform_cannot_open_reason() { return MediaFoundationSource::kCannotOpen; }

}  // namespace velmo

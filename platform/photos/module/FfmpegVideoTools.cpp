// The video tools module: probing, first frames and the MPEG-4 export over
// the FFmpeg libraries, behind the platform's VideoTools. Only VideoExport
// loads it, when the first video is probed or exported.
#include "platform/photos/VideoToolsBackend.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <QFile>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace platform {
namespace {

// The x264 settings of "medium quality": its own defaults, said out loud.
constexpr const char* kX264Preset = "medium";
constexpr const char* kX264Crf = "23";
// The AAC encoder's frames; it takes a shorter last one.
constexpr int kMaxAudioChannels = 2;

// Input containers must be closed with avformat_close_input, not freed like output ones, so the
// two kinds get separate deleters.
struct FormatInputDeleter {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct FormatOutputDeleter {
    // The output's file handle is closed here only when finish() has not already closed it;
    // avio_closep nulls pb, so a closed handle is never closed twice.
    void operator()(AVFormatContext* context) const {
        if (context->pb) {
            avio_closep(&context->pb);
        }
        avformat_free_context(context);
    }
};
struct CodecDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct SwsDeleter {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
struct SwrDeleter {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct FifoDeleter {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};
using FormatInput = std::unique_ptr<AVFormatContext, FormatInputDeleter>;
using FormatOutput = std::unique_ptr<AVFormatContext, FormatOutputDeleter>;
using Codec = std::unique_ptr<AVCodecContext, CodecDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;
using Scaler = std::unique_ptr<SwsContext, SwsDeleter>;
using Resampler = std::unique_ptr<SwrContext, SwrDeleter>;
using Fifo = std::unique_ptr<AVAudioFifo, FifoDeleter>;

// Every export failure that is not a missing video stream reports kFailed in the VideoExport
// domain, so callers can tell it apart from kPresetNotOffered.
Error failed(const QString& message) {
    return Error{VideoExport::kErrorDomain, VideoExport::kFailed, message};
}

// Appends the library's text for an error code to `what`; the buffer starts zeroed, so it is still
// a terminated string if av_strerror writes nothing.
Error failed(const QString& what, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return failed(QStringLiteral("%1: %2").arg(what, QString::fromUtf8(text)));
}

Error notOffered() {
    return Error{VideoExport::kErrorDomain, VideoExport::kPresetNotOffered,
                 QStringLiteral("the source has no video stream that can be decoded")};
}

// Clockwise degrees, one of 0, 90, 180, 270, as the display matrix asks.
int rotationOf(const AVStream* stream) {
    // The side data is a 3x3 fixed-point matrix of nine int32 values; it is absent for most
    // unrotated files, which then count as 0 degrees.
    const auto* matrix =
        reinterpret_cast<const int32_t*>(av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (!matrix) {
        return 0;
    }
    // The matrix's angle is counter-clockwise.
    const double angle = -av_display_rotation_get(matrix);
    if (std::isnan(angle)) {
        return 0;
    }
    // Rounds to the nearest quarter turn and folds negatives into 0..270: an angle of -90 gives
    // quarter -1, then (-1 % 4 + 4) % 4 = 3, so 270; 450 gives 5 % 4 = 1, so 90.
    const int quarter = static_cast<int>(std::lround(angle / 90.0));
    return ((quarter % 4) + 4) % 4 * 90;
}

// An opened source: its container and the decoders of its best video and
// (when there is one that opens) audio stream.
struct Source {
    // Owns the container; the decoders below hold stream parameters copied out of it, and
    // videoStream() and audioStream() index into its streams.
    FormatInput format;
    int videoIndex = -1;
    Codec video;
    // Stays -1 when the source has no audio or its decoder fails to open; decode() then skips
    // audio packets and Mpeg4Writer writes no audio stream.
    int audioIndex = -1;
    Codec audio;
    // Clockwise degrees from rotationOf; the writer and firstFrame use it to turn pictures
    // upright.
    int rotation = 0;

    AVStream* videoStream() const { return format->streams[videoIndex]; }
    // Only valid while audioIndex is not -1.
    AVStream* audioStream() const { return format->streams[audioIndex]; }
};

// Returns null on any failure, so callers test one pointer instead of each step; a stream with no
// known decoder also gives null.
Codec openDecoder(const AVStream* stream, const AVCodec* decoder) {
    if (!decoder) {
        return nullptr;
    }
    Codec context(avcodec_alloc_context3(decoder));
    if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0) {
        return nullptr;
    }
    context->thread_count = 0; // as many as the machine has
    // Frames then come out with time stamps in the stream's own time base, which Mpeg4Writer
    // reuses as the encoder's time base.
    context->pkt_timebase = stream->time_base;
    if (avcodec_open2(context.get(), decoder, nullptr) < 0) {
        return nullptr;
    }
    return context;
}

// Opens the container, its best video stream's decoder and, with `withAudio`, the best audio
// decoder; fails with notOffered when there is no usable video, but only drops audio that will not
// open.
Result<Source> openSource(const QString& path, bool withAudio) {
    Source source;
    AVFormatContext* raw = nullptr;
    const QByteArray file = QFile::encodeName(path);
    if (const int code = avformat_open_input(&raw, file.constData(), nullptr, nullptr); code < 0) {
        return failed(QStringLiteral("cannot open the source"), code);
    }
    // Owned from here on, so every early return below closes the input.
    source.format.reset(raw);
    if (const int code = avformat_find_stream_info(raw, nullptr); code < 0) {
        return failed(QStringLiteral("cannot read the source's streams"), code);
    }
    const AVCodec* videoDecoder = nullptr;
    source.videoIndex = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, &videoDecoder, 0);
    // A stream flagged as an attached picture (cover art) is one still image, so it counts as no
    // video at all.
    if (source.videoIndex < 0 || (source.videoStream()->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        return notOffered();
    }
    source.video = openDecoder(source.videoStream(), videoDecoder);
    if (!source.video) {
        return notOffered();
    }
    source.rotation = rotationOf(source.videoStream());
    if (withAudio) {
        const AVCodec* audioDecoder = nullptr;
        // The video stream is passed as the related stream, so the audio chosen is the one that
        // goes with the video picked above.
        const int audio = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, source.videoIndex, &audioDecoder, 0);
        if (audio >= 0) {
            source.audio = openDecoder(raw->streams[audio], audioDecoder);
            source.audioIndex = source.audio ? audio : -1;
        }
    }
    return source;
}

// Reads the source to its end, handing every decoded picture and sound to
// `video` and `audio` (which answer false to stop early). Packets that fail
// to decode are passed over, as players do; a source that yields no
// picture at all fails.
Result<void> decode(Source& source, const std::function<bool(AVFrame*)>& video,
                    const std::function<bool(AVFrame*)>& audio) {
    // One packet and one frame are reused for the whole file; each is unreferenced after use
    // instead of reallocated.
    Packet packet(av_packet_alloc());
    Frame frame(av_frame_alloc());
    if (!packet || !frame) {
        return failed(QStringLiteral("out of memory"));
    }
    // Set once any video frame has decoded; it decides whether a read error is fatal or a
    // truncated tail.
    bool anyPicture = false;
    bool stopped = false;
    // Takes what the decoder has ready; false once the caller stopped.
    auto drain = [&](AVCodecContext* decoder, bool isVideo) {
        while (!stopped) {
            const int code = avcodec_receive_frame(decoder, frame.get());
            if (code < 0) {
                return; // EAGAIN, EOF or a broken frame: nothing more now
            }
            // Set before the callback runs, so a caller that stops on its first picture still
            // counts as having had one.
            anyPicture = anyPicture || isVideo;
            stopped = !(isVideo ? video(frame.get()) : audio(frame.get()));
            av_frame_unref(frame.get());
        }
    };
    // A packet may yield zero or several frames, so each send is followed by draining everything
    // the decoder has ready.
    while (!stopped) {
        const int code = av_read_frame(source.format.get(), packet.get());
        if (code == AVERROR_EOF) {
            break;
        }
        if (code < 0) {
            if (!anyPicture) {
                return failed(QStringLiteral("cannot read the source"), code);
            }
            break; // a broken tail: keep what came before it
        }
        if (packet->stream_index == source.videoIndex) {
            // A packet the decoder refuses is skipped rather than ending the read, matching the
            // rule that broken packets are passed over.
            if (avcodec_send_packet(source.video.get(), packet.get()) >= 0) {
                drain(source.video.get(), true);
            }
        } else if (packet->stream_index == source.audioIndex && audio) {
            if (avcodec_send_packet(source.audio.get(), packet.get()) >= 0) {
                drain(source.audio.get(), false);
            }
        }
        av_packet_unref(packet.get());
    }
    // A null packet puts each decoder into draining mode, so frames it still holds back (such as
    // reordered B-frames) come out; skipped when the caller stopped, since it wants no more.
    if (!stopped) {
        avcodec_send_packet(source.video.get(), nullptr);
        drain(source.video.get(), true);
        if (source.audio && audio) {
            avcodec_send_packet(source.audio.get(), nullptr);
            drain(source.audio.get(), false);
        }
    }
    if (!anyPicture) {
        return failed(QStringLiteral("the source has no picture that can be decoded"));
    }
    return {};
}

// For 90 and 270 degrees the width and height swap: 1920x1080 turned 90 is 1080x1920; 0 and 180
// keep the size.
QSize turned(QSize size, int rotation) {
    return rotation % 180 ? size.transposed() : size;
}

// Turns one plane clockwise by `rotation` (90, 180 or 270) into `to`, whose
// size is the turned size.
void turnPlane(const uint8_t* from, int fromStride, int width, int height, uint8_t* to, int toStride, int rotation) {
    // Writes each source byte straight to its turned place. With width 4 and height 2 at 90
    // degrees, source (x 0, y 0) goes to column 1, row 0, so the top left ends up top right.
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = from + static_cast<ptrdiff_t>(y) * fromStride;
        for (int x = 0; x < width; ++x) {
            int tx = 0;
            int ty = 0;
            switch (rotation) {
            case 90:
                tx = height - 1 - y;
                ty = x;
                break;
            case 180:
                tx = width - 1 - x;
                ty = height - 1 - y;
                break;
            default: // 270
                tx = y;
                ty = width - 1 - x;
                break;
            }
            // `to` must hold height columns and width rows for 90 and 270, and width by height for
            // 180; strides are bytes per row.
            to[static_cast<ptrdiff_t>(ty) * toStride + tx] = row[x];
        }
    }
}

// Allocates a frame with its own buffers for a given format and size; returns null if either step
// fails.
Frame pictureFrame(AVPixelFormat format, int width, int height) {
    Frame frame(av_frame_alloc());
    if (!frame) {
        return nullptr;
    }
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
        return nullptr;
    }
    return frame;
}

// The export's output: the container and its encoders.
class Mpeg4Writer {
public:
    // Order matters: both encoders and their streams must exist, and the global-header flags be
    // set before avcodec_open2, before the header is written; the file is opened only after the
    // encoders start.
    Result<void> open(const QString& path, Source& source) {
        // Borrowed: the Source must outlive the writer, since later calls read its decoders and
        // streams.
        source_ = &source;
        AVFormatContext* raw = nullptr;
        const QByteArray file = QFile::encodeName(path);
        if (const int code = avformat_alloc_output_context2(&raw, nullptr, "mp4", file.constData()); code < 0) {
            return failed(QStringLiteral("cannot make the output"), code);
        }
        // Owned from here, so FormatOutputDeleter frees the context, and any opened file, on every
        // early return.
        output_.reset(raw);
        if (auto video = openVideo(); !video) {
            return video;
        }
        // A source whose audio decoder did not open yields a video-only MP4.
        if (source.audio) {
            if (auto audio = openAudio(); !audio) {
                return audio;
            }
        }
        if (const int code = avio_open(&raw->pb, file.constData(), AVIO_FLAG_WRITE); code < 0) {
            return failed(QStringLiteral("cannot write the output"), code);
        }
        AVDictionary* options = nullptr;
        // The index first, so the file plays while it downloads.
        av_dict_set(&options, "movflags", "+faststart", 0);
        // The muxer may change the streams' time bases here; encode() therefore rescales each
        // packet from the encoder's base to the stream's.
        const int code = avformat_write_header(raw, &options);
        av_dict_free(&options);
        if (code < 0) {
            return failed(QStringLiteral("cannot write the output"), code);
        }
        return {};
    }

    // Returns false only on failure, which stops decode() early; failure_ then holds the reason.
    bool addPicture(AVFrame* frame) {
        // Time stamps are made to start at 0: the first picture's stamp is remembered and
        // subtracted from every later one.
        int64_t pts = frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) {
            // A picture without a stamp gets the last one plus one frame, in absolute terms: with
            // a first stamp of 1000, last relative 512 and a step of 512, it gets 2024, which
            // becomes 1024 below; the very first such picture gets 0.
            pts = lastVideoPts_ == AV_NOPTS_VALUE ? 0 : lastVideoPts_ + frameStep_ + firstVideoPts_;
        }
        if (firstVideoPts_ == AV_NOPTS_VALUE) {
            firstVideoPts_ = pts;
        }
        pts -= firstVideoPts_;
        // Pictures whose stamp does not rise are dropped but decoding goes on, as the encoder
        // rejects non-increasing stamps.
        if (lastVideoPts_ != AV_NOPTS_VALUE && pts <= lastVideoPts_) {
            return true; // a repeated time stamp: the encoder needs them rising
        }
        lastVideoPts_ = pts;
        AVFrame* picture = scaled(frame);
        if (!picture) {
            failure_ = failed(QStringLiteral("cannot scale the pictures"));
            return false;
        }
        picture->pts = pts;
        return encode(video_.get(), videoStream_, picture);
    }

    // Resamples one decoded chunk of sound into the FIFO, then encodes as many whole encoder
    // frames as it now holds; the rest waits for the next chunk.
    bool addSound(AVFrame* frame) {
        // An upper bound on the output samples for this input plus what the resampler still
        // buffers, used to size the conversion buffer.
        const int room = swr_get_out_samples(resampler_.get(), frame->nb_samples);
        if (room < 0 || !convert(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples, room)) {
            return false;
        }
        return writeSound(false);
    }

    // Flushes in order: the resampler's held samples, the FIFO's partial last frame, the audio
    // encoder, the video encoder; then the trailer, which with faststart moves the index to the
    // front, and the file close.
    Result<void> finish() {
        // A failure from a callback during decoding is reported instead of finishing the file.
        if (failure_) {
            return *failure_;
        }
        if (audio_) {
            const int room = swr_get_out_samples(resampler_.get(), 0);
            // Converting with no input drains what the resampler held back.
            if (room > 0 && !convert(nullptr, 0, room)) {
                return *failure_;
            }
            if (!writeSound(true) || !encode(audio_.get(), audioStream_, nullptr)) {
                return *failure_;
            }
        }
        if (!encode(video_.get(), videoStream_, nullptr)) {
            return *failure_;
        }
        if (const int code = av_write_trailer(output_.get()); code < 0) {
            return failed(QStringLiteral("cannot finish the output"), code);
        }
        if (const int code = avio_closep(&output_->pb); code < 0) {
            return failed(QStringLiteral("cannot finish the output"), code);
        }
        return {};
    }

    std::optional<Error> failure() const { return failure_; }

private:
    // Sets up the H.264 encoder at the scaled upright size, the frame step used for missing
    // stamps, and the buffer for turning pictures.
    Result<void> openVideo() {
        const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
        if (!encoder) {
            return failed(QStringLiteral("no H.264 encoder"));
        }
        const AVCodecContext* decoder = source_->video.get();
        rotation_ = source_->rotation;
        // The upright size, its long side at most the limit, never enlarged;
        // even, as 4:2:0 pictures must be.
        const QSize upright = turned(QSize(decoder->width, decoder->height), rotation_);
        // Example: a 1920x1080 source turned 90 degrees is 1080x1920 upright, so scale is 640 /
        // 1920; the upright output is 360x640 and scaledSize_ is 640x360, the size before turning.
        const double scale =
            std::min(1.0, double(VideoExport::kMaxLongSide) / std::max(upright.width(), upright.height()));
        // Rounds to the nearest even length, at least 2: 213.33 becomes 213.83, truncated to 213,
        // then 212.
        auto even = [](double length) { return std::max(2, static_cast<int>(length + 0.5) / 2 * 2); };
        const QSize size(even(upright.width() * scale), even(upright.height() * scale));
        scaledSize_ = turned(size, rotation_);

        video_.reset(avcodec_alloc_context3(encoder));
        if (!video_) {
            return failed(QStringLiteral("out of memory"));
        }
        const AVStream* in = source_->videoStream();
        video_->width = size.width();
        video_->height = size.height();
        video_->pix_fmt = AV_PIX_FMT_YUV420P;
        video_->sample_aspect_ratio = AVRational{1, 1};
        // Frames arrive in the input's time base, so the encoder uses it unchanged and no stamps
        // need converting on the way in.
        video_->time_base = in->time_base;
        video_->framerate = av_guess_frame_rate(source_->format.get(), const_cast<AVStream*>(in), nullptr);
        if (video_->framerate.num > 0) {
            // One frame's length in input ticks: at 30 frames per second and a time base of
            // 1/15360, that is 512.
            frameStep_ = av_rescale_q(1, av_inv_q(video_->framerate), in->time_base);
        }
        // At least one tick, also when the frame rate is unknown and the step stays at its
        // default.
        frameStep_ = std::max<int64_t>(frameStep_, 1);
        if (output_->oformat->flags & AVFMT_GLOBALHEADER) {
            video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        AVDictionary* options = nullptr;
        av_dict_set(&options, "preset", kX264Preset, 0);
        av_dict_set(&options, "crf", kX264Crf, 0);
        const int code = avcodec_open2(video_.get(), encoder, &options);
        av_dict_free(&options);
        if (code < 0) {
            return failed(QStringLiteral("cannot start the H.264 encoder"), code);
        }
        videoStream_ = avformat_new_stream(output_.get(), nullptr);
        if (!videoStream_ || avcodec_parameters_from_context(videoStream_->codecpar, video_.get()) < 0) {
            return failed(QStringLiteral("cannot make the video stream"));
        }
        videoStream_->time_base = video_->time_base;
        // Only rotated sources need the intermediate frame, which holds the scaled picture in its
        // stored orientation before it is turned.
        if (rotation_) {
            turnedFrame_ = pictureFrame(AV_PIX_FMT_YUV420P, scaledSize_.width(), scaledSize_.height());
            if (!turnedFrame_) {
                return failed(QStringLiteral("out of memory"));
            }
        }
        return {};
    }

    // Sets up AAC with at most two channels at the fixed rate and bit rate, a resampler from the
    // decoder's sound format to the encoder's, and a FIFO that regroups samples into encoder-sized
    // frames.
    Result<void> openAudio() {
        const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!encoder) {
            return failed(QStringLiteral("no AAC encoder"));
        }
        const AVCodecContext* decoder = source_->audio.get();
        audio_.reset(avcodec_alloc_context3(encoder));
        if (!audio_) {
            return failed(QStringLiteral("out of memory"));
        }
        // Mono stays mono, and anything above two channels is mixed down to stereo by the
        // resampler; a decoder reporting 0 channels gets 1.
        const int channels = std::clamp(decoder->ch_layout.nb_channels, 1, kMaxAudioChannels);
        av_channel_layout_default(&audio_->ch_layout, channels);
        audio_->sample_rate = VideoExport::kAudioSampleRate;
        audio_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        audio_->bit_rate = VideoExport::kAudioBitRate;
        // With one tick per sample, an audio frame's stamp is simply the count of samples written
        // before it.
        audio_->time_base = AVRational{1, VideoExport::kAudioSampleRate};
        if (output_->oformat->flags & AVFMT_GLOBALHEADER) {
            audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        if (const int code = avcodec_open2(audio_.get(), encoder, nullptr); code < 0) {
            return failed(QStringLiteral("cannot start the AAC encoder"), code);
        }
        audioStream_ = avformat_new_stream(output_.get(), nullptr);
        if (!audioStream_ || avcodec_parameters_from_context(audioStream_->codecpar, audio_.get()) < 0) {
            return failed(QStringLiteral("cannot make the audio stream"));
        }
        audioStream_->time_base = audio_->time_base;

        AVChannelLayout inLayout{};
        // A layout with no channel order gets the default layout for its channel count, so the
        // resampler has a known input to work from.
        if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || decoder->ch_layout.nb_channels == 0) {
            av_channel_layout_default(&inLayout, std::max(1, decoder->ch_layout.nb_channels));
        } else {
            av_channel_layout_copy(&inLayout, &decoder->ch_layout);
        }
        SwrContext* raw = nullptr;
        const int code = swr_alloc_set_opts2(&raw, &audio_->ch_layout, audio_->sample_fmt, audio_->sample_rate,
                                             &inLayout, decoder->sample_fmt, decoder->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        resampler_.reset(raw);
        if (code < 0 || swr_init(raw) < 0) {
            return failed(QStringLiteral("cannot convert the sound"));
        }
        // The FIFO's initial size is only a starting capacity; av_audio_fifo_write grows it as
        // needed.
        fifo_.reset(av_audio_fifo_alloc(audio_->sample_fmt, channels, std::max(audio_->frame_size, 1024)));
        if (!fifo_) {
            return failed(QStringLiteral("out of memory"));
        }
        return {};
    }

    // The picture at the output's size and format, turned upright.
    AVFrame* scaled(const AVFrame* frame) {
        // The cached context is released to sws_getCachedContext, which reuses it while the input
        // size and format stay the same and makes a new one when they change.
        scaler_.reset(sws_getCachedContext(
            scaler_.release(), frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
            scaledSize_.width(), scaledSize_.height(), AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
        if (!scaler_) {
            return nullptr;
        }
        // A new frame each time, at the encoder's upright size, since the encoder may still hold a
        // reference to the previous one.
        Frame picture = pictureFrame(AV_PIX_FMT_YUV420P, video_->width, video_->height);
        if (!picture) {
            return nullptr;
        }
        AVFrame* target = rotation_ ? turnedFrame_.get() : picture.get();
        // The turned frame is reused for every picture, so it must be made writable before being
        // scaled into again.
        if (av_frame_make_writable(target) < 0) {
            return nullptr;
        }
        sws_scale(scaler_.get(), frame->data, frame->linesize, 0, frame->height, target->data, target->linesize);
        if (rotation_) {
            for (int plane = 0; plane < 3; ++plane) {
                // Planes 1 and 2 are 4:2:0 chroma, half the size in each direction: a 640x360
                // picture has 320x180 chroma planes.
                const int shift = plane ? 1 : 0;
                turnPlane(target->data[plane], target->linesize[plane], scaledSize_.width() >> shift,
                          scaledSize_.height() >> shift, picture->data[plane], picture->linesize[plane], rotation_);
            }
        }
        // Kept alive until the next picture replaces it or the writer dies.
        current_ = std::move(picture);
        return current_.get();
    }

    // Converts `count` input samples (none at the end, which drains the resampler) into a
    // temporary buffer of `room` samples and appends the result to the FIFO; sets failure_ on
    // error.
    bool convert(const uint8_t** input, int count, int room) {
        uint8_t** buffer = nullptr;
        if (av_samples_alloc_array_and_samples(&buffer, nullptr, audio_->ch_layout.nb_channels, room,
                                               audio_->sample_fmt, 0)
            < 0) {
            failure_ = failed(QStringLiteral("out of memory"));
            return false;
        }
        // Returns how many samples came out, which may be fewer than `room`; only those are
        // queued.
        const int converted = swr_convert(resampler_.get(), buffer, room, input, count);
        const bool ok = converted >= 0
                        && av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(buffer), converted) == converted;
        av_freep(&buffer[0]);
        av_freep(&buffer);
        if (!ok) {
            failure_ = failed(QStringLiteral("cannot convert the sound"));
        }
        return ok;
    }

    // Hands the encoder whole frames of sound; at the end the rest too.
    bool writeSound(bool last) {
        const int frameSize = audio_->frame_size > 0 ? audio_->frame_size : 1024;
        while (av_audio_fifo_size(fifo_.get()) >= frameSize || (last && av_audio_fifo_size(fifo_.get()) > 0)) {
            const int count = std::min(frameSize, av_audio_fifo_size(fifo_.get()));
            Frame sound(av_frame_alloc());
            if (!sound) {
                failure_ = failed(QStringLiteral("out of memory"));
                return false;
            }
            sound->nb_samples = count;
            sound->format = audio_->sample_fmt;
            sound->sample_rate = audio_->sample_rate;
            av_channel_layout_copy(&sound->ch_layout, &audio_->ch_layout);
            if (av_frame_get_buffer(sound.get(), 0) < 0
                || av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(sound->data), count) != count) {
                failure_ = failed(QStringLiteral("cannot convert the sound"));
                return false;
            }
            // The stamp is the running sample count: after three frames of 1024 it is 3072.
            sound->pts = samplesWritten_;
            samplesWritten_ += count;
            if (!encode(audio_.get(), audioStream_, sound.get())) {
                return false;
            }
        }
        return true;
    }

    // Sends a frame (null at the end) and writes what comes out.
    bool encode(AVCodecContext* encoder, AVStream* stream, const AVFrame* frame) {
        if (const int code = avcodec_send_frame(encoder, frame); code < 0) {
            failure_ = failed(QStringLiteral("cannot encode"), code);
            return false;
        }
        Packet packet(av_packet_alloc());
        while (true) {
            const int code = avcodec_receive_packet(encoder, packet.get());
            // EAGAIN means the encoder needs more input; both cases end the loop without an error.
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) {
                return true;
            }
            if (code < 0) {
                failure_ = failed(QStringLiteral("cannot encode"), code);
                return false;
            }
            av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The muxer interleaves audio and video packets by time; its errors are recorded like
            // encoding errors.
            if (const int written = av_interleaved_write_frame(output_.get(), packet.get()); written < 0) {
                failure_ = failed(QStringLiteral("cannot write the output"), written);
                return false;
            }
        }
    }

    // Borrowed from open(); never owned here.
    Source* source_ = nullptr;
    FormatOutput output_;
    Codec video_;
    Codec audio_;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    Scaler scaler_;
    Resampler resampler_;
    Fifo fifo_;
    // The last picture handed to the encoder.
    Frame current_;
    // Only allocated for rotated sources; the scaler writes here and turnPlane reads from here.
    Frame turnedFrame_;
    // The scaler's output size, in the source's stored orientation.
    QSize scaledSize_;
    int rotation_ = 0;
    // The first picture's absolute stamp, subtracted from all others.
    int64_t firstVideoPts_ = AV_NOPTS_VALUE;
    // The last relative stamp written; AV_NOPTS_VALUE until the first picture.
    int64_t lastVideoPts_ = AV_NOPTS_VALUE;
    // Input ticks per frame, used only for pictures without a stamp.
    int64_t frameStep_ = 1;
    // Samples given to the audio encoder so far, in 1/kAudioSampleRate ticks.
    int64_t samplesWritten_ = 0;
    // The first error seen by a callback; once set, finish() reports it.
    std::optional<Error> failure_;
};

// Probing reads only the container's headers and stream info; first frames and exports open a
// Source and run decode() over it.
class FfmpegVideoTools final : public VideoTools {
public:
    // Unlike openSource, a file without usable video still probes: it just reports hasVideo false
    // and size zero.
    Result<VideoInfo> probe(const QString& path) override {
        AVFormatContext* raw = nullptr;
        const QByteArray file = QFile::encodeName(path);
        if (const int code = avformat_open_input(&raw, file.constData(), nullptr, nullptr); code < 0) {
            return failed(QStringLiteral("cannot open the file"), code);
        }
        FormatInput format(raw);
        if (const int code = avformat_find_stream_info(raw, nullptr); code < 0) {
            return failed(QStringLiteral("cannot read the file's streams"), code);
        }
        VideoInfo info;
        const AVCodec* decoder = nullptr;
        const int video = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (video >= 0 && !(raw->streams[video]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            const AVStream* stream = raw->streams[video];
            info.rotation = rotationOf(stream);
            info.size = turned(QSize(stream->codecpar->width, stream->codecpar->height), info.rotation);
            // The decoder is opened only as a check and is freed at once with the temporary.
            info.hasVideo = static_cast<bool>(openDecoder(stream, decoder));
            // The stream's own duration is used only when the container gives none; lines below
            // let the container's duration win whenever it has one.
            if (raw->duration == AV_NOPTS_VALUE && stream->duration != AV_NOPTS_VALUE) {
                info.duration = stream->duration * av_q2d(stream->time_base);
            }
        }
        const AVCodec* audioDecoder = nullptr;
        // Counts audio only when a decoder for it is known; whether it opens is not checked.
        info.hasAudio =
            av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, video, &audioDecoder, 0) >= 0 && audioDecoder != nullptr;
        if (raw->duration != AV_NOPTS_VALUE) {
            // The container's duration is in AV_TIME_BASE units (microseconds), so dividing gives
            // seconds.
            info.duration = double(raw->duration) / AV_TIME_BASE;
        }
        return info;
    }

    Result<QImage> firstFrame(const QString& path) override {
        auto source = openSource(path, false);
        if (!source) {
            return source.error();
        }
        QImage image;
        // Only video is decoded: the audio callback is empty and no audio decoder was opened.
        auto decoded = decode(
            source.value(),
            [&image](AVFrame* frame) {
                // Converts at the same size into BGRA, which is the byte order of QImage's RGB32
                // on little-endian machines.
                Scaler scaler(sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                             frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr,
                                             nullptr, nullptr));
                QImage picture(frame->width, frame->height, QImage::Format_RGB32);
                if (scaler && !picture.isNull()) {
                    uint8_t* planes[4] = {picture.bits(), nullptr, nullptr, nullptr};
                    const int strides[4] = {static_cast<int>(picture.bytesPerLine()), 0, 0, 0};
                    sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
                    image = std::move(picture);
                }
                // Stops after the first picture, so decode() reads only as far as needed.
                return false;
            },
            nullptr);
        if (!decoded) {
            return decoded.error();
        }
        // The image stays null if the scaler or QImage could not be made.
        if (image.isNull()) {
            return failed(QStringLiteral("cannot convert the first picture"));
        }
        if (source->rotation) {
            // QTransform rotates clockwise on screen for positive angles, matching the clockwise
            // degrees in source->rotation.
            image = image.transformed(QTransform().rotate(source->rotation));
        }
        return image;
    }

    Result<void> exportMpeg4(const QString& sourcePath, const QString& outputFile) override {
        auto source = openSource(sourcePath, true);
        if (!source) {
            return source.error();
        }
        Mpeg4Writer writer;
        if (auto opened = writer.open(outputFile, source.value()); !opened) {
            return opened;
        }
        auto decoded = decode(
            source.value(), [&writer](AVFrame* frame) { return writer.addPicture(frame); },
            [&writer](AVFrame* frame) { return writer.addSound(frame); });
        // Checked before the decode result: a writer failure stops decoding while decode() still
        // reports success once a picture was seen.
        if (auto failure = writer.failure()) {
            return *failure;
        }
        if (!decoded) {
            return decoded.error();
        }
        // Only reached after every frame was handed over; finish() flushes and closes the file.
        return writer.finish();
    }
};

} // namespace
} // namespace platform

// Makes a new instance on each call; the export is unmangled so it can be looked up by name.
extern "C" Q_DECL_EXPORT platform::VideoTools* kylum_make_video_tools(bool libraryMessages) {
    // AV_LOG_FATAL when hidden: only what ends the process.
    av_log_set_level(libraryMessages ? AV_LOG_WARNING : AV_LOG_FATAL);
    return new platform::FfmpegVideoTools();
}

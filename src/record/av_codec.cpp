/*
 * Opens an encoder in two steps, so that the caller can set up the context in between:
 * open_encoder finds the codec and allocates its context, start_encoder opens it. Both report
 * failure as a RecordError that names the recording's path.
 */
#include "record/av_codec.h"

#include "record/recorder.h"

namespace tw {

std::string av_error_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

CodecContextPtr open_encoder(const char* name, const AVFormatContext* muxer,
                             const std::string& path) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (codec == nullptr) {
        throw RecordError("cannot record " + path + ": no " + name + " encoder in libavcodec");
    }
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    // Such containers keep the codec's headers once, in the file's own header. The flag has to be
    // set before the encoder opens.
    if (muxer->oformat->flags & AVFMT_GLOBALHEADER) {
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    return ctx;
}

void start_encoder(AVCodecContext* codec, AVDictionary** settings, const std::string& path) {
    // FFmpeg leaves the options it didn't recognise in the dictionary, which the caller still has
    // to free.
    const int opened = avcodec_open2(codec, codec->codec, settings);
    if (opened < 0) {
        throw RecordError("cannot record " + path + ": the " + codec->codec->name +
                          " encoder does not open (" + av_error_text(opened) + ")");
    }
}

}  // namespace tw

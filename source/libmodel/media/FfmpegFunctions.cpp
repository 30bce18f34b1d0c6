// Every FFmpeg function the program calls, defined here and passed on to the
// loaded library's (see FfmpegFunctions.h). The definitions are hidden from
// the program's dynamic symbols: the libraries, loaded later, must find each
// other's functions, never these. Compiled with
// QUILLMERE_FFMPEG_FORWARDERS_ONLY it gives another module of the process
// (a test that calls FFmpeg itself) forwarders of its own, which pass their
// calls to the functions this library loaded.
#include "media/FfmpegFunctions.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <type_traits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/buffer.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libavutil/rational.h>
#include <libavutil/samplefmt.h>
}

// clang-format off
#define QUILLMERE_FFMPEG_FUNCTIONS(F) \
    F(Util, int, av_channel_layout_check, (AVChannelLayout const* channel_layout), (channel_layout)) \
    F(Util, int, av_channel_layout_compare, (AVChannelLayout const* chl, AVChannelLayout const* chl1), (chl, chl1)) \
    F(Util, int, av_channel_layout_copy, (AVChannelLayout* dst, AVChannelLayout const* src), (dst, src)) \
    F(Util, void, av_channel_layout_default, (AVChannelLayout* ch_layout, int nb_channels), (ch_layout, nb_channels)) \
    F(Util, int, av_channel_layout_describe, (AVChannelLayout const* channel_layout, char* buf, size_t buf_size), (channel_layout, buf, buf_size)) \
    F(Util, void, av_channel_layout_uninit, (AVChannelLayout* channel_layout), (channel_layout)) \
    F(Util, int, av_compare_ts, (int64_t ts_a, AVRational tb_a, int64_t ts_b, AVRational tb_b), (ts_a, tb_a, ts_b, tb_b)) \
    F(Util, int, av_dict_copy, (AVDictionary** dst, AVDictionary const* src, int flags), (dst, src, flags)) \
    F(Util, int, av_dict_count, (AVDictionary const* m), (m)) \
    F(Util, void, av_dict_free, (AVDictionary** m), (m)) \
    F(Util, AVDictionaryEntry*, av_dict_get, (AVDictionary const* m, char const* key, AVDictionaryEntry const* prev, int flags), (m, key, prev, flags)) \
    F(Util, int, av_dict_set, (AVDictionary** pm, char const* key, char const* value, int flags), (pm, key, value, flags)) \
    F(Util, AVBufferRef*, av_buffer_create, (uint8_t* data, size_t size, void (*free)(void* opaque, uint8_t* data), void* opaque, int flags), (data, size, free, opaque, flags)) \
    F(Util, AVRational, av_div_q, (AVRational b, AVRational c), (b, c)) \
    F(Util, AVFrame*, av_frame_alloc, (void), ()) \
    F(Util, void, av_frame_free, (AVFrame** frame), (frame)) \
    F(Util, int, av_frame_get_buffer, (AVFrame* frame, int align), (frame, align)) \
    F(Util, void, av_frame_unref, (AVFrame* frame), (frame)) \
    F(Util, void, av_freep, (void* ptr), (ptr)) \
    F(Util, int, av_get_bytes_per_sample, (AVSampleFormat sample_fmt), (sample_fmt)) \
    F(Util, AVSampleFormat, av_get_packed_sample_fmt, (AVSampleFormat sample_fmt), (sample_fmt)) \
    F(Util, char const*, av_get_pix_fmt_name, (AVPixelFormat pix_fmt), (pix_fmt)) \
    F(Util, char const*, av_get_sample_fmt_name, (AVSampleFormat sample_fmt), (sample_fmt)) \
    F(Util, void*, av_malloc, (size_t size), (size)) \
    F(Util, AVPixFmtDescriptor const*, av_pix_fmt_desc_get, (AVPixelFormat pix_fmt), (pix_fmt)) \
    F(Util, int64_t, av_rescale_q, (int64_t a, AVRational bq, AVRational cq), (a, bq, cq)) \
    F(Util, int, av_sample_fmt_is_planar, (AVSampleFormat sample_fmt), (sample_fmt)) \
    F(Util, char*, av_strdup, (char const* s), (s)) \
    F(Util, int, av_strerror, (int errnum, char* errbuf, size_t errbuf_size), (errnum, errbuf, errbuf_size)) \
    F(Util, void, av_vlog, (void* avcl, int level, char const* fmt, va_list vl), (avcl, level, fmt, vl)) \
    F(Codec, AVPacket*, av_packet_alloc, (void), ()) \
    F(Codec, void, av_packet_free, (AVPacket** pkt), (pkt)) \
    F(Codec, void, av_packet_rescale_ts, (AVPacket* pkt, AVRational tb_src, AVRational tb_dst), (pkt, tb_src, tb_dst)) \
    F(Codec, void, av_packet_unref, (AVPacket* pkt), (pkt)) \
    F(Codec, AVCodecContext*, avcodec_alloc_context3, (AVCodec const* codec), (codec)) \
    F(Codec, AVCodec const*, avcodec_find_decoder, (AVCodecID id), (id)) \
    F(Codec, AVCodec const*, avcodec_find_encoder, (AVCodecID id), (id)) \
    F(Codec, AVCodec const*, avcodec_find_encoder_by_name, (char const* name), (name)) \
    F(Codec, void, avcodec_free_context, (AVCodecContext** avctx), (avctx)) \
    F(Codec, int, avcodec_open2, (AVCodecContext* avctx, AVCodec const* codec, AVDictionary** options), (avctx, codec, options)) \
    F(Codec, int, avcodec_parameters_from_context, (AVCodecParameters* par, AVCodecContext const* codec), (par, codec)) \
    F(Codec, int, avcodec_parameters_to_context, (AVCodecContext* codec, AVCodecParameters const* par), (codec, par)) \
    F(Codec, int, avcodec_receive_frame, (AVCodecContext* avctx, AVFrame* frame), (avctx, frame)) \
    F(Codec, int, avcodec_receive_packet, (AVCodecContext* avctx, AVPacket* avpkt), (avctx, avpkt)) \
    F(Codec, int, avcodec_send_frame, (AVCodecContext* avctx, AVFrame const* frame), (avctx, frame)) \
    F(Codec, int, avcodec_send_packet, (AVCodecContext* avctx, AVPacket const* avpkt), (avctx, avpkt)) \
    F(Codec, unsigned, avcodec_version, (void), ()) \
    F(Format, void, av_dump_format, (AVFormatContext* ic, int index, char const* url, int is_output), (ic, index, url, is_output)) \
    F(Format, int, av_find_best_stream, (AVFormatContext* ic, AVMediaType type, int wanted_stream_nb, int related_stream, AVCodec const** decoder_ret, int flags), (ic, type, wanted_stream_nb, related_stream, decoder_ret, flags)) \
    F(Format, int, av_interleaved_write_frame, (AVFormatContext* s, AVPacket* pkt), (s, pkt)) \
    F(Format, int, av_read_frame, (AVFormatContext* s, AVPacket* pkt), (s, pkt)) \
    F(Format, int, av_write_trailer, (AVFormatContext* s), (s)) \
    F(Format, AVFormatContext*, avformat_alloc_context, (void), ()) \
    F(Format, int, avformat_alloc_output_context2, (AVFormatContext** ctx, AVOutputFormat const* oformat, char const* format_name, char const* filename), (ctx, oformat, format_name, filename)) \
    F(Format, void, avformat_close_input, (AVFormatContext** s), (s)) \
    F(Format, int, avformat_find_stream_info, (AVFormatContext* ic, AVDictionary** options), (ic, options)) \
    F(Format, void, avformat_free_context, (AVFormatContext* s), (s)) \
    F(Format, AVStream*, avformat_new_stream, (AVFormatContext* s, AVCodec const* c), (s, c)) \
    F(Format, int, avformat_open_input, (AVFormatContext** ps, char const* url, AVInputFormat const* fmt, AVDictionary** options), (ps, url, fmt, options)) \
    F(Format, int, avformat_write_header, (AVFormatContext* s, AVDictionary** options), (s, options)) \
    F(Format, AVIOContext*, avio_alloc_context, (unsigned char* buffer, int buffer_size, int write_flag, void* opaque, int (*read_packet)(void* opaque, uint8_t* buf, int buf_size), int (*write_packet)(void* opaque, uint8_t* buf, int buf_size), int64_t (*seek)(void* opaque, int64_t offset, int whence)), (buffer, buffer_size, write_flag, opaque, read_packet, write_packet, seek)) \
    F(Format, int, avio_closep, (AVIOContext** s), (s)) \
    F(Format, void, avio_context_free, (AVIOContext** s), (s)) \
    F(Format, int, avio_open, (AVIOContext** s, char const* url, int flags), (s, url, flags)) \
    F(Format, int64_t, avio_seek, (AVIOContext* s, int64_t offset, int whence), (s, offset, whence)) \
    F(Filter, int, av_buffersink_get_ch_layout, (AVFilterContext const* ctx, AVChannelLayout* ch_layout), (ctx, ch_layout)) \
    F(Filter, int, av_buffersink_get_format, (AVFilterContext const* ctx), (ctx)) \
    F(Filter, int, av_buffersink_get_frame, (AVFilterContext* ctx, AVFrame* frame), (ctx, frame)) \
    F(Filter, int, av_buffersink_get_sample_rate, (AVFilterContext const* ctx), (ctx)) \
    F(Filter, AVRational, av_buffersink_get_time_base, (AVFilterContext const* ctx), (ctx)) \
    F(Filter, int, av_buffersrc_add_frame, (AVFilterContext* ctx, AVFrame* frame), (ctx, frame)) \
    F(Filter, int, av_buffersrc_add_frame_flags, (AVFilterContext* buffer_src, AVFrame* frame, int flags), (buffer_src, frame, flags)) \
    F(Filter, AVFilter const*, avfilter_get_by_name, (char const* name), (name)) \
    F(Filter, AVFilterGraph*, avfilter_graph_alloc, (void), ()) \
    F(Filter, int, avfilter_graph_config, (AVFilterGraph* graphctx, void* log_ctx), (graphctx, log_ctx)) \
    F(Filter, int, avfilter_graph_create_filter, (AVFilterContext** filt_ctx, AVFilter const* filt, char const* name, char const* args, void* opaque, AVFilterGraph* graph_ctx), (filt_ctx, filt, name, args, opaque, graph_ctx)) \
    F(Filter, void, avfilter_graph_free, (AVFilterGraph** graph), (graph)) \
    F(Filter, int, avfilter_graph_parse_ptr, (AVFilterGraph* graph, char const* filters, AVFilterInOut** inputs, AVFilterInOut** outputs, void* log_ctx), (graph, filters, inputs, outputs, log_ctx)) \
    F(Filter, AVFilterInOut*, avfilter_inout_alloc, (void), ()) \
    F(Filter, void, avfilter_inout_free, (AVFilterInOut** inout), (inout))
// clang-format on

namespace {

using FfmpegFunctions::Library;

// Turns each list entry into one enumerator, so Function::name is that function's place in the
// list. For example, av_channel_layout_check is 0 and av_channel_layout_compare is 1. Count,
// placed last, equals the number of entries.
#define QUILLMERE_FFMPEG_INDEX(library, result, name, parameters, arguments) name,
enum class Function { QUILLMERE_FFMPEG_FUNCTIONS(QUILLMERE_FFMPEG_INDEX) Count };
#undef QUILLMERE_FFMPEG_INDEX

// The library and exported name of one function, which resolve() hands to the lookup.
struct Entry
{
    // Selects which loaded library's handle the lookup searches.
    Library library;
    // The function's name as a string literal, from stringizing the list entry.
    char const* name;
};

// Built from the same list in the same order, so entries[int(Function::x)] describes function x.
#define QUILLMERE_FFMPEG_ENTRY(library, result, name, parameters, arguments) {Library::library, #name},
constexpr Entry entries[] = {QUILLMERE_FFMPEG_FUNCTIONS(QUILLMERE_FFMPEG_ENTRY)};
#undef QUILLMERE_FFMPEG_ENTRY

// Also the size of targets and the bound that loaded() checks indexes against.
constexpr int functionCount = int(Function::Count);
// Fails to compile if the enum and the table ever disagree in length.
static_assert(sizeof entries / sizeof entries[0] == functionCount);

#ifndef QUILLMERE_FFMPEG_FORWARDERS_ONLY
// Written once, before ready is set; read only after it is seen set.
void* targets[functionCount] = {};
// resolve() fills targets and then stores true with release ordering, and loaded() loads it with
// acquire ordering. A thread that sees true therefore sees every pointer in the table.
std::atomic<bool> ready{false};
#endif

// Fetches the pointer at the function's index and casts it to the exact function-pointer type the
// forwarder calls through.
template <typename Pointer>
Pointer target(Function function)
{
    // Null until loading has succeeded, which sends the forwarder to unavailable().
    return reinterpret_cast<Pointer>(FfmpegFunctions::loaded(int(function)));
}

// What a function returns when its library is not there: for FFmpeg an
// integer below zero is an error code, a null pointer a failure.
template <typename Result>
Result unavailable()
{
    // Signed integers, int64_t included, get the negative code AVERROR(ENOSYS). Unsigned results
    // such as avcodec_version's become 0. Pointers become null. Enums and structs such as
    // AVRational are value-initialized to zero.
    if constexpr (std::is_integral_v<Result> && std::is_signed_v<Result>)
        return AVERROR(ENOSYS);
    else
        return Result{};
}

// Lets forwarders of void functions end with the same return statement as the others.
template <>
void unavailable<void>()
{
}

} // namespace

#ifndef QUILLMERE_FFMPEG_FORWARDERS_ONLY
namespace FfmpegFunctions {

// Returns null before ready is seen set or for an index outside the list, so no caller reads the
// table while resolve() may still be writing it.
void* loaded(int index)
{
    // The acquire load pairs with the release store in resolve().
    if (!ready.load(std::memory_order_acquire) || index < 0 || index >= functionCount)
        return nullptr;
    return targets[index];
}

// Looks functions up in list order and stops at the first one missing. For example, if
// av_channel_layout_check is absent, that name is returned and nothing else is looked up.
char const* resolve(Lookup const& lookup)
{
    // Results are gathered locally first, so a failed lookup leaves targets all null and ready
    // false.
    void* found[functionCount] = {};
    for (int i = 0; i < functionCount; ++i) {
        found[i] = lookup(entries[i].library, entries[i].name);
        if (!found[i])
            return entries[i].name;
    }
    // Reached only when every lookup returned non-null.
    for (int i = 0; i < functionCount; ++i)
        targets[i] = found[i];
    // Must come after the copy above; setting it earlier could let another thread call through a
    // null entry.
    ready.store(true, std::memory_order_release);
    // Null tells the caller that every function was found.
    return nullptr;
}

} // namespace FfmpegFunctions
#endif

// Defines each listed function under FFmpeg's own unmangled name and parameters. Hidden visibility
// keeps it out of the dynamic symbol table. For example, av_frame_alloc calls the loaded
// function's pointer when there is one and otherwise returns unavailable<AVFrame*>(), a null
// pointer. In a void function, return pass arguments; returns the void call, which C++ allows.
#define QUILLMERE_FFMPEG_FORWARD(library, result, name, parameters, arguments)                     \
    extern "C" __attribute__((visibility("hidden"))) result name parameters                        \
    {                                                                                              \
        if (auto const pass = target<result(*) parameters>(Function::name))                        \
            return pass arguments;                                                                 \
        return unavailable<result>();                                                              \
    }
// One forwarder for every entry in the list.
QUILLMERE_FFMPEG_FUNCTIONS(QUILLMERE_FFMPEG_FORWARD)
#undef QUILLMERE_FFMPEG_FORWARD

// The one function with a variable argument list goes through its va_list
// form.
extern "C" __attribute__((visibility("hidden"))) void av_log(void* avcl, int level,
                                                             char const* fmt, ...)
{
    // The variadic arguments cannot be passed on through a plain function pointer, so they are
    // packed into a va_list for av_vlog.
    va_list arguments;
    va_start(arguments, fmt);
    // av_vlog is itself a forwarder, so this does nothing until the libraries have been resolved.
    av_vlog(avcl, level, fmt, arguments);
    // Every va_start must be matched by va_end before the function returns.
    va_end(arguments);
}

// The decoders of the picture formats beyond PNG, JPEG, GIF and BMP (see
// picture.h): WebP with libwebp (its first frame when animated), TIFF with
// libtiff (its first page, in any photometric libtiff's RGBA reader
// converts, CMYK through the file's CMYK profile when it has one), HEIC and
// AVIF with libheif (its primary picture; an nclx colour box is made an ICC
// profile).  Each checks the picture's size from its header before any
// memory is taken for the pixels, and gives the Exif orientation and ICC
// profile it finds for picture.cpp to apply.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include <lcms2.h>
#include <libheif/heif.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include "authoring/picture_internal.h"

namespace authoring::picture_detail {

namespace {

uint32_t Little32(const uint8_t* at)
{
    return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

// The longest Exif data read for its orientation, and the longest ICC
// profile read; longer ones are ignored.
constexpr uint32_t MaxExifBytes = 1024 * 1024;
constexpr uint32_t MaxIccBytes = 16 * 1024 * 1024;

// Reads the whole input into memory (for the decoders that take it so),
// once the picture's size is checked; false when the file cannot be read.
bool ReadWhole(const Input& input, std::vector<uint8_t>& into)
{
    into.resize(static_cast<size_t>(input.fileSize));
    return ReadAt(input, 0, into.data(), into.size()) == into.size();
}

// ---- WebP --------------------------------------------------------------

// What walking a WebP file's RIFF chunks finds: its EXIF and ICCP chunks'
// data, and whether the file holds all the RIFF header says it does.
struct WebpChunks {
    std::vector<uint8_t> exif;
    std::vector<uint8_t> icc;
    bool whole = true;
};

WebpChunks WalkWebpChunks(const Input& input)
{
    WebpChunks chunks;
    uint8_t header[8];
    if (ReadAt(input, 0, header, 8) < 8) return chunks;
    const uint64_t end = uint64_t{Little32(header + 4)} + 8;
    chunks.whole = end <= input.fileSize;
    uint64_t at = 12;
    while (at + 8 <= std::min(end, input.fileSize)) {
        if (ReadAt(input, at, header, 8) < 8) break;
        const uint32_t length = Little32(header + 4);
        std::vector<uint8_t>* data = std::memcmp(header, "EXIF", 4) == 0   ? &chunks.exif
                                     : std::memcmp(header, "ICCP", 4) == 0 ? &chunks.icc
                                                                           : nullptr;
        if (data && data->empty() && length <= (data == &chunks.exif ? MaxExifBytes : MaxIccBytes) &&
            at + 8 + length <= input.fileSize) {
            data->resize(length);
            if (ReadAt(input, at + 8, data->data(), length) != length) data->clear();
        }
        at += 8 + length + (length & 1);  // chunks are padded to an even length
    }
    return chunks;
}

// An animated WebP's first frame, as it stands on the canvas.
bool DecodeWebpFirstFrame(const Input& input, Picture& picture, std::string& why)
{
    std::vector<uint8_t> whole;
    if (!ReadWhole(input, whole)) {
        why = "cannot read the WebP file";
        return false;
    }
    WebPData data{whole.data(), whole.size()};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> decoder(WebPAnimDecoderNew(&data, &options),
                                                                         WebPAnimDecoderDelete);
    WebPAnimInfo info;
    uint8_t* frame = nullptr;
    int timestamp = 0;
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info) ||
        !WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp) || info.canvas_width != uint32_t(picture.width) ||
        info.canvas_height != uint32_t(picture.height)) {
        why = "damaged or unsupported WebP file (its first frame cannot be decoded)";
        return false;
    }
    picture.rgba.assign(frame, frame + picture.rgba.size());
    return true;
}

std::string WebpStatusText(VP8StatusCode status)
{
    switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "bitstream error";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported feature";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "not enough data";
    default: return "error " + std::to_string(static_cast<int>(status));
    }
}

}  // namespace

bool DecodeWebp(const Input& input, Picture& picture, int& orientation, std::vector<uint8_t>& icc, std::string& why,
                const BeforeDecoding& before)
{
    // The header (and VP8X chunk, or the first frame's header) tells the
    // size; a few KiB hold it.
    std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(input.fileSize, 4096)));
    head.resize(ReadAt(input, 0, head.data(), head.size()));
    WebPBitstreamFeatures features;
    VP8StatusCode status = WebPGetFeatures(head.data(), head.size(), &features);
    if (status != VP8_STATUS_OK) {
        why = "damaged or unsupported WebP file (" + WebpStatusText(status) + " in its header)";
        return false;
    }
    if (auto problem = SizeProblem(static_cast<uint64_t>(features.width), static_cast<uint64_t>(features.height))) {
        why = *problem;
        return false;
    }
    WebpChunks chunks = WalkWebpChunks(input);
    if (!chunks.exif.empty()) {
        // The chunk holds the TIFF structure; some writers put JPEG's
        // "Exif\0\0" header before it.
        const size_t skip = chunks.exif.size() > 6 && std::memcmp(chunks.exif.data(), "Exif\0\0", 6) == 0 ? 6 : 0;
        orientation = ExifOrientation(chunks.exif.data() + skip, chunks.exif.size() - skip);
    }
    icc = std::move(chunks.icc);
    const uint64_t pixels = static_cast<uint64_t>(features.width) * static_cast<uint64_t>(features.height);
    if (before) before(pixels);
    picture.width = features.width;
    picture.height = features.height;
    picture.rgba.assign(static_cast<size_t>(pixels) * 4, 0);
    if (features.has_animation) return DecodeWebpFirstFrame(input, picture, why);

    // Decoded as it is read, straight into the picture's pixels.
    WebPDecoderConfig config;
    WebPInitDecoderConfig(&config);
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = picture.rgba.data();
    config.output.u.RGBA.stride = features.width * 4;
    config.output.u.RGBA.size = picture.rgba.size();
    std::unique_ptr<WebPIDecoder, void (*)(WebPIDecoder*)> decoder(WebPIDecode(nullptr, 0, &config), WebPIDelete);
    if (!decoder) {
        why = "cannot decode the WebP file (out of memory)";
        return false;
    }
    status = VP8_STATUS_SUSPENDED;
    if (!input.file) {
        status = WebPIUpdate(decoder.get(), input.bytes.data(), input.bytes.size());
    } else {
        std::vector<uint8_t> block(64 * 1024);
        uint64_t at = 0;
        while (status == VP8_STATUS_SUSPENDED) {
            const size_t got = ReadAt(input, at, block.data(), block.size());
            if (got == 0) break;
            at += got;
            status = WebPIAppend(decoder.get(), block.data(), got);
        }
    }
    if (status == VP8_STATUS_SUSPENDED) {
        int rows = 0;
        WebPIDecGetRGB(decoder.get(), &rows, nullptr, nullptr, nullptr);
        picture.warnings.push_back("the WebP data is cut short (" + std::to_string(std::max(rows, 0)) + " of " +
                                   std::to_string(features.height) + " rows decoded): what is missing is filled in");
    } else if (status != VP8_STATUS_OK) {
        why = "damaged or unsupported WebP file (" + WebpStatusText(status) + ")";
        return false;
    } else if (!chunks.whole) {
        picture.warnings.push_back("the WebP file is cut short: it ends before the end its header gives");
    }
    return true;
}

// ---- TIFF --------------------------------------------------------------

namespace {

// libtiff reads through these: the input from a position of our own.
struct TiffSource {
    const Input* input;
    uint64_t at = 0;
    std::string firstError;
    int errors = 0;
};

tmsize_t TiffRead(thandle_t handle, void* to, tmsize_t size)
{
    auto* source = static_cast<TiffSource*>(handle);
    if (size <= 0) return 0;
    size_t got = ReadAt(*source->input, source->at, static_cast<uint8_t*>(to), static_cast<size_t>(size));
    source->at += got;
    return static_cast<tmsize_t>(got);
}

tmsize_t TiffWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t TiffSeek(thandle_t handle, toff_t offset, int whence)
{
    auto* source = static_cast<TiffSource*>(handle);
    uint64_t base = whence == SEEK_CUR ? source->at : whence == SEEK_END ? source->input->fileSize : 0;
    source->at = base + offset;
    return source->at;
}

int TiffClose(thandle_t) { return 0; }

toff_t TiffSize(thandle_t handle) { return static_cast<TiffSource*>(handle)->input->fileSize; }

// Pictures in memory are given to libtiff as they are (no copy).
int TiffMap(thandle_t handle, void** base, toff_t* size)
{
    auto* source = static_cast<TiffSource*>(handle);
    if (source->input->file) return 0;
    *base = const_cast<uint8_t*>(source->input->bytes.data());
    *size = source->input->bytes.size();
    return 1;
}

void TiffUnmap(thandle_t, void*, toff_t) {}

int OnTiffError(TIFF*, void* data, const char* module, const char* format, va_list arguments)
{
    auto* source = static_cast<TiffSource*>(data);
    if (source->errors++ == 0) {
        char message[512];
        std::vsnprintf(message, sizeof message, format, arguments);
        source->firstError = std::string(module ? module : "libtiff") + ": " + message;
    }
    return 1;  // handled: nothing on stderr
}

// libtiff's warnings (tags it does not know, and the like) are not the
// author's business.
int OnTiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// A CMYK TIFF of 8- or 16-bit inks in strips (16-bit inks are what image
// editors and scanners write for print work, and libtiff's RGBA reader
// takes only 8): its inks, through its CMYK profile when it has one, into
// picture.rgba (already of the right size).  False when the file is not of
// that kind: libtiff's RGBA reader then converts it.
bool ReadCmykStrips(TIFF* tiff, Picture& picture, std::vector<uint8_t>& icc)
{
    uint16_t photometric = 0, samples = 0, bits = 0, planar = 0, inks = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inks);
    const uint64_t bytes = bits / 8;
    if (photometric != PHOTOMETRIC_SEPARATED || samples != 4 || (bits != 8 && bits != 16) ||
        planar != PLANARCONFIG_CONTIG || inks != INKSET_CMYK || TIFFIsTiled(tiff) ||
        TIFFScanlineSize64(tiff) != static_cast<uint64_t>(picture.width) * 4 * bytes) {
        return false;
    }
    const size_t row = static_cast<size_t>(picture.width) * 4;
    std::vector<uint16_t> wide(bits == 16 ? row : 0);
    for (int y = 0; y < picture.height; ++y) {
        uint8_t* to = picture.rgba.data() + y * row;
        void* line = bits == 16 ? static_cast<void*>(wide.data()) : static_cast<void*>(to);
        if (TIFFReadScanline(tiff, line, static_cast<uint32_t>(y), 0) < 0) {
            // What is missing is filled in with no ink.
            std::fill_n(to, row * static_cast<size_t>(picture.height - y), 0);
            break;
        }
        // libtiff gives 16-bit samples in the host's order; the ink's high
        // byte, rounded, is its 8-bit value.
        for (size_t i = 0; i < wide.size(); ++i) to[i] = static_cast<uint8_t>((wide[i] * 255u + 32767u) / 65535u);
    }
    if (!icc.empty() && CmykProfileToRgba(picture.rgba, picture.width, icc, false)) {
        icc.clear();  // used
    } else {
        CmykToRgba(picture.rgba, false);
        icc.clear();  // not a profile for these RGB colours
    }
    return true;
}

}  // namespace

bool DecodeTiff(const Input& input, Picture& picture, int& orientation, std::vector<uint8_t>& icc, std::string& why,
                const BeforeDecoding& before)
{
    TiffSource source{&input, 0, {}, 0};
    std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), OnTiffError, &source);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), OnTiffWarning, &source);
    std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFClientOpenExt("picture", "r", &source, TiffRead, TiffWrite,
                                                                  TiffSeek, TiffClose, TiffSize, TiffMap, TiffUnmap,
                                                                  options.get()),
                                                TIFFClose);
    if (!tiff) {
        why = "damaged or unsupported TIFF file (" + (source.errors ? source.firstError : "cannot be opened") + ")";
        return false;
    }
    uint32_t width = 0, height = 0;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    if (auto problem = SizeProblem(width, height)) {
        why = *problem;
        return false;
    }
    uint16_t tag = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ORIENTATION, &tag);
    if (tag >= 1 && tag <= 8) orientation = tag;
    uint32_t iccLength = 0;
    void* iccData = nullptr;
    if (TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &iccLength, &iccData) && iccData && iccLength > 0 &&
        iccLength <= MaxIccBytes) {
        icc.assign(static_cast<const uint8_t*>(iccData), static_cast<const uint8_t*>(iccData) + iccLength);
    }
    char message[1024] = {};
    uint16_t photometric = 0;
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    if (photometric != PHOTOMETRIC_SEPARATED && !TIFFRGBAImageOK(tiff.get(), message)) {
        why = std::string("unsupported TIFF file (") + message + ")";
        return false;
    }
    if (before) before(uint64_t{width} * height);
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    const int errorsBefore = source.errors;
    if (!ReadCmykStrips(tiff.get(), picture, icc)) {
        if (!TIFFRGBAImageOK(tiff.get(), message)) {
            why = std::string("unsupported TIFF file (") + message + ")";
            return false;
        }
        TIFFRGBAImage image;
        if (!TIFFRGBAImageBegin(&image, tiff.get(), 0, message)) {
            why = std::string("unsupported TIFF file (") + message + ")";
            return false;
        }
        // As stored, the top row first: the orientation is applied after,
        // with every other format's (libtiff's reader would only flip).
        image.req_orientation = ORIENTATION_TOPLEFT;
        image.orientation = ORIENTATION_TOPLEFT;
        // Each pixel as one 32-bit word, red in its low byte: RGBA in
        // memory on a little-endian host.
        auto* raster = reinterpret_cast<uint32_t*>(picture.rgba.data());
        TIFFRGBAImageGet(&image, raster, width, height);
        TIFFRGBAImageEnd(&image);
        if constexpr (std::endian::native == std::endian::big) {
            for (size_t i = 0; i < picture.rgba.size() / 4; ++i) {
                const uint32_t word = raster[i];
                picture.rgba[i * 4] = static_cast<uint8_t>(TIFFGetR(word));
                picture.rgba[i * 4 + 1] = static_cast<uint8_t>(TIFFGetG(word));
                picture.rgba[i * 4 + 2] = static_cast<uint8_t>(TIFFGetB(word));
                picture.rgba[i * 4 + 3] = static_cast<uint8_t>(TIFFGetA(word));
            }
        }
    }
    if (source.errors > errorsBefore) {
        picture.warnings.push_back("the TIFF data is damaged or cut short (" + source.firstError +
                                   (source.errors - errorsBefore > 1
                                        ? "; " + std::to_string(source.errors - errorsBefore) + " errors in all"
                                        : "") +
                                   "): what is missing is filled in");
    }
    return true;
}

// ---- HEIC and AVIF -----------------------------------------------------

namespace {

// libheif reads a file through these, from a position of our own.
struct HeifSource {
    const Input* input;
    int64_t at = 0;
};

const heif_reader HeifReader = {
    1,
    [](void* data) { return static_cast<HeifSource*>(data)->at; },
    [](void* to, size_t size, void* data) {
        auto* source = static_cast<HeifSource*>(data);
        size_t got = ReadAt(*source->input, static_cast<uint64_t>(source->at), static_cast<uint8_t*>(to), size);
        source->at += static_cast<int64_t>(got);
        return got == size ? 0 : 1;
    },
    [](int64_t position, void* data) {
        static_cast<HeifSource*>(data)->at = position;
        return 0;
    },
    [](int64_t size, void* data) {
        return static_cast<uint64_t>(size) <= static_cast<HeifSource*>(data)->input->fileSize
                   ? heif_reader_grow_status_size_reached
                   : heif_reader_grow_status_size_beyond_eof;
    },
};

// libheif's decoder plugins, loaded once for the program.
void StartLibheif()
{
    static const bool started = [] {
        heif_init(nullptr);
        return true;
    }();
    (void)started;
}

// An RGB ICC profile of an nclx colour box's primaries, white point and
// transfer curve (made with Little CMS), for ToSrgb; none for sRGB's own
// primaries (BT.709), primaries left unspecified, or a transfer this does
// not model (PQ, HLG: pictures of high dynamic range, taken as they are).
std::vector<uint8_t> NclxProfile(const heif_color_profile_nclx& nclx)
{
    if (nclx.color_primaries == heif_color_primaries_ITU_R_BT_709_5 ||
        nclx.color_primaries == heif_color_primaries_unspecified) {
        return {};
    }
    // Parametric curves of type 4: Y = (aX + b)^g above d, cX below.  The
    // video transfers (BT.709, BT.601, BT.2020) are shown as sRGB's, as
    // browsers show them: only the primaries then change the colours.
    const cmsFloat64Number srgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    const cmsFloat64Number linear[5] = {1.0, 1.0, 0.0, 1.0, 0.0};
    const cmsFloat64Number* curve = nullptr;
    switch (nclx.transfer_characteristics) {
    case heif_transfer_characteristic_IEC_61966_2_1:
    case heif_transfer_characteristic_unspecified:
    case heif_transfer_characteristic_ITU_R_BT_709_5:
    case heif_transfer_characteristic_ITU_R_BT_601_6:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_10bit:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_12bit: curve = srgb; break;
    case heif_transfer_characteristic_linear: curve = linear; break;
    default: return {};
    }
    const cmsCIExyY white{nclx.color_primary_white_x, nclx.color_primary_white_y, 1.0};
    const cmsCIExyYTRIPLE primaries{{nclx.color_primary_red_x, nclx.color_primary_red_y, 1.0},
                                    {nclx.color_primary_green_x, nclx.color_primary_green_y, 1.0},
                                    {nclx.color_primary_blue_x, nclx.color_primary_blue_y, 1.0}};
    cmsToneCurve* tone = cmsBuildParametricToneCurve(nullptr, 4, curve);
    if (!tone) return {};
    cmsToneCurve* curves[3] = {tone, tone, tone};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(tone);
    std::vector<uint8_t> bytes;
    cmsUInt32Number size = 0;
    if (profile && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
    }
    if (profile) cmsCloseProfile(profile);
    return bytes;
}

using HeifContext = std::unique_ptr<heif_context, void (*)(heif_context*)>;
using HeifHandle = std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)>;
using HeifImage = std::unique_ptr<heif_image, void (*)(const heif_image*)>;
using HeifOptions = std::unique_ptr<heif_decoding_options, void (*)(heif_decoding_options*)>;

}  // namespace

bool DecodeHeif(const Input& input, Picture& picture, std::vector<uint8_t>& icc, std::string& why,
                const BeforeDecoding& before)
{
    StartLibheif();
    const std::string damaged = "damaged or unsupported " + picture.format + " file (";
    HeifContext context(heif_context_alloc(), heif_context_free);
    HeifSource source{&input, 0};
    heif_error error = input.file ? heif_context_read_from_reader(context.get(), &HeifReader, &source, nullptr)
                                  : heif_context_read_from_memory_without_copy(context.get(), input.bytes.data(),
                                                                               input.bytes.size(), nullptr);
    heif_image_handle* rawHandle = nullptr;
    if (error.code == heif_error_Ok) error = heif_context_get_primary_image_handle(context.get(), &rawHandle);
    HeifHandle handle(rawHandle, heif_image_handle_release);
    if (error.code != heif_error_Ok) {
        why = damaged + error.message + ")";
        return false;
    }
    // The size as shown (turned) and as coded: both within the limits.
    const int width = heif_image_handle_get_width(handle.get()), height = heif_image_handle_get_height(handle.get());
    const int codedWidth = heif_image_handle_get_ispe_width(handle.get());
    const int codedHeight = heif_image_handle_get_ispe_height(handle.get());
    for (auto [w, h] : {std::pair{width, height}, std::pair{codedWidth, codedHeight}}) {
        if (auto problem = SizeProblem(static_cast<uint64_t>(std::max(w, 0)), static_cast<uint64_t>(std::max(h, 0)))) {
            why = *problem;
            return false;
        }
    }
    // An ICC profile first; else the primaries and transfer of an nclx
    // colour box, made an ICC profile.
    const size_t iccSize = heif_image_handle_get_raw_color_profile_size(handle.get());
    if (iccSize > 0 && iccSize <= MaxIccBytes) {
        icc.resize(iccSize);
        if (heif_image_handle_get_raw_color_profile(handle.get(), icc.data()).code != heif_error_Ok) icc.clear();
    } else if (heif_color_profile_nclx* nclx = nullptr;
               heif_image_handle_get_nclx_color_profile(handle.get(), &nclx).code == heif_error_Ok && nclx) {
        icc = NclxProfile(*nclx);
        heif_nclx_color_profile_free(nclx);
    }
    if (before) {
        before(std::max(static_cast<uint64_t>(width) * static_cast<uint64_t>(height),
                        static_cast<uint64_t>(codedWidth) * static_cast<uint64_t>(codedHeight)));
    }
    // Turned and mirrored by libheif as the irot and imir boxes say (an
    // Exif Orientation tag in the file describes the same turn, and is not
    // applied again); 10- and 12-bit pictures brought to 8 bits.
    HeifOptions options(heif_decoding_options_alloc(), heif_decoding_options_free);
    options->ignore_transformations = 0;
    options->convert_hdr_to_8bit = 1;
    heif_image* rawImage = nullptr;
    error =
        heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options.get());
    HeifImage image(rawImage, heif_image_release);
    if (error.code != heif_error_Ok) {
        why = damaged + error.message + ")";
        return false;
    }
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int outWidth = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int outHeight = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!plane || outWidth <= 0 || outHeight <= 0 || stride < outWidth * 4) {
        why = damaged + "no pixels decoded)";
        return false;
    }
    picture.width = outWidth;
    picture.height = outHeight;
    const size_t row = static_cast<size_t>(outWidth) * 4;
    picture.rgba.resize(row * static_cast<size_t>(outHeight));
    for (int y = 0; y < outHeight; ++y) {
        std::memcpy(picture.rgba.data() + y * row, plane + static_cast<ptrdiff_t>(y) * stride, row);
    }
    heif_error warning{};
    if (heif_image_get_decoding_warnings(image.get(), 0, &warning, 1) > 0) {
        picture.warnings.push_back("libheif warns: " + std::string(warning.message ? warning.message : ""));
    }
    return true;
}

std::string OtherFormatOf(std::span<const uint8_t> head)
{
    auto at = [&](size_t offset, const char* text) {
        const size_t length = std::strlen(text);
        return head.size() >= offset + length && std::memcmp(head.data() + offset, text, length) == 0;
    };
    if (at(0, "RIFF") && at(8, "WEBP")) return "WEBP";
    // Classic TIFF (42) and BigTIFF (43), in either byte order.
    if (at(0, "II*") || at(0, "II+")) return "TIFF";
    if (at(0, "MM") && head.size() >= 4 && head[2] == 0 && (head[3] == '*' || head[3] == '+')) return "TIFF";
    if (at(4, "ftyp")) {
        // The major brand, then the compatible ones within the first bytes.
        if (at(8, "avif") || at(8, "avis")) return "AVIF";
        for (const char* brand : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"}) {
            if (at(8, brand)) {
                for (size_t offset = 16; offset + 4 <= head.size(); offset += 4) {
                    if (at(offset, "avif") && !at(8, "heic") && !at(8, "heix")) return "AVIF";
                }
                return "HEIC";
            }
        }
    }
    return "";
}

}  // namespace authoring::picture_detail

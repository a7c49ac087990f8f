/*
 * Compresses the whole 24-bit source into one JPEG stream in a single ReadRow. A Compressor
 * bundles libjpeg's compress struct, an error manager whose exit jumps back to Guarded, and a
 * destination manager whose callbacks grow output_ and record outputCount_. Open checks depth and
 * bounds and resets the state. ReadRow creates and starts a compressor, feeds rows until the
 * height is written, finishes, and destroys the compressor. Any failure goes through Fail, and
 * later reads answer no bytes.
 */
#include "output/raster/GJpegCompressionFilter.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <new>

#include <jerror.h>
#include <jpeglib.h>

struct GJpegCompressionFilter::Compressor {
    // The error manager first, so that the library's pointer to it leads back here.
    jpeg_error_mgr errors{};
    std::jmp_buf jump{};
    jpeg_compress_struct info{};
    jpeg_destination_mgr destination{};
    std::vector<BYTE>* output = nullptr;
    DWORD* outputCount = nullptr;
    // Set only after jpeg_create_compress returns, so the destructor never destroys a struct whose
    // creation jumped out.
    bool created = false;

    // Frees the library state whether compression finished or stopped midway; Fail and the end of
    // ReadRow rely on this through reset.
    ~Compressor() {
        if (created)
            jpeg_destroy_compress(&info);
    }
};

namespace {

using Compressor = GJpegCompressionFilter::Compressor;

Compressor& CompressorOf(j_common_ptr info) { return *reinterpret_cast<Compressor*>(info->err); }
Compressor& CompressorOf(j_compress_ptr info) {
    return CompressorOf(reinterpret_cast<j_common_ptr>(info));
}

// Replaces the default exit, so a library error unwinds to the latest Guarded mark, which then
// answers false.
[[noreturn]] void ErrorExit(j_common_ptr info) { std::longjmp(CompressorOf(info).jump, 1); }

// Points the library at the free part of the output, made larger first when it has none.
void OfferOutput(j_compress_ptr info, size_t used) {
    Compressor& c = CompressorOf(info);
    std::vector<BYTE>& output = *c.output;
    // The first offer on an empty output grows it to 4096 bytes; a full buffer doubles it, so 4096
    // bytes used gives 8192. A buffer kept from an earlier image is offered as it is.
    if (used >= output.size()) {
        try {
            output.resize(std::max<size_t>(4096, output.size() * 2));
        } catch (const std::bad_alloc&) {
            // A failed growth becomes a library error, which ends at Guarded's mark.
            ERREXIT(info, JERR_OUT_OF_MEMORY);
        }
    }
    c.destination.next_output_byte = output.data() + used;
    c.destination.free_in_buffer = output.size() - used;
}

void InitDestination(j_compress_ptr info) { OfferOutput(info, 0); }

boolean EmptyOutputBuffer(j_compress_ptr info) {
    OfferOutput(info, CompressorOf(info).output->size());
    return TRUE;
}

void TermDestination(j_compress_ptr info) {
    Compressor& c = CompressorOf(info);
    *c.outputCount = DWORD(c.output->size() - c.destination.free_in_buffer);
}

// Runs library calls that may end in an error; false when one did. Nothing with a destructor
// lives between the jump's mark and the calls.
template <typename Work>
bool Guarded(Compressor& c, Work&& work) {
    // setjmp answers 0 when marking and nonzero when ErrorExit jumps back. It is re-marked for
    // each call, so an error returns to the call in progress.
    if (setjmp(c.jump))
        return false;
    work();
    return true;
}

} // namespace

GJpegCompressionFilter::GJpegCompressionFilter(WORD alignment, DWORD option)
    : GScanlineFilter(alignment, option) {}

GJpegCompressionFilter::~GJpegCompressionFilter() = default;

BOOL GJpegCompressionFilter::Open() {
    if (!source_ || source_->BitsPerPixel() != 24)
        return 0;
    GShortRect bounds;
    source_->GetBounds(bounds);
    width_ = int32_t(bounds.right) - bounds.left;
    height_ = int32_t(bounds.bottom) - bounds.top;
    if (width_ <= 0 || height_ <= 0)
        return 0;
    if (!Allocate(rowBuffer_, std::max<size_t>(source_->RowBufferSize(), size_t(width_) * 3)))
        return 0;
    done_ = 0;
    outputRow_ = 0;
    outputCount_ = 0;
    complete_ = false;
    ready_ = 1;
    return 1;
}

DWORD GJpegCompressionFilter::Fail(WORD* rowIndex, DWORD* byteCount, BYTE* repeat,
                                   BYTE* rowsCovered) {
    // Destroys the compressor at once. Because done_ is set while complete_ stays false, later
    // reads answer kRowRefused.
    compressor_.reset();
    done_ = 1;
    outputCount_ = 0;
    *rowIndex = outputRow_;
    *repeat = 1;
    *rowsCovered = 1;
    *byteCount = 0;
    return kRowRefused;
}

DWORD GJpegCompressionFilter::ReadRow(BYTE*, WORD* rowIndex, DWORD* byteCount, BYTE* repeat,
                                      BYTE* rowsCovered) {
    *rowsCovered = 0;
    *rowIndex = outputRow_;
    *repeat = 1;
    if (done_) {
        *byteCount = 0;
        // After a whole stream, later reads answer kRowRead with no bytes; after a failure,
        // kRowRefused.
        return complete_ ? kRowRead : kRowRefused;
    }
    try {
        compressor_ = std::make_unique<Compressor>();
    } catch (const std::bad_alloc&) {
        return Fail(rowIndex, byteCount, repeat, rowsCovered);
    }
    Compressor& c = *compressor_;
    c.output = &output_;
    c.outputCount = &outputCount_;
    // The error manager must be in place before creation, which can itself report errors.
    c.info.err = jpeg_std_error(&c.errors);
    c.errors.error_exit = ErrorExit;
    const bool started = Guarded(c, [&] {
        jpeg_create_compress(&c.info);
        c.created = true;
        c.info.image_width = JDIMENSION(width_);
        c.info.image_height = JDIMENSION(height_);
        c.info.input_components = 3;
        c.info.in_color_space = JCS_RGB;
        // jpeg_set_defaults reads in_color_space, so the colour space is set first.
        jpeg_set_defaults(&c.info);
        c.info.data_precision = 8;
        jpeg_default_colorspace(&c.info);
        jpeg_set_quality(&c.info, kQuality, TRUE);
        c.destination.init_destination = InitDestination;
        c.destination.empty_output_buffer = EmptyOutputBuffer;
        c.destination.term_destination = TermDestination;
        // The destination must be set before jpeg_start_compress, which calls init_destination.
        c.info.dest = &c.destination;
        jpeg_start_compress(&c.info, TRUE);
    });
    if (!started)
        return Fail(rowIndex, byteCount, repeat, rowsCovered);

    bool first = true;
    const JDIMENSION height = JDIMENSION(height_);
    while (c.info.next_scanline < height) {
        WORD sourceIndex = 0;
        DWORD delivered = 0;
        BYTE sourceRepeat = 1;
        BYTE sourceCovered = 1;
        source_->ReadRow(rowBuffer_.data(), &sourceIndex, &delivered, &sourceRepeat,
                         &sourceCovered);
        // A source that stops before the last row ends the image.
        if (delivered == 0)
            return Fail(rowIndex, byteCount, repeat, rowsCovered);
        if (first) {
            outputRow_ = sourceIndex;
            first = false;
        }
        JSAMPROW row = rowBuffer_.data();
        // A repeat of 0 counts as 1. Rows beyond the height are dropped: with 9 of 10 written and
        // repeat 3, only one is written.
        const unsigned times = std::max<unsigned>(sourceRepeat, 1);
        for (unsigned t = 0; t < times && c.info.next_scanline < height; ++t) {
            if (!Guarded(c, [&] { jpeg_write_scanlines(&c.info, &row, 1); }))
                return Fail(rowIndex, byteCount, repeat, rowsCovered);
        }
    }
    if (!Guarded(c, [&] { jpeg_finish_compress(&c.info); }))
        return Fail(rowIndex, byteCount, repeat, rowsCovered);
    compressor_.reset();
    done_ = 1;
    complete_ = true;
    // A first index of 20 and height 300 gives 320; rowsCovered is capped at 255.
    outputRow_ = WORD(outputRow_ + height_);
    *rowIndex = outputRow_;
    *rowsCovered = BYTE(std::min(height_, 255));
    *byteCount = outputCount_;
    return kRowRead;
}

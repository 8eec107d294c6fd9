// PDF pages are rasterised in-process with poppler: it renders straight into memory at the
// output resolution, and it leaves the program's own Ghostscript instance alone
// (Ghostscript allows one instance per process).
#include "pdf_document.h"

#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <cmath>
#include <cstring>
#include <mutex>

namespace tamix {
namespace {

// poppler keeps process-wide state (fonts, caches, its error sink); one caller at a time.
std::mutex& PopplerLock() {
    static std::mutex lock;
    return lock;
}

void DropMessage(const std::string&, void*) {}

}  // namespace

struct PdfDocument::Impl {
    std::unique_ptr<poppler::document> doc;
    int pages = 0;
};

PdfDocument::~PdfDocument() {
    std::lock_guard<std::mutex> guard(PopplerLock());
    impl_.reset();
}

std::unique_ptr<PdfDocument> PdfDocument::Open(const std::string& path, int* rc) {
    std::lock_guard<std::mutex> guard(PopplerLock());
    poppler::set_debug_error_function(DropMessage, nullptr);
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
    if (!doc || doc->is_locked()) {
        *rc = TAMIX_E_DOCUMENT;
        return nullptr;
    }
    std::unique_ptr<PdfDocument> result(new PdfDocument);
    result->impl_ = std::make_unique<Impl>();
    result->impl_->pages = doc->pages();
    result->impl_->doc = std::move(doc);
    *rc = TAMIX_OK;
    return result;
}

int PdfDocument::Pages() const { return impl_->pages; }

int PdfDocument::Render(int page, int xdpi, int ydpi, bool antialias, Image& out) {
    if (page < 1 || page > impl_->pages) return TAMIX_E_PAGE;
    std::lock_guard<std::mutex> guard(PopplerLock());
    std::unique_ptr<poppler::page> p(impl_->doc->create_page(page - 1));
    if (!p) return TAMIX_E_DOCUMENT;
    // Check the size before poppler allocates it.
    const poppler::rectf box = p->page_rect(poppler::media_box);
    const bool turned = p->orientation() == poppler::page::landscape || p->orientation() == poppler::page::seascape;
    const double wIn = (turned ? box.height() : box.width()) / 72.0;
    const double hIn = (turned ? box.width() : box.height()) / 72.0;
    const double w = std::ceil(wIn * xdpi), h = std::ceil(hIn * ydpi);
    if (!(w >= 1 && h >= 1)) return TAMIX_E_DOCUMENT;
    if (w > TAMIX_MAX_SIDE || h > TAMIX_MAX_SIDE || w * h > static_cast<double>(TAMIX_MAX_PIXELS))
        return TAMIX_E_TOO_LARGE;

    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_rgb24);
    renderer.set_paper_color(0xFFFFFFFF);
    if (antialias)
        renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing |
                                  poppler::page_renderer::text_hinting);
    poppler::image img = renderer.render_page(p.get(), xdpi, ydpi);
    if (!img.is_valid() || img.width() <= 0 || img.height() <= 0 || img.format() != poppler::image::format_rgb24)
        return TAMIX_E_DOCUMENT;
    // poppler renders onto a 1 x 1 bitmap when the page's bitmap cannot be allocated: that
    // is no image of the page.
    if (img.width() == 1 && img.height() == 1 && w * h > 4) return TAMIX_E_NO_MEMORY;
    try {
        out.width = img.width();
        out.height = img.height();
        out.xdpi = xdpi;
        out.ydpi = ydpi;
        out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
        const char* data = img.const_data();
        for (int y = 0; y < out.height; ++y)
            std::memcpy(out.Row(y), data + static_cast<size_t>(y) * img.bytes_per_row(), static_cast<size_t>(out.width) * 3);
    } catch (const std::bad_alloc&) {
        return TAMIX_E_NO_MEMORY;
    }
    return TAMIX_OK;
}

}  // namespace tamix

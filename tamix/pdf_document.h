// A PDF opened for rendering its pages into images.
#pragma once
#include <memory>
#include <string>

#include "internal.h"

namespace tamix {

class PdfDocument {
public:
    ~PdfDocument();
    // Opens the file; nullptr with a TAMIX_ error in *rc when it cannot be read.
    static std::unique_ptr<PdfDocument> Open(const std::string& path, int* rc);
    int Pages() const;
    // Renders page (from 1) at the given resolution onto white.
    int Render(int page, int xdpi, int ydpi, bool antialias, Image& out);

private:
    PdfDocument() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tamix

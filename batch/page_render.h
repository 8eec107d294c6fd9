#pragma once
// Ghostscript's step of one batch source: the source rendered at 150 dots per inch into
// one 24-bit BMP file per page, in a page folder of the source's own below the private
// temporary folder, held while the source is converted. The page files have short names
// of their own, relative to the folder Ghostscript works in: neither the source's name
// nor the bytes of the temporary folder's path reach Ghostscript's output names.
#include <atomic>
#include <memory>
#include <string>

#include "batch/gs_runner.h"
#include "platform/held_folder.h"

struct RenderedPages {
    // The page files' folder; removed with everything in it when this is reset. Empty
    // when nothing ran.
    std::unique_ptr<HeldFolder> folder;
    // Page file names: pageBase + the page number (four digits or more) + ".bmp".
    std::string pageBase;
    // NoInstance with the reason in lastError when the temporary folder or the runner
    // could not be used: no fault of the source's.
    GsRunResult run;
};

RenderedPages RenderSourcePages(const std::string& source, const std::atomic<int>* stopRequested);

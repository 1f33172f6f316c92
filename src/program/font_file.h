// --font=FILE: a console font file, plain or gzipped, read into the table of
// glyphs the show draws with. Kept out of the core library so that only the
// desktop program links zlib.
#pragma once

#include <string>

#include "program/psf_font.h"

namespace tw {

// The font from the file, over our own; `error` names the file and the fault.
PsfFont load_font_file(const std::string& path);

}  // namespace tw

// The terminal's key decoder on any bytes, fed in reads of a length the
// first byte picks and flushed at the end: every key is a key text (one
// byte, or NUL and a scan code), and nothing stays held.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "frontends/terminal/terminal_keys.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = tw::fuzz::text_of(data, size);
    tw::TerminalKeyDecoder decoder;
    std::vector<tw::KeyText> keys;
    // The first byte sets how long each read is, so that sequences are cut
    // at every point.
    const std::size_t read_size = size > 0 ? 1 + data[0] % 16 : 1;
    for (std::size_t at = 1; at < bytes.size(); at += read_size) {
        decoder.feed(bytes.substr(at, read_size), keys);
    }
    decoder.flush(keys);
    if (decoder.pending()) {
        __builtin_trap();  // a flush leaves nothing held
    }
    for (const tw::KeyText& key : keys) {
        if (key.empty() || key.size() > 2 || (key.size() == 2 && key[0] != '\0')) {
            __builtin_trap();
        }
    }
    return 0;
}

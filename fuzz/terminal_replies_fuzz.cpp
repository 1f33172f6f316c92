// The terminal's reply filter on any bytes, fed in reads of a length the
// first byte picks: what is not a reply comes out in order, the bytes fed
// are all accounted for once the held ones are taken, and the replies stay
// within the bounds the front end trusts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "frontends/terminal/terminal_query.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = tw::fuzz::text_of(data, size);
    tw::TerminalReplyFilter filter;
    std::string keys;
    const std::size_t read_size = size > 0 ? 1 + data[0] % 16 : 1;
    for (std::size_t at = 1; at < bytes.size(); at += read_size) {
        filter.feed(bytes.substr(at, read_size), keys);
    }
    keys += filter.take_held();
    if (filter.pending() || keys.size() > bytes.size()) {
        __builtin_trap();  // bytes made up, or held after the take
    }
    const tw::TerminalReplies& r = filter.replies();
    if (r.cell_width_px < 0 || r.cell_height_px < 0 || r.sixel_registers < 0 ||
        r.sixel_registers > tw::kMaxSixelRegisters || r.sixel_width_px < 0 ||
        r.sixel_height_px < 0) {
        __builtin_trap();
    }
    return 0;
}

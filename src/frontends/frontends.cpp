/*
 * Turns the --video choice into an open front end. A name leads to exactly one row, and failure
 * there throws; auto walks the table, collects a reason for each row that does not open, and ends
 * at the fallback with those reasons in the note.
 */
#include "frontends/frontends.h"

#include <vector>

namespace tw {
namespace {

std::unique_ptr<FrontEnd> open_row(const FrontEndRow& row, const FrontEndOptions& options,
                                   HostFrontEnds& host, std::string& error) {
    return row.module == FrontEndModule::host ? host.open(row, options, error)
                                              : row.open(options, error);
}

}  // namespace

std::unique_ptr<FrontEnd> make_front_end(const FrontEndOptions& options, HostFrontEnds& host,
                                         std::string& note) {
    if (options.video != "auto") {
        const FrontEndRow* row = find_front_end(options.video);
        if (row == nullptr) {
            throw FrontEndError("--video=" + options.video + ": no such front end");
        }
        std::string error;
        if (auto fe = open_row(*row, options, host, error)) {
            return fe;
        }
        throw FrontEndError("--video=" + options.video + ": " + error);
    }
    // Why each front end that auto would take did not open, for the note.
    std::vector<std::string> reasons;
    for (const FrontEndRow& row : front_end_rows()) {
        // Rows without a probe are not candidates for auto; otherwise text would open before the
        // fallback was reached.
        if (row.unavailable == nullptr) {
            continue;
        }
        if (const char* why = row.unavailable()) {
            reasons.emplace_back(why);
            continue;
        }
        std::string error;
        if (auto fe = open_row(row, options, host, error)) {
            return fe;
        }
        // A row that passed its probe but failed to open gives its lacking text with the error in
        // brackets.
        reasons.push_back(std::string(row.lacking) + " (" + error + ")");
    }
    const FrontEndRow& fallback = fallback_front_end();
    note = "thornwhistle: ";
    // Two reasons read "thornwhistle: no window (no display) and not a terminal; running
    // headless"; commas appear from three on.
    for (std::size_t i = 0; i < reasons.size(); ++i) {
        note += (i == 0 ? "" : i + 1 == reasons.size() ? " and " : ", ") + reasons[i];
    }
    note += "; running headless";
    std::string error;
    auto fe = open_row(fallback, options, host, error);
    if (!fe) {
        throw FrontEndError("--video=" + std::string(fallback.name) + ": " + error);
    }
    return fe;
}

}  // namespace tw

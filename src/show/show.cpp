/*
 * Runs the four acts in order on one shared state, and turns the ProgramEnd thrown to stop them
 * into a return value.
 */
#include "show/show.h"

#include "show/countdown.h"
#include "show/credits.h"
#include "show/finale.h"
#include "show/title.h"

namespace tw {

void run_show(Machine& m, ShowState& state) {
    run_title(m, state);
    run_countdown(m, state);
    run_credits(m, state);
    run_finale(m, state);
}

ProgramEnd run_program(Machine& m, ShowState& state) {
    return run_as_program(m, [&] { run_show(m, state); });
}

ProgramEnd run_as_program(Machine& m, const std::function<void()>& acts) {
    try {
        try {
            m.wait_for_start();
            acts();
        } catch (const RunTimeError& error) {
            // Still inside the outer try, so a ProgramEnd thrown while reporting is caught too.
            m.report_error(error);
        }
    } catch (ProgramEnd& end) {
        return end;
    }
    return {};
}

}  // namespace tw

#include <iostream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/help_text.h"
#include "storage/interrupt_cleanup.h"
#include "utils/process_hardening.h"

int main(int argc, char** argv) {
    using namespace ferrolume::cli;
    // First, before any key can exist in memory.
    ferrolume::harden_process();
    // An interrupted export must not leave plaintext under a temporary name.
    ferrolume::remove_registered_files_on_interrupt();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    try {
        return run_command(parse_command_line(arguments));
    } catch (...) {
        const int status = report_error(std::current_exception());
        if (status == STATUS_USAGE)
            std::cerr << usage_hint() << '\n';
        return status;
    }
}

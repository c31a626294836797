/*
 * Turns the argument list into a CommandLine by looking the first word up in a static table, then
 * sorting the rest into options and operands in one pass. The table drives both checks: a
 * disallowed option is refused as soon as it is met, while operands are counted once the pass
 * ends. Help and version requests branch off before the lookup.
 */
#include "cli/command_line.h"

#include <cstddef>
#include <limits>

#include "cli/usage_error.h"

namespace ferrolume::cli {
namespace {

// No count can exceed this, so the upper check in check_operand_count cannot fail for such a
// command.
constexpr std::size_t UNLIMITED = std::numeric_limits<std::size_t>::max();

struct CommandShape {
    const char* name;
    std::size_t min_operands;
    std::size_t max_operands;
    std::set<std::string> allowed_options;
};

const std::vector<CommandShape>& command_shapes() {
    static const std::vector<CommandShape> shapes = {
        {"create", 2, 2, {}},
        {"info", 1, 1, {}},
        {"ls", 1, 1, {"--json"}},
        {"add", 2, UNLIMITED, {"--shred"}},
        {"extract", 2, 3, {"--keep-both", "--all"}},
        {"rename", 3, 3, {}},
        {"cat", 2, 2, {}},
        {"rm", 2, UNLIMITED, {}},
        {"passwd", 1, 1, {}},
        {"verify", 1, 1, {}},
        {"recover", 1, 1, {"--discard-damaged", "--forget-missing", "--yes"}},
    };
    return shapes;
}

// The result points into the static table, so it outlives the call; null means an unknown name.
const CommandShape* find_shape(const std::string& name) {
    for (const auto& shape : command_shapes()) {
        if (name == shape.name)
            return &shape;
    }
    return nullptr;
}

// A lone "-" is an operand. "--" matches too, so the caller must test for it first.
bool looks_like_option(const std::string& argument) {
    return argument.size() > 1 && argument[0] == '-';
}

// Needs at least one argument, since the error message reads arguments[0] too.
CommandLine parse_standalone(const std::vector<std::string>& arguments) {
    if (arguments.size() != 1) {
        throw UsageError("La opción " + arguments[0] + " no admite más argumentos.");
    }
    return CommandLine{arguments[0] == "-h" ? "--help" : arguments[0], {}, {}};
}

void check_operand_count(const CommandShape& shape, std::size_t count) {
    if (count < shape.min_operands) {
        throw UsageError(std::string("Faltan argumentos para la orden ") + shape.name + ".");
    }
    if (count > shape.max_operands) {
        throw UsageError(std::string("Sobran argumentos para la orden ") + shape.name + ".");
    }
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& arguments) {
    if (arguments.empty())
        throw UsageError("Falta la orden.");
    const std::string& first = arguments[0];
    if (first == "--help" || first == "-h" || first == "--version") {
        return parse_standalone(arguments);
    }
    const CommandShape* shape = find_shape(first);
    if (shape == nullptr)
        throw UsageError("Orden desconocida: " + first);

    CommandLine line{first, {}, {}};
    bool options_ended = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Only the first "--" is dropped: "rm v -- -a --" yields the operands "v", "-a" and "--".
        if (!options_ended && argument == "--") {
            options_ended = true;
        } else if (!options_ended && looks_like_option(argument)) {
            if (shape->allowed_options.count(argument) == 0) {
                std::string message = "Opción desconocida para la orden ";
                message.append(first).append(": ").append(argument);
                throw UsageError(message);
            }
            // A repeated option collapses into one set entry.
            line.options.insert(argument);
        } else {
            line.operands.push_back(argument);
        }
    }
    check_operand_count(*shape, line.operands.size());
    return line;
}

}  // namespace ferrolume::cli

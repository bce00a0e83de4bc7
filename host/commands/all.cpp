// The table of udf's commands: adding one is adding its file and a row.
#include "host/commands/all.hpp"

namespace udf::host {

extern const Command kStructCommand;
extern const Command kDumpCommand;
extern const Command kDatesCommand;
extern const Command kMemoCommand;
extern const Command kCallCommand;
extern const Command kShellCommand;
extern const Command kDemoCommand;
extern const Command kExportDeceasedCommand;
extern const Command kExportCommand;
extern const Command kCopyCommand;
extern const Command kImportCommand;

namespace {

constexpr const Command* kCommands[] = {
    &kDemoCommand, &kStructCommand, &kDumpCommand,           &kDatesCommand,
    &kMemoCommand, &kExportCommand, &kCopyCommand,           &kImportCommand,
    &kCallCommand, &kShellCommand,  &kExportDeceasedCommand,
};

}  // namespace

std::span<const Command* const> all_commands() { return kCommands; }

}  // namespace udf::host

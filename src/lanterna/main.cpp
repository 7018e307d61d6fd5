// lanterna: writes, inspects and plays Lanterna show files.
#include <CLI/CLI.hpp>

#include "commands.h"
#include "lanterna/version.h"

int main(int argc, char** argv)
{
    CLI::App app{"Lanterna: self-running slide shows for MS-DOS PCs with VGA"};
    app.set_version_flag("--version", LanternaVersion());
    app.require_subcommand(1);
    RegisterInfoCommand(app);
    RegisterDemoCommand(app);
    RegisterPlayCommand(app);
    RegisterTimelineCommand(app);
    RegisterBuildCommand(app);
    RegisterExportCommand(app);
    RegisterCheckCommand(app);
    RegisterTemplateCommand(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error);
    }
    return 0;
}

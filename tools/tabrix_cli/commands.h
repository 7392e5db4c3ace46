// Subcommands of tabrix-cli. Each takes the arguments after its name and
// gives the process exit status.
#pragma once

namespace tabrix::cli {

int RunEngineCommand(int argc, char** argv);    // tabrix-cli engine
int RunGenerateCommand(int argc, char** argv);  // tabrix-cli generate TABLE [--namechain on|off]
int RunExportCommand(int argc, char** argv);    // tabrix-cli export TABLE OUT

}  // namespace tabrix::cli

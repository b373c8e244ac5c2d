#include <iostream>

#include "cli/cli.h"
#include "platform/program_start.h"

int main(int argc, char** argv) {
    pellucor::platform::load_dlls_from_system32_only();
    return pellucor::cli::run_cli(pellucor::platform::program_arguments(argc, argv), std::cout,
                                  std::cerr);
}

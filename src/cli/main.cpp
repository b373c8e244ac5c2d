#include <iostream>

#include "cli/cli.h"
#include "platform/program_start.h"

int main(int argc, char** argv) {
    pellucor::platform::restrict_dll_search(pellucor::platform::DllSearch::system32);
    return pellucor::cli::run_cli(pellucor::platform::program_arguments(argc, argv), std::cout,
                                  std::cerr);
}

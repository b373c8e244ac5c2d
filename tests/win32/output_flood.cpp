// Test child: writes N bytes ("o" repeated) to stdout and N bytes ("e" repeated) to stderr,
// alternating in small pieces, so a parent that drains only one pipe at a time deadlocks.
#include <windows.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const long total = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
    const std::string out(1000, 'o');
    const std::string err(1000, 'e');
    const HANDLE streams[] = {GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_ERROR_HANDLE)};
    for (long done = 0; done < total;) {
        const DWORD piece = static_cast<DWORD>(total - done < 1000 ? total - done : 1000);
        DWORD written = 0;
        if (!WriteFile(streams[0], out.data(), piece, &written, nullptr))
            return 1;
        if (!WriteFile(streams[1], err.data(), piece, &written, nullptr))
            return 1;
        done += piece;
    }
    return 0;
}

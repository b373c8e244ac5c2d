// Test child: prints each argument it received (after its own name) on a line of its own, in
// UTF-8, exactly as the standard command-line parser split them.
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <string>

int main() {
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (args == nullptr)
        return 1;
    std::string text;
    for (int i = 1; i < count; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, args[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(static_cast<std::size_t>(size), '\0');
        WideCharToMultiByte(CP_UTF8, 0, args[i], -1, arg.data(), size, nullptr, nullptr);
        arg.pop_back();  // the terminator
        text += arg + "\n";
    }
    LocalFree(args);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()),
              &written, nullptr);
    return 0;
}

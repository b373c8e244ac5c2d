// Hidden console children with stdout and stderr captured through two pipes, each drained by
// its own thread so a child that fills one pipe while we wait on the other cannot stall.
#include <windows.h>

#include <algorithm>
#include <thread>

#include "platform/win32/facilities.h"
#include "platform/win32/process_start.h"

namespace pellucor::platform::win32 {

namespace {

struct Pipe {
    UniqueHandle read;
    UniqueHandle write;  // inherited by the child
};

Result<Pipe> make_pipe() {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Pipe pipe;
    if (!CreatePipe(pipe.read.out(), pipe.write.out(), &inheritable, 0))
        return last_error();
    if (!SetHandleInformation(pipe.read.get(), HANDLE_FLAG_INHERIT, 0))
        return last_error();
    return pipe;
}

// The caller's standard input, passed on as it is (not redirected); nothing when it has none.
UniqueHandle inheritable_stdin() {
    UniqueHandle copy;
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE)
        return copy;
    if (!DuplicateHandle(GetCurrentProcess(), input, GetCurrentProcess(), copy.out(), 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
        copy.reset();
    }
    return copy;
}

// Startup information that hands the child exactly its three standard handles and no other
// inheritable handle of ours (a pipe of a concurrent run would otherwise stay open in it).
class StdHandles {
public:
    StdHandles(HANDLE input, HANDLE output, HANDLE error) {
        handles_ = {output, error};
        if (input != nullptr)
            handles_.push_back(input);
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (InitializeProcThreadAttributeList(list, 1, 0, &size)) {
            initialized_ = true;
            startup_.lpAttributeList = list;
            UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                      handles_.size() * sizeof(HANDLE), nullptr, nullptr);
        }
        startup_.StartupInfo.cb = sizeof startup_;
        startup_.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup_.StartupInfo.hStdInput = input;
        startup_.StartupInfo.hStdOutput = output;
        startup_.StartupInfo.hStdError = error;
    }
    ~StdHandles() {
        if (initialized_)
            DeleteProcThreadAttributeList(startup_.lpAttributeList);
    }
    StdHandles(const StdHandles&) = delete;
    StdHandles& operator=(const StdHandles&) = delete;

    STARTUPINFOEXW* startup() { return &startup_; }

private:
    std::vector<HANDLE> handles_;
    std::vector<char> storage_;
    bool initialized_ = false;
    STARTUPINFOEXW startup_{};
};

void drain(HANDLE pipe, std::string& sink) {
    char buffer[4096];
    DWORD count = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &count, nullptr) && count > 0) {
        sink.append(buffer, count);
    }
}

DWORD wait_millis(const RunOptions& options) {
    if (!options.timeout)
        return INFINITE;
    const auto millis = std::max<std::chrono::milliseconds::rep>(options.timeout->count(), 0);
    return static_cast<DWORD>(std::min<std::chrono::milliseconds::rep>(millis, INFINITE - 1));
}

// A timed child runs in a job of its own so that expiry ends it together with everything it
// started (cmd.exe's children would otherwise keep our pipes open). Untimed children are not
// put in a job: what they leave running (Explorer, for one) must outlive them.
UniqueHandle job_for(const RunOptions& options) {
    return UniqueHandle(options.timeout ? CreateJobObjectW(nullptr, nullptr) : nullptr);
}

// `job` is null when the child could not be put in one; then only the child itself is ended.
void end_tree(HANDLE job, HANDLE process) {
    if (job == nullptr || !TerminateJobObject(job, ERROR_TIMEOUT)) {
        TerminateProcess(process, ERROR_TIMEOUT);
    }
    WaitForSingleObject(process, INFINITE);
}

class Win32Commands final : public Commands {
public:
    Result<CommandOutput> run(const std::vector<std::string>& argv,
                              const RunOptions& options) override {
        Result<Pipe> out = make_pipe();
        if (!out)
            return out.error();
        Result<Pipe> err = make_pipe();
        if (!err)
            return err.error();
        const UniqueHandle input = inheritable_stdin();
        StdHandles handles(input.get(), out->write.get(), err->write.get());
        const UniqueHandle job = job_for(options);

        StartRequest request;
        request.flags = CREATE_NO_WINDOW | (job.get() != nullptr ? CREATE_SUSPENDED : 0);
        request.startup = handles.startup();
        request.working_folder = to_wide(options.working_folder);
        Result<Child> child = start_process(argv, request);
        if (!child)
            return child.error();
        // Only the child holds the write ends now, so the readers see the end of its output.
        out->write.reset();
        err->write.reset();
        const bool in_job =
            job.get() != nullptr && AssignProcessToJobObject(job.get(), child->process.get());
        if (job.get() != nullptr)
            ResumeThread(child->thread.get());

        CommandOutput output;
        std::jthread out_reader([&] { drain(out->read.get(), output.out); });
        std::jthread err_reader([&] { drain(err->read.get(), output.err); });
        const bool expired =
            WaitForSingleObject(child->process.get(), wait_millis(options)) == WAIT_TIMEOUT;
        if (expired)
            end_tree(in_job ? job.get() : nullptr, child->process.get());
        out_reader.join();
        err_reader.join();
        if (expired)
            return sys_error(ERROR_TIMEOUT);

        DWORD exit_code = 0;
        GetExitCodeProcess(child->process.get(), &exit_code);
        output.exit_code = static_cast<int>(exit_code);
        return output;
    }

    Status spawn(const std::vector<std::string>& argv) override {
        StartRequest request;
        request.flags = CREATE_NO_WINDOW;
        Result<Child> child = start_process(argv, request);
        if (!child)
            return child.error();
        return ok_status();
    }
};

}  // namespace

std::unique_ptr<Commands> make_commands() {
    return std::make_unique<Win32Commands>();
}

}  // namespace pellucor::platform::win32

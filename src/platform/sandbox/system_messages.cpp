/*
 * Turns a Windows error number into the sentence the simulated system shows for it, in Chinese or
 * English. The texts sit in one fixed table that is searched by number, and a number without a row
 * gets a generic sentence that names it, so each code yields some text. The error builder pairs
 * the number with that text, which keeps code and wording in step. There is no state besides the
 * constant table.
 */
#include "platform/sandbox/system_messages.h"

#include <array>

namespace pellucor::sandbox {

namespace {

struct MessageRow {
    int code;
    const char* chinese;
    const char* english;
};

// The row count is part of the type. A row added without raising it does not compile, and a count
// set too high leaves zeroed rows at the end, with null texts and code 0.
constexpr std::array<MessageRow, 24> kMessages{{
    {0, "操作成功完成。", "The operation completed successfully."},
    {2, "系统找不到指定的文件。", "The system cannot find the file specified."},
    {3, "系统找不到指定的路径。", "The system cannot find the path specified."},
    {5, "拒绝访问。", "Access is denied."},
    {6, "句柄无效。", "The handle is invalid."},
    {21, "设备未就绪。", "The device is not ready."},
    {29, "系统无法写入指定的设备。", "The system cannot write to the specified device."},
    {32, "另一个程序正在使用此文件，进程无法访问。",
     "The process cannot access the file because it is being used by another process."},
    {50, "不支持该请求。", "The request is not supported."},
    {80, "文件存在。", "The file exists."},
    {87, "参数错误。", "The parameter is incorrect."},
    {112, "磁盘空间不足。", "There is not enough space on the disk."},
    {145, "目录不是空的。", "The directory is not empty."},
    {183, "当文件已存在时，无法创建该文件。",
     "Cannot create a file when that file already exists."},
    {259, "没有可用的数据了。", "No more data is available."},
    {1009, "配置注册表数据库损坏。", "The configuration registry database is corrupt."},
    {1018, "试图在标记为删除的注册表项上进行非法操作。",
     "Illegal operation attempted on a registry key that has been marked for deletion."},
    {1056, "服务的实例已在运行中。", "An instance of the service is already running."},
    {1058, "无法启动服务，原因可能是已被禁用或与其相关联的设备没有启动。",
     "The service cannot be started, either because it is disabled or because it has no enabled "
     "devices associated with it."},
    {1060, "指定的服务未安装。", "The specified service does not exist as an installed service."},
    {1062, "服务尚未启动。", "The service has not been started."},
    {1314, "客户端没有所需的特权。", "A required privilege is not held by the client."},
    {1460, "这个操作返回因为超时期限已过。",
     "This operation returned because the timeout period expired."},
    {1639, "命令行参数无效。", "Invalid command line argument."},
}};

}  // namespace

// The first row with the code wins, so a code entered twice would show only its earlier text. Code
// 9999 has no row and comes out as "Unknown error 9999." in English.
std::string system_message(int code, bool chinese) {
    for (const MessageRow& row : kMessages) {
        if (row.code == code)
            return chinese ? row.chinese : row.english;
    }
    return (chinese ? "未知错误 " : "Unknown error ") + std::to_string(code) +
           (chinese ? "。" : ".");
}

platform::SysError sys_error(int code, bool chinese) {
    return {code, system_message(code, chinese)};
}

}  // namespace pellucor::sandbox

// The crash windows and the report upload.
#include "framework/diagnostics/CrashReportWindows.h"

#include "framework/diagnostics/CrashReporter.h"
#include "framework/diagnostics/HTTPTransfer.h"
#include "framework/platform/DebugOutput.h"
#include "framework/platform/Platform.h"
#include "framework/platform/TextEncoding.h"
#include "framework/platform/Threads.h"

namespace {

const char* const kHeadline = "An unexpected error has occured!";
const char* const kDetailsPrompt = "Please help out by providing as much information as you can about this crash.";
const char* const kConnectFailed = "Failed to connect to server.";

int ShowBox(const std::string& text, const std::string& caption, uint32_t type)
{
    const std::u16string wideText = platform::Utf8ToUtf16(text);
    const std::u16string wideCaption = platform::Utf8ToUtf16(caption);
    if (!platform::IsPlatformStarted()) {
        platform::WriteMessageBoxToStandardError(wideText, wideCaption);
        return platform::DefaultMessageBoxAnswer(type);
    }
    return platform::GetDialogs().MessageBox(platform::kNoWindow, wideText, wideCaption, type);
}

void AppendPart(std::string& body, const std::string& header, const std::string& value)
{
    body += "--";
    body += kCrashFormBoundary;
    body += header;
    body += "\r\n";
    body += value;
    body += "\r\n";
}

std::string FieldHeader(const std::string& name)
{
    return "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n";
}

// The window shows each line up to this many characters: a message box grows with
// its longest line, and a demangled template name can push it off the screen. The
// whole report is in "crash.txt" and on the clipboard.
constexpr size_t kWindowLineLength = 110;

std::string ClipLines(const std::string& text)
{
    std::string clipped;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(start, end - start);
        if (line.size() > kWindowLineLength + 2) {
            const bool lineEnd = line.back() == '\n';
            line = line.substr(0, kWindowLineLength) + "..." + (lineEnd ? "\r\n" : "");
        }
        clipped += line;
        start = end;
    }
    return clipped;
}

} // namespace

const char* const kCrashFormBoundary = "---------------------------7d3e1f30eec";

CrashReportState& GetCrashReportState()
{
    static CrashReportState state;
    return state;
}

std::string BuildCrashFormBody(const CrashFormFields& fields)
{
    std::string body;
    for (const auto& [name, value] : fields.extraFields)
        AppendPart(body, FieldHeader(name), value);
    AppendPart(body, FieldHeader("prod"), fields.productName);
    AppendPart(body, FieldHeader("version"), fields.productVersion);
    AppendPart(body, FieldHeader("usertext"), fields.userText);
    AppendPart(body, FieldHeader("errortitle"), fields.errorTitle);
    AppendPart(body, FieldHeader("errortext"), fields.errorText);
    if (fields.attachDemo) {
        body += "--";
        body += kCrashFormBoundary;
        body += "\r\nContent-Disposition: form-data; name=\"demofile\"; filename=\"zuduvo.dmo\"\r\n";
        body += "Content-Type: application/octet-stream\r\n";
        body += "\r\n";
        body += fields.demoBytes;
        body += "\r\n";
    }
    body += "--";
    body += kCrashFormBoundary;
    body += "--\r\n";
    return body;
}

std::string BuildCrashReportRequest(const CrashFormFields& fields, const std::string& server)
{
    const std::string body = BuildCrashFormBody(fields);
    std::string request = "POST /vevuvu_error.php HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=";
    request += kCrashFormBoundary;
    request += "\r\nUser-Agent: Mozilla/4.0 (compatible; zuduvo)\r\n";
    request += "Host: " + server + "\r\n";
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    request += "Connection: close\r\n";
    request += "\r\n";
    request += body;
    return request;
}

std::string CrashProgressText(int seconds)
{
    std::string text = "Please Wait";
    for (int i = 0; i < seconds % 10; ++i)
        text += " .";
    return text;
}

void ShowFatalErrorWindow(CrashReportState& state, CrashApplication* application)
{
    const bool canSend = !GetCrashReportServer().empty() && application != nullptr;
    std::string text = std::string(kHeadline) + "\r\n\r\n" + ClipLines(state.text);
    if (canSend) {
        text += "\r\n\r\nYes: Send Report    No: Close Now";
        if (ShowBox(text, "Fatal Error!", platform::MB_YESNO | platform::MB_ICONERROR) == platform::IDYES)
            RunCrashReportSubmission(state, application, GetHTTPTransfer());
        return;
    }
    ShowBox(text, "Fatal Error!", platform::MB_OK | platform::MB_ICONERROR);
}

void RunCrashReportSubmission(
    CrashReportState& state, CrashApplication* application, HTTPTransfer& transfer, int timeLimitMs)
{
    if (!application)
        return;
    std::u16string entered;
    bool accepted = false;
    if (platform::IsPlatformStarted()) {
        accepted = platform::GetDialogs().ShowTextEntryDialog(
            platform::kNoWindow, platform::Utf8ToUtf16(std::string("Error Details: ") + kDetailsPrompt), entered);
    }
    if (!accepted)
        return;
    state.userText = platform::Utf16ToUtf8(entered).substr(0, kMaxUserTextLength);

    CrashFormFields fields;
    fields.extraFields = application->GetCrashFormFields();
    fields.productName = application->GetCrashProductName();
    fields.productVersion = application->GetCrashProductVersion();
    fields.userText = state.userText;
    fields.errorTitle = state.title;
    fields.errorText = state.text;
    fields.attachDemo = state.demoAttached;
    if (fields.attachDemo)
        fields.demoBytes = application->LoadCrashDemoAttachment();

    for (;;) {
        transfer.SendRequest(BuildCrashReportRequest(fields, GetCrashReportServer()));
        int waited = 0;
        int result = transfer.GetResult();
        while (result == HTTP_RESULT_IDLE || result == HTTP_RESULT_IN_PROGRESS) {
            if (waited % 1000 == 0)
                platform::DebugOutput(CrashProgressText(waited / 1000) + "\n");
            if (waited >= timeLimitMs)
                transfer.Abort();
            // A transfer without a worker (a demo played back) never ends by itself.
            if (waited >= timeLimitMs + 1000)
                return;
            platform::SleepRealMilliseconds(20);
            waited += 20;
            result = transfer.GetResult();
        }
        if (result == HTTP_RESULT_DONE || result == HTTP_RESULT_ABORTED)
            return;
        transfer.Reset();
        if (ShowBox(kConnectFailed, "Connection Failed", platform::MB_RETRYCANCEL | platform::MB_ICONERROR)
            != platform::IDRETRY)
            return;
    }
}

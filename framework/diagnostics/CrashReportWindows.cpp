// The crash windows and the report upload.
#include "framework/diagnostics/CrashReportWindows.h"

#include "framework/diagnostics/CrashReporter.h"
#include "framework/diagnostics/HTTPTransfer.h"
#include "framework/platform/Dialogs.h"
#include "framework/platform/Platform.h"
#include "framework/platform/TextEncoding.h"

#include <algorithm>

namespace {

const char* const kHeadline = "An unexpected error has occured!";
const char* const kDetailsPrompt = "Please help out by providing as much information as you can about this crash.";
const char* const kConnectFailed = "Failed to connect to server.";

// Until the platform is started no window can open, so the text goes to standard error and the
// caller gets the default answer for the box type, as if a button had been pressed.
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

// The header must begin with "\r\n", which ends the boundary line, and finish with "\r\n" after
// its last field. The "\r\n" added here then makes the blank line that separates headers from
// value, and the one after the value belongs to the next boundary, not to the value.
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

} // namespace

// Kept without the two dashes that the multipart format puts before each use in the body; the
// Content-Type header quotes it exactly as it stands here.
const char* const kCrashFormBoundary = "---------------------------7d3e1f30eec";

CrashReportState& GetCrashReportState()
{
    // Built on the first call and shared from then on, so the report builder and the windows work
    // on the same object.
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
    // Framed as AppendPart does it, with a file name and a content type added. The bytes are
    // appended by the string's own length, so zero bytes inside the demo survive.
    if (fields.attachDemo) {
        body += "--";
        body += kCrashFormBoundary;
        body += "\r\nContent-Disposition: form-data; name=\"demofile\"; filename=\"zuduvo.dmo\"\r\n";
        body += "Content-Type: application/octet-stream\r\n";
        body += "\r\n";
        body += fields.demoBytes;
        body += "\r\n";
    }
    // The two dashes after this last boundary mark the end of the form; a server would otherwise
    // expect another part.
    body += "--";
    body += kCrashFormBoundary;
    body += "--\r\n";
    return body;
}

std::string BuildCrashReportRequest(const CrashFormFields& fields, const std::string& server)
{
    // The body is built first because Content-Length needs its exact size in bytes.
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
    // The remainder makes the dots start over: 9 seconds give nine, 10 give none and 13 give
    // three.
    for (int i = 0; i < seconds % 10; ++i)
        text += " .";
    return text;
}

void ShowFatalErrorWindow(CrashReportState& state, CrashApplication* application)
{
    const bool offerSend = !GetCrashReportServer().empty();
    const std::u16string report = platform::Utf8ToUtf16(state.text);
    if (!platform::IsPlatformStarted()) {
        platform::WriteMessageBoxToStandardError(
            platform::Utf8ToUtf16(std::string(kHeadline) + "\r\n\r\n") + report, u"Fatal Error!");
        return;
    }
    platform::CrashWindowSpec spec;
    spec.caption = u"Fatal Error!";
    spec.headline = platform::Utf8ToUtf16(kHeadline);
    spec.text = report;
    if (offerSend) {
        // The form names the product and its version: without the application
        // there is nothing to send them from.
        spec.buttons[0] = u"Send Report";
        spec.buttons[1] = u"Close Now";
        spec.enabled[0] = application != nullptr;
    } else {
        spec.buttons[0] = u"Close Now";
    }
    std::u16string shownText;
    const int answer = platform::GetDialogs().ShowCrashWindow(spec, shownText);
    // Without a report server, button 0 is "Close Now", so an answer of 0 means sending only when
    // offerSend holds.
    if (offerSend && answer == 0)
        RunCrashReportSubmission(state, application, GetHTTPTransfer());
}

CrashUploadOutcome RunCrashUploadProgress(HTTPTransfer& transfer)
{
    CrashUploadOutcome outcome = CrashUploadOutcome::Sent;
    int polls = 0;
    // Returning true keeps the window open and polling; returning false closes it with the outcome
    // set just before.
    platform::GetDialogs().RunProgressWindow(u"Submitting Report", [&](bool abortPressed, std::u16string& line) {
        // The line changes only on whole seconds, at 50 polls each: poll 0 writes "Please Wait",
        // poll 50 adds one dot, and poll 500 is back to none.
        if (polls % kProgressPollsPerSecond == 0)
            line = platform::Utf8ToUtf16(CrashProgressText(polls / kProgressPollsPerSecond));
        ++polls;
        // Tested before the result, so a press counts as an abort even if the transfer has ended
        // by the same poll.
        if (abortPressed) {
            // The window goes at once; the worker stops at its next wait.
            transfer.Abort();
            outcome = CrashUploadOutcome::Aborted;
            return false;
        }
        const int result = transfer.GetResult();
        // Idle counts as still running; otherwise a poll made before the transfer leaves that
        // state would be taken for a failure.
        if (result == HTTP_RESULT_IDLE || result == HTTP_RESULT_IN_PROGRESS)
            return true;
        if (result == HTTP_RESULT_DONE)
            outcome = CrashUploadOutcome::Sent;
        else if (result == HTTP_RESULT_ABORTED)
            outcome = CrashUploadOutcome::Aborted;
        else
            outcome = CrashUploadOutcome::Failed;
        return false;
    });
    return outcome;
}

void RunCrashReportSubmission(CrashReportState& state, CrashApplication* application, HTTPTransfer& transfer)
{
    // The form's product name and version come from the application, and the windows below need a
    // started platform.
    if (!application || !platform::IsPlatformStarted())
        return;
    platform::CrashWindowSpec spec;
    spec.caption = u"Error Details";
    spec.headline = platform::Utf8ToUtf16(kDetailsPrompt);
    spec.editable = true;
    spec.maxLength = kMaxUserTextLength;
    spec.buttons[0] = u"Continue";
    spec.buttons[1] = u"Abort";
    spec.offset = 80;
    std::u16string words;
    if (platform::GetDialogs().ShowCrashWindow(spec, words) != 0)
        return;
    // The limit counts UTF-16 units, so the UTF-8 text made from them may be longer in bytes.
    // Taking the minimum matters, as resize would pad a shorter text with zero characters.
    words.resize(std::min(words.size(), kMaxUserTextLength));
    // Lines end as everywhere else in the report.
    std::string userText;
    // Going byte by byte is sound here, because no byte of a multi-byte UTF-8 sequence can equal
    // '\n'.
    for (char unit : platform::Utf16ToUtf8(words)) {
        if (unit == '\n')
            userText += '\r';
        userText += unit;
    }
    state.userText = userText;

    CrashFormFields fields;
    fields.extraFields = application->GetCrashFormFields();
    fields.productName = application->GetCrashProductName();
    fields.productVersion = application->GetCrashProductVersion();
    fields.userText = state.userText;
    fields.errorTitle = state.title;
    fields.errorText = state.text;
    fields.attachDemo = state.demoAttached;
    // Loaded once, ahead of the loop, so that a retry sends the same bytes without asking the
    // application again.
    if (fields.attachDemo)
        fields.demoBytes = application->LoadCrashDemoAttachment();

    for (;;) {
        // Each attempt sends the whole request again from the stored texts.
        transfer.SendRequest(BuildCrashReportRequest(fields, GetCrashReportServer()));
        // Sent and aborted both end the submission; only a failure goes on to the question below.
        if (RunCrashUploadProgress(transfer) != CrashUploadOutcome::Failed)
            return;
        // The failed transfer is reset before the loop can hand it another request.
        transfer.Reset();
        if (ShowBox(kConnectFailed, "Connection Failed", platform::MB_RETRYCANCEL | platform::MB_ICONERROR)
            != platform::IDRETRY)
            return;
    }
}

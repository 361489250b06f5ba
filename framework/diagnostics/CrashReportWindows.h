// The windows after a crash, over the platform's dialog windows: the fatal-error
// window with the report, and, only when a report server is set, the details
// window that asks what happened and the upload with its progress and failure
// answer. The upload is an HTTP multipart form sent through the program's
// HTTPTransfer. All of it runs on the thread that faulted.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CrashApplication;
class HTTPTransfer;

// The report's texts, written by the report builder before any window shows and
// only read after.
struct CrashReportState {
    std::string title;
    std::string text;
    std::string userText;
    bool demoAttached = false;
};

CrashReportState& GetCrashReportState();

// The form's boundary.
extern const char* const kCrashFormBoundary;
// The player's description is kept to this many characters.
constexpr size_t kMaxUserTextLength = 8192;

// The upload's whole request: headers and multipart body.
struct CrashFormFields {
    std::vector<std::pair<std::string, std::string>> extraFields;
    std::string productName;
    std::string productVersion;
    std::string userText;
    std::string errorTitle;
    std::string errorText;
    bool attachDemo = false;
    std::string demoBytes;
};
std::string BuildCrashFormBody(const CrashFormFields& fields);
std::string BuildCrashReportRequest(const CrashFormFields& fields, const std::string& server);

// The progress line after `seconds` seconds: "Please Wait" and up to nine " .".
std::string CrashProgressText(int seconds);

// The fatal-error window: the report, and "Close Now" (with a report server, also
// "Send Report", which needs the application). Returns when the player is done with it.
void ShowFatalErrorWindow(CrashReportState& state, CrashApplication* application);

// The details window and the upload: asks what happened, sends the report with a
// progress window whose Abort ends the upload at once, offers Retry on a failure.
// Returns when the upload succeeded, was aborted, or was given up.
void RunCrashReportSubmission(CrashReportState& state, CrashApplication* application, HTTPTransfer& transfer);

// The progress window over a started upload: "Please Wait" gains a " ." every
// second (up to nine, then none again) until the transfer ends or Abort is pressed.
enum class CrashUploadOutcome { Sent, Aborted, Failed };
constexpr int kProgressPollsPerSecond = 50;
CrashUploadOutcome RunCrashUploadProgress(HTTPTransfer& transfer);

// The watch on the rows the readers open with: the opener's observer feeds one
// record, kept here so that an open under way on another thread as the watch
// goes finds it.
#include "tests/support/OpenRows.h"

#include "framework/platform/FileOpener.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace {

struct RowRecord {
    std::mutex lock;
    std::vector<std::pair<std::string, std::string>> opens; // row, path
};

RowRecord& Record()
{
    static RowRecord record;
    return record;
}

void ObserveRow(const platform::FileRow& row, std::string_view path, std::thread::id)
{
    RowRecord& record = Record();
    std::lock_guard<std::mutex> guard(record.lock);
    record.opens.emplace_back(std::string(row.file), std::string(path));
}

} // namespace

namespace testsupport {

OpenRowWatch::OpenRowWatch()
{
    Clear();
    platform::SetOpenObserver(ObserveRow);
}

OpenRowWatch::~OpenRowWatch()
{
    platform::SetOpenObserver(nullptr);
}

std::vector<std::string> OpenRowWatch::RowsOpening(std::string_view part) const
{
    RowRecord& record = Record();
    std::lock_guard<std::mutex> guard(record.lock);
    std::vector<std::string> rows;
    for (const auto& [row, path] : record.opens)
        if (path.find(part) != std::string::npos && std::find(rows.begin(), rows.end(), row) == rows.end())
            rows.push_back(row);
    return rows;
}

std::string OpenRowWatch::Describe() const
{
    RowRecord& record = Record();
    std::lock_guard<std::mutex> guard(record.lock);
    std::string text;
    for (const auto& [row, path] : record.opens)
        text += "  " + row + ": " + path + "\n";
    return text;
}

void OpenRowWatch::Clear()
{
    RowRecord& record = Record();
    std::lock_guard<std::mutex> guard(record.lock);
    record.opens.clear();
}

} // namespace testsupport

// Free functions that the whole program uses for text, paths, files and numbers:
// case conversion, narrow/wide conversion (wide text is UTF-16), trimming and
// number parsing, printf-style formatting, XML entities, path joining, folders and
// file times, the application-data folder, and the small AspectRatio value.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

// Ordering and case.
bool StringLessNoCase(const std::string& a, const std::string& b);
std::string ToUpperCase(const std::string& text);
std::u16string ToUpperCaseWide(const std::u16string& text);
int FindNoCase(const char* haystack, const char* needle);

// Narrow and wide text. Narrow-to-wide widens each byte; wide-to-narrow keeps
// characters 0 to 255 and fails (an empty string) on any other.
std::u16string NarrowToWide(const std::string& text);
std::string WideToNarrow(const std::u16string& text);
std::u16string ToWideText(const std::string& text);
std::string ToNarrowText(const std::u16string& text);

// Trimming and numbers; parsing does not depend on the locale.
std::string TrimWhitespace(const std::string& text);
bool ParseInt(const std::string& text, int32_t* value);
bool ParseIntWide(const std::u16string& text, int32_t* value);
bool ParseDoubleWide(const std::u16string& text, double* value);
std::u16string FormatWithThousands(int32_t value);

// printf-style formatting. In a wide format "%s" takes a const char16_t* and "%S"
// a narrow const char*; "%c" takes a UTF-16 unit; the numeric conversions are
// those of the narrow form.
std::string FormatTextArgs(const char* format, va_list args);
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::u16string FormatWideTextArgs(const char16_t* format, va_list args);
std::u16string FormatWideText(const char16_t* format, ...);

std::u16string DecodeXmlEntities(const std::u16string& text);

// Paths: both '\' and '/' separate.
std::string MakeAbsolutePath(const std::string& path, const std::string& baseFolder);
std::string GetFileStem(const std::string& path);
std::string GetDirectoryPart(const std::string& path);
std::string RemoveTrailingSlash(const std::string& path);
std::string AddTrailingSlash(const std::string& path);
void CreateDirectories(const std::string& path);
bool DeleteDirectoryTree(const std::string& folder);
bool IsFileOnDisk(const std::string& path);
int64_t GetFileTimeSeconds(const std::string& path);
// A name taken from data (a resource's or a picture's path) made into one file
// name for a folder the program writes in: small letters, digits, "-" and "."
// stay (a "." at the start does not), a capital letter becomes "^" and its small
// letter, each folder separator becomes "_", and every other byte becomes "%" and
// two hex digits. So no name can leave the folder or make a hidden file there,
// and names that differ in more than their separators never meet in one file,
// not even where files are looked up without regard to case. (Names too long
// for a file end in a hash: their files carry the whole name to check.)
std::string FileNameFromData(const std::string& name);

// Platform and process state.
bool IsWindows9x();
bool IsVistaOrLater();
std::string GetAppDataFolder();
void SetAppDataFolder(const std::string& folder);

// A ratio of two integers, kept reduced; a default ratio is 1/1.
class AspectRatio {
public:
    AspectRatio() = default;
    AspectRatio(int32_t numerator, int32_t denominator) { Assign(numerator, denominator); }

    void Assign(int32_t numerator, int32_t denominator);
    // True when `other` is the smaller ratio. A denominator of 0 is an infinite ratio.
    bool IsLess(const AspectRatio& other) const;

    int32_t numerator = 1;
    int32_t denominator = 1;
};

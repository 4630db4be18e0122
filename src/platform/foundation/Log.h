#pragma once

// The application's two log helpers and its direct lines, all on standard
// output. Every call writes its whole entry in one piece, from any thread.
//
//   logError:   "Error in <File.cpp> function [#line] message\n\n"
//   logWarning: "<File.cpp>: function [#line] message\n\n"
//   printLine:  "text\n"
//
// The function text is the caller's operation name with its argument labels,
// such as "removeFile(in:named:)"; the file is reduced to its last path
// component. LOG_ERROR and LOG_WARNING fill in the file and line;
// LOG_ERROR_IN and LOG_WARNING_IN print a fixed file name instead, for
// entries whose file name other programs and support staff read literally
// ("CloudKitStore+CoreData"), keeping the line of the call.

#include <QString>

#include <functional>
#include <string_view>

void logError(const QString& message, const QString& function, const char* file, int line);
void logWarning(const QString& message, const QString& function, const char* file, int line);

// A self-made line of a component ("Error in Type.member: failure"), written
// as it stands with one line feed.
void printLine(const QString& text);

#define LOG_ERROR(message, function) ::logError((message), (function), __FILE__, __LINE__)
#define LOG_WARNING(message, function) ::logWarning((message), (function), __FILE__, __LINE__)
#define LOG_ERROR_IN(file, message, function) ::logError((message), (function), (file), __LINE__)
#define LOG_WARNING_IN(file, message, function) \
    ::logWarning((message), (function), (file), __LINE__)

namespace logoutput {

// Where entries go. The default writes to standard output and flushes; tests
// capture the entries instead. Passing an empty function restores the default.
using Writer = std::function<void(std::string_view)>;
void setWriter(Writer writer);

// The last path component of a file path, as the entries print it.
QString fileName(const QString& path);

}  // namespace logoutput

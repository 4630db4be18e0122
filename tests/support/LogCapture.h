#pragma once

// Captures what the log helpers and direct lines write while it lives.

#include "platform/foundation/Log.h"

#include <mutex>
#include <regex>
#include <string>

class LogCapture {
public:
    LogCapture() {
        logoutput::setWriter([this](std::string_view text) {
            std::lock_guard lock(m_mutex);
            m_text.append(text);
        });
    }
    ~LogCapture() { logoutput::setWriter({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text() const {
        std::lock_guard lock(m_mutex);
        return m_text;
    }
    bool contains(std::string_view part) const { return text().find(part) != std::string::npos; }
    // The text with the source line of every log entry left out ("[#]"), so
    // whole entries can be compared exactly.
    std::string entries() const {
        static const std::regex lineNumber(R"( \[#[0-9]+\] )");
        return std::regex_replace(text(), lineNumber, " [#] ");
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_text.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::string m_text;
};
